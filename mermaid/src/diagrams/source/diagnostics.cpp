/*
 * Counts every diagnostic but keeps only the first kMaxKept, so to_error can report the full total
 * alongside a bounded list. add_limit also marks the error as a size limit.
 */
#include "diagnostics.hpp"

#include "errors.hpp"

namespace quillo::mermaid {

void Diagnostics::add(int line, int column, std::string message) {
  ++total_;
  if (kept_.size() < kMaxKept) kept_.push_back({line, column, std::move(message)});
}

void Diagnostics::add_limit(int line, int column, std::string message) {
  limit_hit_ = true;
  add(line, column, std::move(message));
}

ChainedError Diagnostics::to_error() const { return errors::from_diagnostics(kept_, total_, limit_hit_); }

}  // namespace quillo::mermaid
