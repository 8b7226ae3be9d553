#pragma once
// Parse errors with their positions, collected rather than stopping at the first.

#include <string>
#include <vector>

#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid {

class Diagnostics {
 public:
  // A text full of mistakes must not build a message per line of a 1 MB input.
  static constexpr std::size_t kMaxKept = 20;

  void add(int line, int column, std::string message);
  /// Adds a finding that is a size limit rather than a mistake: the error's kind says so.
  void add_limit(int line, int column, std::string message);
  [[nodiscard]] bool empty() const { return total_ == 0; }
  [[nodiscard]] std::size_t size() const { return total_; }
  [[nodiscard]] const std::vector<Diagnostic>& kept() const { return kept_; }
  /// One error whose message lists the first few diagnostics ("line 4, column 9: ...; ...").
  [[nodiscard]] ChainedError to_error() const;

 private:
  std::vector<Diagnostic> kept_;
  std::size_t total_ = 0;
  bool limit_hit_ = false;
};

}  // namespace quillo::mermaid
