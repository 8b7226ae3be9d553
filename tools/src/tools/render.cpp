// render: Markdown to a themed HTML fragment.

#include "tool_groups.hpp"

#include "quillo/render/render.hpp"
#include "quillo/tools/arguments.hpp"
#include "quillo/tools/envelope.hpp"

namespace quillo::tools {
namespace {

// Text clients see for the tool; it steers them to the structured `data` payload and lists the
// three theme names the tool understands.
constexpr const char* kRenderDescription =
    "Render Markdown to HTML using Quillo's pipeline (quillo-highlight TextMate-grammar highlighting, KaTeX-ready "
    "math, Mermaid wrappers, theme CSS). Input: `source` (Markdown string) and optional `theme` "
    "(default|dark|solarized). Returns `{ html, body_html, theme, bytes }` \u2014 read the `data` payload, never "
    "this prose.";

// Only `source` is required; the enum limits `theme` for clients that check schemas, while
// theme_from still accepts any value and falls back to Default.
Json render_input_schema() {
  return Json{
      {"type", "object"},
      {"properties",
       {{"source", {{"type", "string"}, {"description", "Markdown source to render."}}},
        {"theme",
         {{"type", "string"},
          {"description", "Theme CSS to prepend. Defaults to `default`."},
          {"enum", {"default", "dark", "solarized"}}}}}},
      {"required", {"source"}},
  };
}

Json render_output_schema() {
  const Json members = {
      {"html", {{"type", "string"}, {"description", "Full fragment incl. <style>."}}},
      {"body_html", {{"type", "string"}, {"description", "Body only, no CSS."}}},
      {"theme", {{"type", "string"}}},
      {"bytes", {{"type", "integer"}}},
  };
  // All four members are required, matching exactly what render_handler fills in under the payload
  // kind "render".
  return envelope_schema("render", kPayloadVersion, members, {"html", "body_html", "theme", "bytes"});
}

// Exact, case-sensitive names; anything else is the default theme.
render::Theme theme_from(const Json& arguments) {
  const std::string name = arg_text(arguments, "theme");
  if (name == "dark") return render::Theme::Dark;
  if (name == "solarized") return render::Theme::Solarized;
  return render::Theme::Default;
}

// Renders in-process, so the app bridge and the progress reporter go unused, and the answer never
// carries a failure.
ToolAnswer render_handler(AppBridge&, const Json& arguments, const Progress&) {
  // The theme is resolved once and used both for rendering and for the reported name, so the reply
  // names the theme actually applied, not the raw argument.
  const render::Theme theme = theme_from(arguments);
  auto page = render::render_markdown(arg_text(arguments, "source"), theme);
  Json payload = new_payload("render");
  // The size is read before html is moved out below; swapping these lines would report the size of
  // a moved-from string.
  payload["bytes"] = page.html.size();
  payload["html"] = std::move(page.html);
  payload["body_html"] = std::move(page.body_html);
  payload["theme"] = render::theme_name(theme);
  return ToolOutcome{std::move(payload), std::nullopt};
}

}  // namespace

std::vector<ToolSpec> render_tools() {
  std::vector<ToolSpec> tools;
  tools.push_back({
      .name = "render",
      .description = kRenderDescription,
      .input_schema = render_input_schema,
      .output_schema = render_output_schema,
      .handler = render_handler,
      .mutating = false,
  });
  return tools;
}

}  // namespace quillo::tools
