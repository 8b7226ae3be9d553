#include "diagnostics.hpp"

namespace quillo::mermaid {
namespace {
constexpr std::size_t kShownInMessage = 3;
}

void Diagnostics::add(int line, int column, std::string message) {
  ++total_;
  if (kept_.size() < kMaxKept) kept_.push_back({line, column, std::move(message)});
}

ChainedError Diagnostics::to_error() const {
  std::string text;
  for (std::size_t i = 0; i < kept_.size() && i < kShownInMessage; ++i) {
    if (i > 0) text += "; ";
    text += "line " + std::to_string(kept_[i].line) + ", column " + std::to_string(kept_[i].column) +
            ": " + kept_[i].message;
  }
  if (total_ > kShownInMessage) {
    text += " (and " + std::to_string(total_ - kShownInMessage) + " more errors)";
  }
  return ChainedError(std::move(text));
}

}  // namespace quillo::mermaid
