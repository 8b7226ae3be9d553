#pragma once
/// The tool catalogue: every tool the server offers, in a fixed order.
///
///   auto registry = quillo::tools::build_registry();   // expected<ToolRegistry, std::string>
///   quillo::tools::AppBridge bridge;
///   auto answer = registry->call("lint", bridge, arguments);
///
/// A handler answers with a `ToolOutcome` (which may carry a business `ToolFailure`)
/// or with a `ToolError`; the server maps both onto MCP tool results.

#include "quillo/tools/app_bridge.hpp"
#include "quillo/tools/json.hpp"
#include "quillo/tools/progress.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::tools {

/// A business failure: the tool ran and refused or failed.
struct ToolFailure {
  std::string code;     ///< stable lower-snake-case code, e.g. "no_live_app"
  std::string message;  ///< a sentence for people
};

/// A handler's normal answer. With `failure` set, `payload` is what the tool had
/// built when it stopped (at least `v` and `kind`).
struct ToolOutcome {
  Json payload;
  std::optional<ToolFailure> failure;
};

/// A tool that could not be run properly, or could not reach its peer.
struct ToolError {
  enum class Kind { UnknownTool, InvalidArguments, Transport };
  Kind kind;
  std::string text;  ///< the tool name for UnknownTool, otherwise the message

  static ToolError unknown_tool(std::string name) { return {Kind::UnknownTool, std::move(name)}; }
  static ToolError invalid_arguments(std::string message) {
    return {Kind::InvalidArguments, std::move(message)};
  }
  static ToolError transport(std::string message) { return {Kind::Transport, std::move(message)}; }

  /// "unknown tool: NAME", "invalid arguments: MESSAGE" or "transport error: MESSAGE".
  std::string display() const;
};

using ToolAnswer = std::expected<ToolOutcome, ToolError>;
using ToolHandler = std::function<ToolAnswer(AppBridge&, const Json& arguments, const Progress&)>;

/// One registered tool. Schemas are produced afresh on every use.
struct ToolSpec {
  std::string name;
  std::string description;
  std::function<Json()> input_schema;
  std::function<Json()> output_schema;
  ToolHandler handler;
  bool mutating = false;  ///< writes files or changes the editor's state
};

/// The ordered, name-unique list of tools; read-only once built.
class ToolRegistry {
 public:
  /// Appends `spec`. A name already present gives "duplicate tool registered: NAME".
  std::expected<void, std::string> register_tool(ToolSpec spec);

  /// Appends a group in order, checking each name against every earlier one.
  std::expected<void, std::string> register_group(std::vector<ToolSpec> group);

  /// The tool names in registration order.
  std::vector<std::string> names() const;

  /// The tool named exactly `name`, or null.
  const ToolSpec* find(std::string_view name) const;

  /// Every tool in registration order.
  const std::vector<ToolSpec>& specs() const { return specs_; }

  /// Runs the tool `name` after checking that `arguments` (an object) holds every
  /// member its input schema requires; the handler's answer is given back unchanged.
  /// Long tools report through `progress` as they go.
  ToolAnswer call(std::string_view name, AppBridge& bridge, const Json& arguments,
                  const Progress& progress = Progress()) const;

 private:
  std::vector<ToolSpec> specs_;
};

/// Builds the catalogue in its published order. An error is a fault of the build
/// (two tools share a name); the caller reports it and stops.
std::expected<ToolRegistry, std::string> build_registry();

}  // namespace quillo::tools
