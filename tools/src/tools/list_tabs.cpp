// list_tabs: the one editor tool that checks the shape of the application's answer.
#include "quillo/tools/editor_tools.hpp"
#include "quillo/tools/envelope.hpp"
#include "tools/editor_spec.hpp"

#include <array>
#include <utility>

namespace quillo::tools {
namespace {

// The fault texts follow the wording of the JSON library the editor side speaks
// (serde), so the same malformed reply reads the same from either end.
std::string unexpected_value(const Json& value) {
  // Describes the offending value. For example, true gives "boolean `true`", 7 gives "integer
  // `7`", and "x" gives "string" followed by its compact JSON. Arrays become "sequence", and
  // objects and every remaining type fall through to "map".
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + to_compact_json(value);
    case Json::value_t::array: return "sequence";
    default: return "map";
  }
}

// For example, a tab whose path is 3 yields "invalid type: integer `3`, expected a string".
std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + unexpected_value(value) + ", expected " + std::string(expected);
}

// One expected member of a tab record: its key, the JSON type it must have, and the phrase used
// when that type is wrong.
struct Field {
  std::string_view name;
  Json::value_t type;
  std::string_view expected;
};

// Declaration order: a missing member is reported in this order.
constexpr std::array<Field, 5> kTabFields = {{
    {"path", Json::value_t::string, "a string"},
    {"title", Json::value_t::string, "a string"},
    {"is_dirty", Json::value_t::boolean, "a boolean"},
    {"view_mode", Json::value_t::string, "a string"},
    {"active", Json::value_t::boolean, "a boolean"},
}};

// There are two passes. First, any present member of a known name with the wrong type fails. Then
// the first member missing in kTabFields order fails. Unknown keys pass the first pass and are
// dropped, because only the five listed fields are copied into the result.
std::expected<Json, std::string> read_tab(const Json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct TabInfo"));
  // Members are visited in the record's own (key) order, so the first wrong type found
  // there wins over any missing member.
  for (const auto& [key, member] : value.items()) {
    for (const Field& field : kTabFields) {
      if (key == field.name && member.type() != field.type) return std::unexpected(invalid_type(member, field.expected));
    }
  }
  Json tab = Json::object();
  for (const Field& field : kTabFields) {
    auto member = value.find(field.name);
    if (member == value.end()) return std::unexpected("missing field `" + std::string(field.name) + "`");
    // Members are copied in kTabFields order into a fresh object, so the result holds exactly
    // these five keys.
    tab[field.name] = *member;
  }
  return tab;
}

// Stops at the first bad record and returns its error unchanged, so a partly valid list is never
// returned.
std::expected<Json, std::string> read_tabs(const Json& records) {
  Json tabs = Json::array();
  for (const Json& record : records) {
    auto tab = read_tab(record);
    if (!tab) return tab;
    tabs.push_back(std::move(*tab));
  }
  return tabs;
}

// `count` is taken from the array itself, so it always equals the length of `tabs`.
Json tabs_payload(Json tabs) {
  Json payload = new_payload("list_tabs");
  payload["count"] = tabs.size();
  payload["tabs"] = std::move(tabs);
  return payload;
}

// Failures still carry a well-formed payload, with an empty tab list and a count of 0.
ToolAnswer failed(std::string code, std::string message) {
  return ToolOutcome{tabs_payload(Json::array()), ToolFailure{std::move(code), std::move(message)}};
}

ToolAnswer list_tabs(AppBridge& bridge, const Json&, const Progress&) {
  // The tool's own arguments are ignored and an empty object is sent, which matches an input
  // schema that allows no properties.
  AppOutcome outcome = bridge.request("list_tabs", Json::object());
  // The outcome has four alternatives, checked in turn. Only a transport failure becomes a
  // ToolError; the others become a failed outcome with their own code.
  if (auto* reply = std::get_if<AppReply>(&outcome)) {
    auto tabs = read_tab_list(reply->result);
    if (!tabs) return failed("bad_reply", "malformed list_tabs reply: " + tabs.error());
    return ToolOutcome{tabs_payload(std::move(*tabs)), std::nullopt};
  }
  if (std::holds_alternative<NoLiveApp>(outcome)) return failed("no_live_app", "no Quillo app is running to list tabs");
  if (auto* error = std::get_if<AppError>(&outcome)) {
    // For example, code 5 with message "busy" gives "5: busy".
    return failed("app_error", std::to_string(error->code) + ": " + error->message);
  }
  return std::unexpected(ToolError::transport(std::get<TransportFailure>(outcome).text));
}

Json output_members() {
  Json tab = {{"type", "object"},
              {"properties",
               {{"path", typed("string")},
                {"title", typed("string")},
                {"is_dirty", typed("boolean")},
                {"view_mode", typed("string")},
                {"active", typed("boolean")}}},
              {"required", {"path", "title", "is_dirty", "view_mode", "active"}}};
  return Json{{"tabs", {{"type", "array"}, {"items", std::move(tab)}}}, {"count", typed("integer")}};
}

}  // namespace

// Accepts either a bare array of tab records or an object whose `tabs` member is such an array.
// Any other top-level shape is a type error naming the expected struct.
std::expected<Json, std::string> read_tab_list(const Json& result) {
  if (result.is_array()) return read_tabs(result);
  if (!result.is_object()) return std::unexpected(invalid_type(result, "struct ListTabsResult"));
  auto records = result.find("tabs");
  if (records == result.end()) return std::unexpected("missing field `tabs`");
  if (!records->is_array()) return std::unexpected(invalid_type(*records, "a sequence"));
  return read_tabs(*records);
}

// `additionalProperties` false makes any argument a schema violation, since the handler reads
// none.
ToolSpec list_tabs_tool() {
  return ToolSpec{
      .name = "list_tabs",
      .description = "List the tabs currently open in the running Quillo editor \u2014 each with its path, title, "
                     "dirty flag, view mode, and whether it is the active tab. Requires a live app; with none running "
                     "it reports `no_live_app`. Read the `data.tabs` array.",
      .input_schema =
          [] { return Json{{"type", "object"}, {"properties", Json::object()}, {"additionalProperties", false}}; },
      .output_schema = [] { return envelope_schema("list_tabs", kPayloadVersion, output_members(), {"tabs", "count"}); },
      .handler = list_tabs,
      .mutating = false,
  };
}

}  // namespace quillo::tools
