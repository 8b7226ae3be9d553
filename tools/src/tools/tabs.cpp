// The tab tools that end with call_app: open, read, find, section, edit, save, reload, close_tab.
#include "quillo/tools/arguments.hpp"
#include "quillo/tools/editor_tools.hpp"
#include "tools/editor_spec.hpp"

namespace quillo::tools {
namespace {

// Wraps a property map and a list of required names into a JSON Schema object; both arguments are
// taken by value and moved in.
Json object_schema(Json properties, Json required) {
  return Json{{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

// Input schema for the tools that take nothing but the tab's `path`: read, save and close_tab.
Json path_only_schema() { return object_schema({{"path", typed("string")}}, {"path"}); }

// Copies the argument as given, whatever its JSON type, or returns `fallback` when arg_value finds
// no such key; used where a value must reach the editor unconverted.
Json value_or(const Json& arguments, std::string_view key, Json fallback) {
  const Json* value = arg_value(arguments, key);
  return value != nullptr ? *value : fallback;
}

// Params for the tools addressed only by `path`; the path goes through arg_text and is sent on
// with no further processing here.
Json path_params(const Json& arguments) { return Json{{"path", arg_text(arguments, "path")}}; }

// save and reload reply with the same three members; only the descriptions of `bytes` and
// `was_dirty` differ between them.
Json saved_file_members(std::string_view bytes_description, std::string_view dirty_description) {
  return Json{{"path", typed("string")},
              {"bytes", typed("integer", bytes_description)},
              {"was_dirty", typed("boolean", dirty_description)}};
}

// Mutating because it can create a tab or refresh an existing one from disk; the app's reply fills
// `tab_id` and `reloaded`.
EditorTool open_tool() {
  return {
      .name = "open",
      .method = "open",
      .description = "Open (or refresh) a file as a tab in the running Quillo editor. The tab is addressed by its "
                     "canonical `path` thereafter. Requires a live app. Returns `{ tab_id, reloaded }`.",
      .mutating = true,
      .input_schema = [] { return object_schema({{"path", typed("string", "File to open.")}}, {"path"}); },
      .output_members =
          [] {
            // `reloaded` tells refreshing an already open tab apart from opening a new one.
            return Json{{"tab_id", typed("string", "Stable id of the tab.")},
                        {"reloaded", typed("boolean", "True when an existing tab was refreshed from disk.")}};
          },
      .output_required = {"tab_id", "reloaded"},
      .params = path_params,
  };
}

// Read-only: it reports the editor's buffer, so unsaved changes made with `edit` show up here
// before any `save`.
EditorTool read_tool() {
  return {
      .name = "read",
      .method = "read",
      .description = "Read the in-memory buffer of an open tab (sees unsaved edits, unlike reading the file from "
                     "disk). Address the tab by `path`. Returns `{ path, content, is_dirty }`.",
      .mutating = false,
      .input_schema = path_only_schema,
      .output_members =
          [] {
            return Json{{"path", typed("string")},
                        {"content", typed("string", "The in-memory buffer (may differ from disk).")},
                        {"is_dirty", typed("boolean")}};
          },
      .output_required = {"path", "content", "is_dirty"},
      .params = path_params,
  };
}

EditorTool find_tool() {
  return {
      .name = "find",
      .method = "find",
      .description = "Search open tabs (or named `paths`, falling back to disk) for a regex `pattern` (or a "
                     "`literal` string). Returns `{ hits: [{ path, line, column, text }] }`.",
      .mutating = false,
      .input_schema =
          [] {
            // Only `pattern` is required; `paths`, `literal` and `case_sensitive` are optional and
            // are filled in by the params builder below.
            return object_schema({{"pattern", typed("string")},
                                  {"paths", {{"type", "array"}, {"items", typed("string")}}},
                                  {"literal", typed("boolean")},
                                  {"case_sensitive", typed("boolean")}},
                                 {"pattern"});
          },
      .output_members =
          [] {
            // Schema for one hit; every member is required, and `line` and `column` count from 1.
            Json hit = {{"type", "object"},
                        {"properties",
                         {{"path", typed("string")},
                          {"line", typed("integer", "1-indexed line of the match.")},
                          {"column", typed("integer", "1-indexed column where the match starts.")},
                          {"text", typed("string", "The full line text.")}}},
                        {"required", {"path", "line", "column", "text"}}};
            return Json{{"hits", {{"type", "array"}, {"items", std::move(hit)}}}};
          },
      .output_required = {"hits"},
      .params =
          [](const Json& arguments) {
            // Every key is always sent: a missing `paths` becomes an empty array, and the two
            // flags are whatever arg_bool yields, so the editor receives a complete request.
            return Json{{"pattern", arg_text(arguments, "pattern")},
                        {"paths", value_or(arguments, "paths", Json::array())},
                        {"literal", arg_bool(arguments, "literal")},
                        {"case_sensitive", arg_bool(arguments, "case_sensitive")}};
          },
  };
}

// Heading matching happens in the editor; this spec only forwards `path` and `heading` as text.
EditorTool section_tool() {
  return {
      .name = "section",
      .method = "section",
      .description = "Extract a section of an open tab by `heading` (case-insensitive substring). Address the tab "
                     "by `path`. Returns `{ heading, level, content }`.",
      .mutating = false,
      .input_schema =
          [] { return object_schema({{"path", typed("string")}, {"heading", typed("string")}}, {"path", "heading"}); },
      .output_members =
          [] {
            return Json{{"heading", typed("string", "The matched heading text.")},
                        {"level", typed("integer", "Heading level (1-6).")},
                        {"content", typed("string", "The section's Markdown content.")}};
          },
      .output_required = {"heading", "level", "content"},
      .params =
          [](const Json& arguments) {
            return Json{{"path", arg_text(arguments, "path")}, {"heading", arg_text(arguments, "heading")}};
          },
  };
}

// Mutating but not persisting: the reply's `is_dirty` stays true until `save` writes the buffer to
// disk.
EditorTool edit_tool() {
  return {
      .name = "edit",
      .method = "edit",
      .description = "Replace lines `start_line..=end_line` (1-indexed) of an open tab's buffer with `content`. "
                     "Address the tab by `path`. The unified line-range edit (the old MCP `{old, new}` replace is "
                     "dropped).",
      .mutating = true,
      .input_schema =
          [] {
            // One shared schema for both bounds: each must be an integer of at least 1, but
            // nothing here requires `end_line` >= `start_line`; the editor decides that.
            const Json line = {{"type", "integer"}, {"minimum", 1}};
            return object_schema({{"path", typed("string")},
                                  {"start_line", line},
                                  {"end_line", line},
                                  {"content", typed("string")}},
                                 {"path", "start_line", "end_line", "content"});
          },
      .output_members =
          [] {
            return Json{{"applied", typed("boolean")},
                        {"size_after", typed("integer", "Buffer size in bytes after the edit.")},
                        {"is_dirty", typed("boolean", "True until an explicit `save` persists the buffer.")}};
          },
      .output_required = {"applied", "size_after", "is_dirty"},
      // Line numbers go through as given, whatever their type: the editor judges them.
      .params =
          [](const Json& arguments) {
            // A bound that was not supplied is sent as JSON null rather than omitted, so both keys
            // are always present.
            return Json{{"path", arg_text(arguments, "path")},
                        {"start_line", value_or(arguments, "start_line", nullptr)},
                        {"end_line", value_or(arguments, "end_line", nullptr)},
                        {"content", arg_text(arguments, "content")}};
          },
  };
}

// Persists the buffer; the description asks clients to review first and save only the changes that
// should last.
EditorTool save_tool() {
  return {
      .name = "save",
      .method = "save",
      .description = "Write an open tab's buffer to its file on disk. Edits made with `edit` stay in the in-memory "
                     "buffer (dirty) until saved \u2014 that is deliberate: review with `read`/`render` first, and "
                     "leave the buffer dirty to defer or discard (`reload` with `force`). Call `save` only when the "
                     "change should persist. Address the tab by `path`. Returns `{ path, bytes, was_dirty }`.",
      .mutating = true,
      .input_schema = path_only_schema,
      .output_members =
          [] {
            return saved_file_members("Bytes written to disk.", "Whether the buffer had unsaved edits at save time.");
          },
      .output_required = {"path", "bytes", "was_dirty"},
      .params = path_params,
  };
}

// Overwrites the live buffer from disk; without `force` the editor decides what happens to unsaved
// edits.
EditorTool reload_tool() {
  return {
      .name = "reload",
      .method = "reload",
      .description = "Re-read an open tab from disk into its live buffer (picks up external edits). Address the tab "
                     "by `path`; pass `force: true` to discard unsaved edits. Returns `{ path, bytes, was_dirty }`. "
                     "Requires a live app; a first-class socket op, replacing the old /tmp poke.",
      .mutating = true,
      .input_schema =
          [] {
            // Only `path` is required; `force` may be left out.
            return object_schema({{"path", typed("string")}, {"force", typed("boolean", "Discard unsaved edits.")}},
                                 {"path"});
          },
      .output_members =
          [] {
            return saved_file_members("Bytes re-read from disk.",
                                      "Whether the buffer had unsaved edits at reload time.");
          },
      .output_required = {"path", "bytes", "was_dirty"},
      .params =
          [](const Json& arguments) {
            // `force` is always sent, taking whatever arg_bool yields when the caller left it out.
            return Json{{"path", arg_text(arguments, "path")}, {"force", arg_bool(arguments, "force")}};
          },
  };
}

}  // namespace

// Builds the seven tab tools in a fixed order, each EditorTool turned into a ToolSpec by
// editor_tool_spec; close_tab is built on its own by close_tab_tool.
std::vector<ToolSpec> tab_tools() {
  std::vector<ToolSpec> group;
  // The braced list holds plain function pointers, so `auto*` deduces one pointer type for all
  // seven builders, and the group keeps the listed order.
  for (auto* make : {open_tool, read_tool, find_tool, section_tool, edit_tool, save_tool, reload_tool}) {
    group.push_back(editor_tool_spec(make()));
  }
  return group;
}

// The tool is named close_tab but calls the app's `close` method, and its reply carries only
// `applied`, described by the shared applied_member_schema.
ToolSpec close_tab_tool() {
  return editor_tool_spec({
      .name = "close_tab",
      .method = "close",
      .description = "Close an open tab in the running Quillo app by its canonical `path`. (Closing the active tab "
                     "without naming it was a legacy /tmp-signal behavior and is retired \u2014 name the path.)",
      .mutating = true,
      .input_schema = path_only_schema,
      .output_members = [] { return Json{{"applied", applied_member_schema()}}; },
      .output_required = {"applied"},
      .params = path_params,
  });
}

}  // namespace quillo::tools
