/*
 * Provides the lint tool, which runs lint_markdown over a Markdown string and reports its counts,
 * flags and broken links, together with a content id of that same text. The handler uses neither
 * the bridge nor progress and has no failure path: every call returns a full payload with no
 * failure attached. The output schema marks as required all ten members the handler sets.
 */
#include "tools/lint.hpp"

#include "quillo/tools/arguments.hpp"
#include "quillo/tools/envelope.hpp"
#include "quillo/tools/lint.hpp"

namespace quillo::tools {
namespace {

constexpr std::string_view kName = "lint";

Json input_schema() {
  return Json{
      {"type", "object"},
      {"properties", {{"source", {{"type", "string"}, {"description", "Markdown source to lint."}}}}},
      {"required", {"source"}},
  };
}

// `integer` and `boolean` are reused fragments. The required list names every member because
// run_lint fills all of them on every call.
Json output_schema() {
  const Json integer = {{"type", "integer"}};
  const Json boolean = {{"type", "boolean"}};
  const Json members = {
      {"content_id",
       {{"type", "string"}, {"description", "BLAKE3 content digest of the source (64 lowercase hex chars)."}}},
      {"word_count", integer},
      {"heading_count", integer},
      {"max_heading_depth", integer},
      {"code_block_count", integer},
      {"code_block_langs", {{"type", "array"}, {"items", {{"type", "string"}}}}},
      {"has_math", boolean},
      {"has_mermaid", boolean},
      {"broken_links",
       {{"type", "array"},
        {"items",
         {{"type", "object"},
          {"properties", {{"text", {{"type", "string"}}}, {"url", {{"type", "string"}}}}}}}}},
      {"clean", boolean},
  };
  return envelope_schema(kName, kPayloadVersion, members,
                         {"content_id", "word_count", "heading_count", "max_heading_depth", "code_block_count",
                          "code_block_langs", "has_math", "has_mermaid", "broken_links", "clean"});
}

// A `source` of another JSON type than string lints as the empty text.
ToolAnswer run_lint(AppBridge&, const Json& arguments, const Progress&) {
  const std::string source = arg_text(arguments, "source");
  const LintReport report = lint_markdown(source);

  Json broken_links = Json::array();
  for (const BrokenLink& link : report.broken_links) broken_links.push_back({{"text", link.text}, {"url", link.url}});
  Json payload = new_payload(kName);
  // The id is computed from the same string that was linted, so the id and the statistics always
  // describe identical text.
  payload["content_id"] = content_id(source);
  payload["word_count"] = report.word_count;
  payload["heading_count"] = report.heading_count;
  payload["max_heading_depth"] = report.max_heading_depth;
  payload["code_block_count"] = report.code_block_count;
  payload["code_block_langs"] = report.code_block_langs;
  payload["has_math"] = report.has_math;
  payload["has_mermaid"] = report.has_mermaid;
  // `clean` is derived here rather than read from the report: zero broken links means clean,
  // whatever the other counts say. For example, a document with 3 headings and no links is clean.
  payload["clean"] = report.broken_links.empty();
  payload["broken_links"] = std::move(broken_links);
  return ToolOutcome{std::move(payload), std::nullopt};
}

}  // namespace

// The group holds exactly one spec, the lint tool, which is marked non-mutating because it only
// reads its argument.
std::vector<ToolSpec> lint_tools() {
  std::vector<ToolSpec> group;
  group.push_back({
      .name = std::string(kName),
      .description =
          "Analyze a Markdown document and return structured statistics (word/heading/code counts, code-block "
          "languages, math & Mermaid presence, broken links) plus the source's content id. Input: `source` "
          "(Markdown string). Read the `data` payload \u2014 `clean` is true when there are no broken links.",
      .input_schema = input_schema,
      .output_schema = output_schema,
      .handler = run_lint,
      .mutating = false,
  });
  return group;
}

}  // namespace quillo::tools
