#pragma once
// The MCP server: JSON-RPC 2.0 over one line per message on a pair of file descriptors.
//
//   quillo::McpServer server("0.6.3", std::move(registry));
//   server.run(STDIN_FILENO, protocol_fd);
//
// Messages are handled strictly one at a time; every reply is one write and is
// visible to the client before the next line is read.

#include "quillo/tools/json.hpp"
#include "quillo/tools/registry.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillo {

class McpServer {
 public:
  /// Takes each notification line (with its line feed) that a call sends before its reply.
  using NotificationWriter = std::function<void(std::string_view line)>;

  McpServer(std::string version, tools::ToolRegistry registry);

  /// Reads lines from `input_fd` and writes reply lines to `output_fd` until the
  /// input ends, cannot be read, or holds a line that is not UTF-8. Write errors
  /// are ignored.
  void run(int input_fd, int output_fd) const;

  /// The reply to one parsed message, or nothing (notifications, non-messages). A
  /// `tools/call` whose params carry `_meta.progressToken` hands its progress lines to
  /// `notify` while it runs; without a token nothing is sent.
  std::optional<Json> handle_message(const Json& message, const NotificationWriter& notify = {}) const;

  /// The reply line (with its line feed) for one raw input line, or the empty
  /// text when the line gets no reply. Expects valid UTF-8. Unlike `handle_message`,
  /// it writes an integer id too wide for 64 bits back exactly as it was sent.
  std::string handle_line(std::string_view line, const NotificationWriter& notify = {}) const;

 private:
  Json dispatch(const std::string& method, const Json& message, const NotificationWriter& notify) const;
  Json initialize_result(const Json& message) const;
  std::expected<Json, std::string> tools_call_result(const Json& message, const NotificationWriter& notify) const;
  // The tool's answer, or the JSON-RPC error text for a call that names no known tool.
  std::expected<tools::ToolAnswer, std::string> call_tool(const Json& message, const NotificationWriter& notify) const;

  std::string version_;
  tools::ToolRegistry registry_;
  Json tools_list_result_;  // the catalogue, built once: the registry never changes
  std::string tools_list_result_text_;
};

}  // namespace quillo
