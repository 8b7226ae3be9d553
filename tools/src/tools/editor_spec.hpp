#pragma once
// The shape shared by the editor tools that end with `call_app`: a table row per tool.

#include "quillo/tools/registry.hpp"

#include <string>
#include <vector>

namespace quillo::tools {

struct EditorTool {
  std::string name;
  std::string method;
  std::string description;
  bool mutating = false;
  Json (*input_schema)() = nullptr;
  Json (*output_members)() = nullptr;      ///< member name -> schema
  std::vector<std::string> output_required;  ///< the members in their published order
  Json (*params)(const Json& arguments) = nullptr;
};

/// The registry entry of `tool`: its handler builds the params and calls `call_app`.
ToolSpec editor_tool_spec(EditorTool tool);

/// {"type": "string"} and friends, the fragments most schemas are made of.
Json typed(std::string_view type);
Json typed(std::string_view type, std::string_view description);

/// The `applied` member schema that close_tab and quit share, description included.
Json applied_member_schema();

}  // namespace quillo::tools
