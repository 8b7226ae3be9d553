/*
 * Builds the fake tools the server tests use, one for each kind of outcome the server maps.
 * `fake_tool` gives every spec an input schema that requires a string "text" and an envelope
 * output schema named after the tool. `fake_registry` registers echo, refuse, wire and steps in
 * that order, and the tests depend on that order.
 */
#pragma once
// A small catalogue of fake tools that exercise every outcome the server maps.

#include "quillo/tools/envelope.hpp"
#include "quillo/tools/registry.hpp"

namespace quillo::testing {

// The description is "fake " followed by the name; `mutating` ends up as the negated readOnlyHint
// in tools/list.
inline tools::ToolSpec fake_tool(std::string name, bool mutating, tools::ToolHandler handler) {
  return tools::ToolSpec{
      .name = name,
      .description = "fake " + name,
      .input_schema = [] {
        return Json{{"type", "object"}, {"properties", {{"text", {{"type", "string"}}}}}, {"required", {"text"}}};
      },
      .output_schema = [name] { return tools::envelope_schema(name, 1, Json::object(), {}); },
      .handler = std::move(handler),
      .mutating = mutating,
  };
}

// "echo" answers {kind, v, args}; "refuse" a business failure; "wire" a transport error;
// "steps" reports two steps of progress before it answers.
inline tools::ToolRegistry fake_registry(int* echo_runs = nullptr) {
  // Each tool registers under a distinct name, and each registration result is thrown away.
  tools::ToolRegistry registry;
  (void)registry.register_tool(fake_tool("echo", false, [echo_runs](tools::AppBridge&, const Json& args, const tools::Progress&) {
    // When a counter is given, each run of echo is counted, including runs started by a
    // notification.
    if (echo_runs) ++*echo_runs;
    Json payload = tools::new_payload("echo");
    // The arguments are returned exactly as they arrived, including null values.
    payload["args"] = args;
    return tools::ToolAnswer(tools::ToolOutcome{payload, std::nullopt});
  }));
  (void)registry.register_tool(fake_tool("refuse", true, [](tools::AppBridge&, const Json&, const tools::Progress&) {
    Json payload = tools::new_payload("refuse");
    // The server tests show the failure's code "no_live_app" replacing this value in the reply.
    payload["code"] = "overwritten";
    return tools::ToolAnswer(tools::ToolOutcome{payload, tools::ToolFailure{"no_live_app", "no app"}});
  }));
  (void)registry.register_tool(fake_tool("wire", false, [](tools::AppBridge&, const Json&, const tools::Progress&) {
    // A transport error comes back as an unexpected value instead of an outcome; the server turns
    // it into a failed result with the code "transport".
    return tools::ToolAnswer(std::unexpected(tools::ToolError::transport("reset by peer")));
  }));
  (void)registry.register_tool(fake_tool("steps", false, [](tools::AppBridge&, const Json&, const tools::Progress& progress) {
    // The first report has progress 1, total 2 and a message.
    progress.report(1, 2, "first");
    // The second report has a fractional progress, no total and an empty message, so the
    // notification drops both fields.
    progress.report(2.5, std::nullopt, "");
    return tools::ToolAnswer(tools::ToolOutcome{tools::new_payload("steps"), std::nullopt});
  }));
  return registry;
}

}  // namespace quillo::testing
