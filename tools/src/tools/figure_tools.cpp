// mermaid_to_png, embed and extract: figures that carry their own Mermaid source.

#include "figures.hpp"
#include "files.hpp"
#include "quillo/tools/utf8_text.hpp"
#include "tool_groups.hpp"
#include "uuid.hpp"

#include "quillo/mermaid/codec.hpp"
#include "quillo/mermaid/render.hpp"
#include "quillo/tools/arguments.hpp"
#include "quillo/tools/envelope.hpp"

namespace quillo::tools {
namespace {

// These descriptions are what a client reads when choosing a tool, so their promises (an in-place
// rewrite, verification by default, the returned members) have to match the handlers below.
constexpr const char* kMermaidToPngDescription =
    "Render a Mermaid diagram to PNG AND embed the source in the PNG's iTXt metadata (a per-artifact UUID + "
    "the source's SHA-256). ALWAYS use this instead of calling `mmdc` directly \u2014 raw `mmdc` skips the "
    "embedding and breaks lossless round-trips and document publishing. Rendering happens in-process with a "
    "native renderer, no browser needed. Input: `source` (Mermaid text) + `output_path`. Returns "
    "`{ png_path, uuid, sha256, bytes }`; recover the source later with `extract`.";

constexpr const char* kEmbedDescription =
    "Embed Mermaid `source` into an EXISTING PNG file's iTXt metadata, in place (a per-artifact UUID + the "
    "source's SHA-256 travel with the image). Use this to retrofit a PNG you already have; prefer "
    "`mermaid_to_png` to render + embed in one step. In-process \u2014 no running app needed. Returns "
    "`{ png_path, uuid, sha256, bytes }`; recover the source later with `extract`.";

constexpr const char* kExtractDescription =
    "Extract the Mermaid source embedded in a PNG's iTXt metadata, verifying the stored SHA-256 against the "
    "extracted source by default. Returns `{ source, uuid, verification }` where `verification` is "
    "\"verified\" (digest matched) or \"no-digest\" (the payload stored none \u2014 older or foreign embedder, "
    "explicitly NOT verified). A digest mismatch is the business tool_error `verification_failed` (tampered "
    "source is never returned as good); a PNG with no payload is `no_payload`. In-process \u2014 no running "
    "app needed.";

// Input schema whose properties are all required strings, in the order given.
Json string_arguments_schema(std::initializer_list<std::pair<const char*, const char*>> properties) {
  // `properties` and `required` start empty and the loop only appends to them, so `required`
  // follows the order of the initializer list.
  Json schema = {{"type", "object"}, {"properties", Json::object()}, {"required", Json::array()}};
  for (const auto& [name, description] : properties) {
    schema["properties"][name] = {{"type", "string"}, {"description", description}};
    schema["required"].push_back(name);
  }
  return schema;
}

// Shared by mermaid_to_png and embed, which both answer through embed_and_write. The four required
// members are exactly the ones embed_and_write sets on success.
Json written_png_schema(std::string_view tool) {
  const Json members = {
      {"png_path", {{"type", "string"}}},
      {"uuid", {{"type", "string"}, {"description", "Per-artifact id embedded in the PNG."}}},
      {"sha256", {{"type", "string"}, {"description", "SHA-256 of the Mermaid source."}}},
      {"bytes", {{"type", "integer"}}},
  };
  return envelope_schema(tool, kPayloadVersion, members, {"png_path", "uuid", "sha256", "bytes"});
}

// `sha256` is required even when the PNG stored no digest; extract then sets it to the empty
// string, so the member is present in every success.
Json extract_schema() {
  const Json members = {
      {"png_path", {{"type", "string"}}},
      {"source", {{"type", "string"}}},
      {"uuid", {{"type", "string"}}},
      {"sha256", {{"type", "string"}, {"description", "Verified digest; empty when the payload stored none."}}},
      {"verification", {{"enum", {"verified", "no-digest"}}}},
  };
  return envelope_schema("extract", kPayloadVersion, members, {"png_path", "source", "uuid", "sha256", "verification"});
}

// The partial payload is returned alongside the failure, so a failed call still reports the
// png_path it worked on.
ToolAnswer fail(Json base, std::string code, std::string message) {
  return ToolOutcome{std::move(base), ToolFailure{std::move(code), std::move(message)}};
}

// Each handler builds this before any file work, so every failure from reading to writing names
// the path it concerned.
Json failure_base(std::string_view tool, const std::string& png_path) {
  Json base = new_payload(tool);
  base["png_path"] = png_path;
  return base;
}

// Embeds `source` under a fresh id, writes the file, and answers like mermaid_to_png and embed do.
ToolAnswer embed_and_write(std::string_view tool, Json base, std::string_view png, const std::string& source,
                           const std::string& path) {
  // A fresh id is drawn on every call. Embedding the same source twice therefore gives two
  // different uuids but the same sha256.
  const std::string uuid = new_uuid_v4();
  auto embedded = embed_extractable_payload(png, source, uuid);
  if (!embedded) return fail(std::move(base), "embed_failed", "could not embed source: " + embedded.error());
  // For embed, `path` is the same file that was read, which is how the PNG gets rewritten in
  // place.
  if (auto written = write_file_atomically(path, *embedded); !written) {
    return fail(std::move(base), "write_failed", "could not write " + path + ": " + written.error());
  }
  Json payload = new_payload(tool);
  payload["png_path"] = path;
  payload["uuid"] = uuid;
  // The digest is computed here from the source string, separately from whatever
  // embed_extractable_payload stored.
  payload["sha256"] = mermaid::sha256_hex(source);
  // `bytes` is the size of the written data with the embedded metadata included, not the size of
  // the rendered or original image.
  payload["bytes"] = embedded->size();
  return ToolOutcome{std::move(payload), std::nullopt};
}

ToolAnswer mermaid_to_png(AppBridge&, const Json& arguments, const Progress&) {
  // arg_text returns a plain string with no error path, so only `output_path` can reject the
  // arguments.
  const std::string source = arg_text(arguments, "source");
  const auto output_path = arg_path(arguments, "output_path");
  if (!output_path) return std::unexpected(output_path.error());
  // Built once the path is known, so a render failure still reports the path that would have been
  // written.
  Json base = failure_base("mermaid_to_png", *output_path);
  auto png = mermaid::render_png(source);
  if (!png) return fail(std::move(base), "render_failed", "could not render diagram: " + png.error().display());
  // The view borrows the storage of `png`, which stays alive until embed_and_write returns, so no
  // copy is made.
  const std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
  return embed_and_write("mermaid_to_png", std::move(base), bytes, source, *output_path);
}

ToolAnswer embed(AppBridge&, const Json& arguments, const Progress&) {
  const auto png_path = arg_path(arguments, "png_path");
  if (!png_path) return std::unexpected(png_path.error());
  const std::string source = arg_text(arguments, "source");
  Json base = failure_base("embed", *png_path);
  // A read failure passes the reader's message through unchanged, with no prefix added.
  auto png = read_whole_file(*png_path);
  if (!png) return fail(std::move(base), "read_failed", png.error());
  return embed_and_write("embed", std::move(base), *png, source, *png_path);
}

ToolAnswer extract(AppBridge&, const Json& arguments, const Progress&) {
  const auto path_argument = arg_path(arguments, "png_path");
  if (!path_argument) return std::unexpected(path_argument.error());
  const std::string& png_path = *path_argument;
  Json base = failure_base("extract", png_path);
  auto png = read_whole_file(png_path);
  if (!png) return fail(std::move(base), "read_failed", png.error());

  // read_verified_payload both locates the payload and checks its digest. Only a digest mismatch
  // becomes verification_failed; every other error is reported as no_payload.
  auto payload = mermaid::read_verified_payload(*png);
  if (!payload) {
    const auto& error = payload.error();
    if (error.kind == mermaid::CodecError::Kind::VerificationFailed) {
      // The expected and actual digests go into the failure payload so a caller can compare them,
      // while the mismatched source itself is never returned.
      base["expected"] = error.expected;
      base["actual"] = error.actual;
      return fail(std::move(base), "verification_failed", error.display());
    }
    return fail(std::move(base), "no_payload", "no embedded Mermaid payload: " + error.display());
  }
  Json result = new_payload("extract");
  result["png_path"] = png_path;
  result["source"] = payload->source;
  result["uuid"] = payload->uuid;
  // With no stored digest, `sha256` is the empty string rather than absent, because the schema
  // requires the member, and `verification` becomes "no-digest".
  result["sha256"] = payload->verification ? payload->verification->digest : "";
  result["verification"] = payload->verification ? "verified" : "no-digest";
  return ToolOutcome{std::move(result), std::nullopt};
}

constexpr const char* kExportFiguresDescription =
    "Export EVERY Mermaid diagram in a Markdown document to sibling PNG figures. For `foo.md`, writes "
    "`foo_fig_01.png`, `foo_fig_02.png`, \u2026 in the SAME directory, numbered 1-based in document order "
    "(zero-padded so they sort next to the document). Each PNG embeds its Mermaid source (a per-artifact UUID + "
    "the source's SHA-256), so the diagrams are losslessly round-trippable with `extract`. Re-exporting replaces "
    "the document's prior figure set (stale `<stem>_fig_NN.png` siblings are pruned), so the output always "
    "matches the current document. Input: `path` (the Markdown document on disk). Returns "
    "`{ count, figures: [{ path, uuid, sha256, bytes }] }`.";

// Each figure entry mirrors the objects export_figures pushes: path, uuid, sha256 and bytes, all
// required.
Json export_figures_schema() {
  const Json figure = {
      {"type", "object"},
      {"properties",
       {{"path", {{"type", "string"}}}, {"uuid", {{"type", "string"}}}, {"sha256", {{"type", "string"}}},
        {"bytes", {{"type", "integer"}}}}},
      {"required", {"path", "uuid", "sha256", "bytes"}},
  };
  const Json members = {{"count", {{"type", "integer"}}}, {"figures", {{"type", "array"}, {"items", figure}}}};
  return envelope_schema("export_figures", kPayloadVersion, members, {"count", "figures"});
}

ToolAnswer export_figures(AppBridge&, const Json& arguments, const Progress& progress) {
  const auto path_argument = arg_path(arguments, "path");
  if (!path_argument) return std::unexpected(path_argument.error());
  const std::string& path = *path_argument;
  Json base = new_payload("export_figures");
  base["path"] = path;
  auto text = read_whole_file(path);
  if (!text) return fail(std::move(base), "read_failed", text.error());
  // Bytes that read correctly but are not valid UTF-8 are reported under the same read_failed code
  // as an I/O error, but with their own message.
  if (!is_valid_utf8(*text)) {
    return fail(std::move(base), "read_failed", "could not read " + path + ": stream did not contain valid UTF-8");
  }
  // The callback forwards the exporter's done/total counts as progress. For example, the second of
  // three figures reports 2.0 of 3.0 with the text "rendered figure 2 of 3".
  auto figures = export_document_figures(path, *text, [&progress](std::size_t done, std::size_t total) {
    progress.report(static_cast<double>(done), static_cast<double>(total),
                    "rendered figure " + std::to_string(done) + " of " + std::to_string(total));
  });
  if (!figures) return fail(std::move(base), "export_failed", "could not export figures: " + figures.error().display());

  // Figures are listed in the order export_document_figures returns them, and `count` is the size
  // of that same vector.
  Json list = Json::array();
  for (const auto& figure : *figures) {
    list.push_back({{"path", figure.path}, {"uuid", figure.uuid}, {"sha256", figure.sha256}, {"bytes", figure.bytes}});
  }
  Json payload = new_payload("export_figures");
  payload["count"] = figures->size();
  payload["figures"] = std::move(list);
  return ToolOutcome{std::move(payload), std::nullopt};
}

}  // namespace

// Four specs in a fixed order. extract is the only one not marked mutating, since it only reads
// its PNG.
std::vector<ToolSpec> figure_tools() {
  std::vector<ToolSpec> tools;
  tools.push_back({
      .name = "mermaid_to_png",
      .description = kMermaidToPngDescription,
      .input_schema = [] {
        return string_arguments_schema(
            {{"source", "Mermaid diagram source."}, {"output_path", "Where to write the PNG."}});
      },
      .output_schema = [] { return written_png_schema("mermaid_to_png"); },
      .handler = mermaid_to_png,
      .mutating = true,
  });
  tools.push_back({
      .name = "embed",
      .description = kEmbedDescription,
      .input_schema = [] {
        return string_arguments_schema(
            {{"png_path", "PNG file to embed into (rewritten in place)."}, {"source", "Mermaid diagram source."}});
      },
      .output_schema = [] { return written_png_schema("embed"); },
      .handler = embed,
      .mutating = true,
  });
  tools.push_back({
      .name = "extract",
      .description = kExtractDescription,
      .input_schema = [] { return string_arguments_schema({{"png_path", "PNG file to extract from."}}); },
      .output_schema = extract_schema,
      .handler = extract,
      .mutating = false,
  });
  tools.push_back({
      .name = "export_figures",
      .description = kExportFiguresDescription,
      .input_schema = [] {
        // Written out by hand, but it has the same shape string_arguments_schema would produce for
        // a single required string.
        return Json{{"type", "object"},
                    {"properties",
                     {{"path", {{"type", "string"}, {"description", "Markdown document whose Mermaid diagrams to export."}}}}},
                    {"required", {"path"}}};
      },
      .output_schema = export_figures_schema,
      .handler = export_figures,
      .mutating = true,
  });
  return tools;
}

}  // namespace quillo::tools
