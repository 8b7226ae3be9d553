#include "server.hpp"

#include "quillo/json/parse.hpp"
#include "quillo/json/write.hpp"
#include "quillo/tools/utf8_text.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace quillo {
namespace {

constexpr std::array kSupportedProtocolVersions = {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};
constexpr std::string_view kFallbackProtocolVersion = "2025-11-25";

// Replies without their `id`, which handle_message copies from the request.
Json success_reply(Json result) { return Json{{"jsonrpc", "2.0"}, {"result", std::move(result)}}; }

Json error_reply(int code, std::string message) {
  return Json{{"error", {{"code", code}, {"message", std::move(message)}}}, {"jsonrpc", "2.0"}};
}

// The parse-error line keeps its own member order, so it is written from a template
// rather than through the JSON writer's key ordering.
std::string parse_error_line(const std::string& description) {
  return R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":)" +
         to_compact_json(Json(description)) + "}}\n";
}

Json text_content(std::string text) {
  return Json::array({Json{{"type", "text"}, {"text", std::move(text)}}});
}

Json failure_result(const Json& base, const std::string& code, const std::string& message) {
  Json failure = base.is_object() ? base : Json::object();
  failure["code"] = code;
  failure["message"] = message;
  return Json{{"content", text_content(message)}, {"isError", true}, {"structuredContent", std::move(failure)}};
}

Json tool_result(const tools::ToolAnswer& answer) {
  if (!answer) {
    const auto& error = answer.error();
    const char* code = error.kind == tools::ToolError::Kind::Transport ? "transport" : "bad_args";
    return failure_result(nullptr, code, error.display());
  }
  if (answer->failure) return failure_result(answer->payload, answer->failure->code, answer->failure->message);
  return Json{{"content", text_content(to_compact_json(answer->payload))},
              {"isError", false},
              {"structuredContent", answer->payload}};
}

// Every tool descriptor, in registration order. The registry never changes after it is
// built, so this is done once.
Json catalogue(const tools::ToolRegistry& registry) {
  Json tools = Json::array();
  for (const auto& spec : registry.specs()) {
    tools.push_back(Json{{"annotations", {{"readOnlyHint", !spec.mutating}}},
                         {"description", spec.description},
                         {"inputSchema", spec.input_schema()},
                         {"name", spec.name},
                         {"outputSchema", spec.output_schema()}});
  }
  return Json{{"tools", std::move(tools)}};
}

bool is_request_for(const Json& message, std::string_view method) {
  const auto name = message.find("method");
  return name != message.end() && name->is_string() && name->get_ref<const std::string&>() == method &&
         message.contains("id");
}

// Reply lines are put together from their members' texts so that the id goes out as
// the request's own text. Members stand in byte order of key: error, id, jsonrpc, result.
std::string success_line(std::string_view id_text, std::string_view result_text) {
  std::string line = R"({"id":)";
  line += id_text;
  line += R"(,"jsonrpc":"2.0","result":)";
  line += result_text;
  line += "}\n";
  return line;
}

// The bytes of every string and key in `value`, and a few for each value's punctuation.
std::size_t text_bytes(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().size() + 2;
  std::size_t bytes = 8;
  if (value.is_object()) {
    for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) bytes += key.size() + text_bytes(member);
  } else if (value.is_array()) {
    for (const Json& element : value) bytes += text_bytes(element);
  }
  return bytes;
}

// A successful tool call's reply, written in one pass into one buffer. The payload is
// written once: `structuredContent` is that text, and `content` carries it again as one
// JSON string. A render reply carries its HTML four times, so building the result as a
// value and writing that would copy and escape megabytes more than needed.
std::string tool_result_line(std::string_view id_text, const tools::ToolAnswer& answer) {
  if (!answer || answer->failure) return success_line(id_text, to_compact_json(tool_result(answer)));
  std::string payload;
  const std::size_t text = text_bytes(answer->payload);
  payload.reserve(text + text / 8 + 64);  // escapes in HTML attributes add a little
  json::append_compact(payload, answer->payload);
  std::string line;
  // The payload holds no raw control characters, so escaping it at most doubles it.
  line.reserve(3 * payload.size() + id_text.size() + 128);
  line += R"({"id":)";
  line += id_text;
  line += R"(,"jsonrpc":"2.0","result":{"content":[{"text":)";
  json::append_string(line, payload);
  line += R"(,"type":"text"}],"isError":false,"structuredContent":)";
  line += payload;
  line += "}}\n";
  return line;
}

std::string error_line(std::string_view id_text, const Json& error) {
  std::string line = R"({"error":)" + to_compact_json(error) + R"(,"id":)";
  line += id_text;
  line += R"(,"jsonrpc":"2.0"})" "\n";
  return line;
}

// Writes all of `bytes`, retrying short writes; a failed write is dropped.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The client's token when it asked for progress: a string or an integer, as MCP allows.
std::optional<Json> progress_token(const Json& params) {
  const auto meta = params.find("_meta");
  if (meta == params.end() || !meta->is_object()) return std::nullopt;
  const auto token = meta->find("progressToken");
  if (token == meta->end() || !(token->is_string() || token->is_number_integer())) return std::nullopt;
  return *token;
}

// Whole amounts go out as integers ("3", not "3.0").
Json amount(double value) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15) {
    return static_cast<std::int64_t>(value);
  }
  return value;
}

std::string progress_line(const Json& token, double done, std::optional<double> total, std::string_view message) {
  Json params{{"progressToken", token}, {"progress", amount(done)}};
  if (total) params["total"] = amount(*total);
  if (!message.empty()) params["message"] = std::string(message);
  return to_compact_json(Json{{"jsonrpc", "2.0"}, {"method", "notifications/progress"}, {"params", std::move(params)}}) +
         "\n";
}

}  // namespace

McpServer::McpServer(std::string version, tools::ToolRegistry registry)
    : version_(std::move(version)),
      registry_(std::move(registry)),
      tools_list_result_(catalogue(registry_)),
      tools_list_result_text_(to_compact_json(tools_list_result_)) {}

void McpServer::run(int input_fd, int output_fd) const {
  std::string buffer;
  std::size_t start = 0;    // first byte of the current line
  std::size_t scanned = 0;  // bytes before this are known to hold no line feed
  std::array<char, 64 * 1024> chunk;
  bool at_end = false;
  while (true) {
    auto newline = buffer.find('\n', scanned);
    if (newline == std::string::npos) {
      if (at_end) {
        if (start >= buffer.size()) return;
        newline = buffer.size();  // the last line may lack its line feed
      } else {
        buffer.erase(0, start);
        start = 0;
        scanned = buffer.size();
        const ssize_t got = ::read(input_fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) at_end = true;
        else buffer.append(chunk.data(), static_cast<std::size_t>(got));
        continue;
      }
    }

    std::string_view line(buffer.data() + start, newline - start);
    if (!tools::is_valid_utf8(line)) return;
    if (newline < buffer.size() && line.ends_with('\r')) line.remove_suffix(1);

    const std::string reply = handle_line(line, [output_fd](std::string_view notice) { write_all(output_fd, notice); });
    if (!reply.empty()) write_all(output_fd, reply);

    start = std::min(newline + 1, buffer.size());
    scanned = start;
  }
}

std::string McpServer::handle_line(std::string_view line, const NotificationWriter& notify) const {
  const std::string_view text = tools::trim_unicode_white_space(line);
  if (text.empty()) return {};
  auto parsed = json::parse_keeping_wide_integers(text);
  if (!parsed) return parse_error_line(parsed.error());
  const Json& message = parsed->value;

  const auto id = message.find("id");
  std::string id_text;
  if (id != message.end()) {
    // An integer beyond 64 bits is held as the nearest double; its digits go back as sent.
    const auto wide = parsed->wide_integer_members.find("id");
    id_text = wide != parsed->wide_integer_members.end() ? wide->second : to_compact_json(*id);
  }
  if (is_request_for(message, "tools/list")) return success_line(id_text, tools_list_result_text_);
  if (is_request_for(message, "tools/call")) {
    const auto answer = call_tool(message, notify);
    if (!answer) return error_line(id_text, error_reply(-32602, answer.error()).at("error"));
    return tool_result_line(id_text, *answer);
  }

  auto reply = handle_message(message, notify);
  if (!reply) return {};
  if (const auto error = reply->find("error"); error != reply->end()) return error_line(id_text, *error);
  return success_line(id_text, to_compact_json(reply->at("result")));
}

std::optional<Json> McpServer::handle_message(const Json& message, const NotificationWriter& notify) const {
  if (!message.is_object()) return std::nullopt;
  const auto method = message.find("method");
  if (method == message.end() || !method->is_string()) return std::nullopt;
  const auto& name = method->get_ref<const std::string&>();
  if (name == "notifications/initialized") return std::nullopt;

  Json reply = dispatch(name, message, notify);
  const auto id = message.find("id");
  if (id == message.end()) return std::nullopt;
  reply["id"] = *id;
  return reply;
}

Json McpServer::dispatch(const std::string& method, const Json& message, const NotificationWriter& notify) const {
  if (method == "initialize") return success_reply(initialize_result(message));
  if (method == "ping") return success_reply(Json::object());
  if (method == "tools/list") return success_reply(tools_list_result_);
  if (method == "tools/call") {
    auto result = tools_call_result(message, notify);
    if (!result) return error_reply(-32602, std::move(result).error());
    return success_reply(std::move(*result));
  }
  return error_reply(-32601, "method not found: " + method);
}

Json McpServer::initialize_result(const Json& message) const {
  std::string_view chosen = kFallbackProtocolVersion;
  const Json::json_pointer pointer("/params/protocolVersion");
  if (message.contains(pointer)) {
    const Json& asked = message.at(pointer);
    if (asked.is_string()) {
      for (std::string_view supported : kSupportedProtocolVersions) {
        if (asked.get_ref<const std::string&>() == supported) chosen = supported;
      }
    }
  }
  return Json{{"capabilities", {{"tools", Json::object()}}},
              {"protocolVersion", chosen},
              {"serverInfo", {{"name", "quillo-mcp-server"}, {"version", version_}}}};
}

std::expected<Json, std::string> McpServer::tools_call_result(const Json& message,
                                                              const NotificationWriter& notify) const {
  auto answer = call_tool(message, notify);
  if (!answer) return std::unexpected(std::move(answer).error());
  return tool_result(*answer);
}

std::expected<tools::ToolAnswer, std::string> McpServer::call_tool(const Json& message,
                                                                  const NotificationWriter& notify) const {
  const auto params = message.find("params");
  if (params == message.end()) return std::unexpected("tools/call requires params");
  const auto name_member = params->is_object() ? params->find("name") : params->end();
  if (!params->is_object() || name_member == params->end() || !name_member->is_string()) {
    return std::unexpected("tools/call params require a string `name`");
  }
  const auto& name = name_member->get_ref<const std::string&>();

  // Borrowed, not copied: a render call's arguments hold the whole document.
  static const Json kNoArguments = Json::object();
  const Json* arguments = &kNoArguments;
  if (const auto given = params->find("arguments"); given != params->end() && !given->is_null()) {
    if (!given->is_object()) {
      return std::unexpected("tools/call `arguments` must be an object, got: " + to_compact_json(*given));
    }
    arguments = &*given;
  }

  tools::Progress progress;
  if (auto token = progress_token(*params); token && notify) {
    progress = tools::Progress([token = std::move(*token), &notify](double done, std::optional<double> total,
                                                                     std::string_view text) {
      notify(progress_line(token, done, total, text));
    });
  }
  tools::AppBridge bridge;
  auto answer = registry_.call(name, bridge, *arguments, progress);
  if (!answer && answer.error().kind == tools::ToolError::Kind::UnknownTool) {
    return std::unexpected(answer.error().display());
  }
  return answer;
}

}  // namespace quillo
