#pragma once
/// How far a long tool call has come, for a client that asked to be told.
///
///   void work(const quillo::tools::Progress& progress) {
///     progress.report(1, 3, "rendered figure 1 of 3");
///   }
///
/// A default `Progress` reports nowhere, so handlers report unconditionally and only
/// calls that carry a progress token put anything on the wire.

#include <functional>
#include <optional>
#include <string_view>

namespace quillo::tools {

class Progress {
 public:
  using Sink = std::function<void(double done, std::optional<double> total, std::string_view message)>;

  Progress() = default;
  explicit Progress(Sink sink) : sink_(std::move(sink)) {}

  /// `done` must grow from one report to the next; `total` is the planned amount when known.
  void report(double done, std::optional<double> total, std::string_view message) const {
    if (sink_) sink_(done, total, message);
  }

 private:
  Sink sink_;
};

}  // namespace quillo::tools
