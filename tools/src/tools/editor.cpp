// The app-state tools: state, set_theme, view_mode, set_vim, logs, quit.
#include "quillo/tools/arguments.hpp"
#include "quillo/tools/editor_tools.hpp"
#include "tools/editor_spec.hpp"

namespace quillo::tools {
namespace {

// "required" is left out when it is empty, so tools that pass Json::array() declare no required
// members.
Json object_schema(Json properties, Json required) {
  Json schema = {{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.empty()) schema["required"] = std::move(required);
  return schema;
}

// Adds an "enum" array, in the given order, to the schema typed returns for "string".
Json enum_schema(std::initializer_list<std::string_view> values) {
  Json schema = typed("string");
  schema["enum"] = Json::array();
  for (auto value : values) schema["enum"].push_back(value);
  return schema;
}

// Overwrites any description the schema already has.
Json described(Json schema, std::string_view description) {
  schema["description"] = description;
  return schema;
}

// The state tool takes no arguments, and its params are always an empty object.
EditorTool state_tool() {
  return {
      .name = "state",
      .method = "state",
      .description = "Report the running Quillo app's current UI state: the active tab's path/title/dirty flag, view "
                     "mode, theme, Vim and wrap toggles, and every open path. Served live from the frontend \u2014 "
                     "the human equivalents are the path bar, tab mode icon, theme dropdown, and Vim toggle.",
      .mutating = false,
      .input_schema = [] { return object_schema(Json::object(), Json::array()); },
      .output_members =
          [] {
            // This schema is shared by both title and path, so either may be a string or null.
            const Json text_or_null = {{"type", {"string", "null"}}};
            return Json{
                {"active_path", described(text_or_null, "Canonical path of the active tab (null on the welcome screen).")},
                {"active_title", text_or_null},
                {"is_dirty", typed("boolean")},
                {"view_mode", enum_schema({"both", "edit", "preview"})},
                {"theme", typed("string")},
                {"vim", typed("boolean")},
                {"wrap", typed("boolean")},
                {"open_paths", {{"type", "array"}, {"items", typed("string")}}}};
          },
      .output_required = {"active_path", "active_title", "is_dirty", "view_mode", "theme", "vim", "wrap",
                          "open_paths"},
      .params = [](const Json&) { return Json::object(); },
  };
}

// The registry only guarantees that "theme" is present. Its value reaches params through arg_text
// without being checked against the enum here.
EditorTool set_theme_tool() {
  return {
      .name = "set_theme",
      .method = "set_theme",
      .description = "Set the editor + preview theme in the running Quillo app (same entry point as the toolbar "
                     "dropdown). Returns the applied theme.",
      .mutating = true,
      .input_schema =
          [] { return object_schema({{"theme", enum_schema({"default", "dark", "solarized"})}}, {"theme"}); },
      .output_members =
          [] {
            // The output enum repeats the three themes that the input accepts.
            return Json{{"theme", described(enum_schema({"default", "dark", "solarized"}), "The theme now applied.")}};
          },
      .output_required = {"theme"},
      .params = [](const Json& arguments) { return Json{{"theme", arg_text(arguments, "theme")}}; },
  };
}

// The input accepts "cycle", but the output enum leaves it out because the reply names the
// concrete mode.
EditorTool view_mode_tool() {
  return {
      .name = "view_mode",
      .method = "view_mode",
      .description = "Set the active tab's view mode in the running Quillo app \u2014 `both`, `edit`, `preview`, or "
                     "`cycle` to advance both\u2192edit\u2192preview (same entry point as the toolbar View button). "
                     "Returns the CONCRETE mode now active (a code/text tab pins to `edit`).",
      .mutating = true,
      .input_schema =
          [] { return object_schema({{"mode", enum_schema({"both", "edit", "preview", "cycle"})}}, {"mode"}); },
      .output_members =
          [] {
            return Json{{"mode", described(enum_schema({"both", "edit", "preview"}),
                                           "The CONCRETE mode now active (never `cycle`).")}};
          },
      .output_required = {"mode"},
      .params = [](const Json& arguments) { return Json{{"mode", arg_text(arguments, "mode")}}; },
  };
}

// "enabled" is required, and params forwards it through arg_bool.
EditorTool set_vim_tool() {
  return {
      .name = "set_vim",
      .method = "set_vim",
      .description = "Enable or disable Vim keybindings in the running Quillo editor (same entry point as the toolbar "
                     "Vim toggle). Returns the applied setting.",
      .mutating = true,
      .input_schema = [] { return object_schema({{"enabled", typed("boolean")}}, {"enabled"}); },
      .output_members = [] { return Json{{"enabled", typed("boolean", "The setting now applied.")}}; },
      .output_required = {"enabled"},
      .params = [](const Json& arguments) { return Json{{"enabled", arg_bool(arguments, "enabled")}}; },
  };
}

// `tail` passes only as a non-negative integer; anything else asks for the app's default.
Json tail_param(const Json& arguments) {
  // Given 20 it forwards 20, while -3, 2.5, "20" or a missing tail become null. The unsigned test
  // comes first so that an unsigned value above the int64 range is never read as std::int64_t.
  const Json* tail = arg_value(arguments, "tail");
  if (tail == nullptr || !tail->is_number_integer()) return nullptr;
  if (tail->is_number_unsigned() || tail->get<std::int64_t>() >= 0) return *tail;
  return nullptr;
}

// Only "lines" is declared in the output, and tail_param decides which tail values reach the app.
EditorTool logs_tool() {
  return {
      .name = "logs",
      .method = "logs",
      .description = "Read recent console output from the running Quillo app (errors, warnings, info) \u2014 newest "
                     "last, up to `tail` lines (default 50). Served from the app's in-memory ring; nothing is written "
                     "to disk.",
      .mutating = false,
      .input_schema =
          [] {
            // No member is required, so calling without "tail" passes the registry check.
            return object_schema({{"tail", {{"type", "integer"}, {"minimum", 1}, {"maximum", 500}}}}, Json::array());
          },
      .output_members =
          [] {
            return Json{{"lines", {{"type", "array"},
                                   {"items", typed("string")},
                                   {"description", "Recent console lines, newest last."}}}};
          },
      .output_required = {"lines"},
      .params = [](const Json& arguments) { return Json{{"tail", tail_param(arguments)}}; },
  };
}

// "force" is optional, so a call with no arguments passes the registry check, and params sends
// whatever arg_bool gives for it.
EditorTool quit_tool() {
  return {
      .name = "quit",
      .method = "quit",
      .description = "Gracefully close the running Quillo app via the socket. The app runs its dirty-buffer checks "
                     "and may refuse (unsaved edits); pass `force: true` to discard them. Never signals or kills "
                     "processes.",
      .mutating = true,
      .input_schema =
          [] { return object_schema({{"force", typed("boolean", "Quit even with unsaved edits.")}}, Json::array()); },
      .output_members = [] { return Json{{"applied", applied_member_schema()}}; },
      .output_required = {"applied"},
      .params = [](const Json& arguments) { return Json{{"force", arg_bool(arguments, "force")}}; },
  };
}

}  // namespace

// Each EditorTool is converted by editor_tool_spec in the listed order, and then close_tab_tool's
// spec is appended last.
std::vector<ToolSpec> app_state_tools() {
  std::vector<ToolSpec> group;
  for (auto* make : {state_tool, set_theme_tool, view_mode_tool, set_vim_tool, logs_tool, quit_tool}) {
    group.push_back(editor_tool_spec(make()));
  }
  group.push_back(close_tab_tool());
  return group;
}

}  // namespace quillo::tools
