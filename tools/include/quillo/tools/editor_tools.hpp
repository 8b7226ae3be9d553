#pragma once
/// The editor tools: requests to the running Quillo editor through `AppBridge`.
///
///   registry.register_tool(list_tabs_tool());
///   registry.register_group(tab_tools());        // open .. reload
///   registry.register_group(app_state_tools());  // state .. quit, then close_tab
///
/// Arguments are read leniently and every params member is always sent; nothing is
/// validated here beyond the registry's required-member check, the application's
/// answer decides.

#include "quillo/tools/app_bridge.hpp"
#include "quillo/tools/json.hpp"
#include "quillo/tools/registry.hpp"

#include <string_view>
#include <vector>

namespace quillo::tools {

/// Sends `method` with `params` and turns the answer into the tool `kind`'s answer:
/// a reply's result object members beside `v` and `kind` (a non-object result adds
/// nothing); failure "no_live_app" or "app_error" with the bare payload; or a
/// `Transport` error carrying the exchange's failure text.
ToolAnswer call_app(AppBridge& bridge, std::string_view method, std::string_view kind, Json params);

/// The `list_tabs` tool, which checks the shape of its reply itself.
ToolSpec list_tabs_tool();

/// The tab tools in catalogue order: open, read, find, section, edit, save, reload.
std::vector<ToolSpec> tab_tools();

/// The close_tab tool (method `close`); the catalogue lists it after the app-state tools.
ToolSpec close_tab_tool();

/// The app-state tools in catalogue order: state, set_theme, view_mode, set_vim, logs,
/// quit, then close_tab.
std::vector<ToolSpec> app_state_tools();

/// A `list_tabs` result read as tab records: an array of records, or an object whose
/// `tabs` is one. Gives the records with exactly their five members, or the first fault
/// in the JSON-library style ("missing field `active`").
std::expected<Json, std::string> read_tab_list(const Json& result);

}  // namespace quillo::tools
