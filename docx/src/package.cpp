/*
 * Assembles the .docx package in memory. The small XML parts built here, the converted body,
 * numbering and footnotes, and the fixed parts from parts.hpp are each deflated into a libzip
 * archive backed by a growing memory buffer. Media files are stored uncompressed under
 * word/media/. zip_package first collects every part as a name plus a view, then opens the archive
 * and adds the entries. It then closes the archive so libzip writes the bytes, and reads the
 * buffer back into one string. A part's bytes must stay alive until zip_close, and a failing
 * libzip step ends the call with libzip's message.
 */
#include "package.hpp"

#include <zip.h>

#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "parts.hpp"
#include "xml.hpp"

namespace quillo::docx {
namespace {

constexpr std::string_view kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kOfficeRelationship = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A Default content type is written for an image extension only when some media file carries it,
// and at most once. The suffixes match the `extension` values a Picture can have. The Override
// entries name the parts zip_package always writes.
std::string content_types(const ConvertedDocument& document) {
  std::string out(kXmlHeader);
  out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  bool png = false, jpeg = false, gif = false;
  for (const MediaFile& file : document.media) {
    png |= file.name.ends_with(".png");
    jpeg |= file.name.ends_with(".jpeg");
    gif |= file.name.ends_with(".gif");
  }
  if (png) out += "<Default Extension=\"png\" ContentType=\"image/png\"/>";
  if (jpeg) out += "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>";
  if (gif) out += "<Default Extension=\"gif\" ContentType=\"image/gif\"/>";
  constexpr std::string_view kWml = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  auto part = [&](std::string_view name, std::string_view type, bool wml) {
    out += "<Override PartName=\"";
    out += name;
    out += "\" ContentType=\"";
    if (wml) out += kWml;
    out += type;
    out += "\"/>";
  };
  part("/word/document.xml", "document.main+xml", true);
  part("/word/styles.xml", "styles+xml", true);
  part("/word/numbering.xml", "numbering+xml", true);
  part("/word/footnotes.xml", "footnotes+xml", true);
  part("/word/settings.xml", "settings+xml", true);
  part("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml", false);
  part("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml", false);
  out += "</Types>";
  return out;
}

// `type` is only the last path segment, joined onto the officeDocument relationships namespace.
// External targets such as hyperlinks get TargetMode External.
void append_relationship(std::string& out, std::string_view id, std::string_view type, std::string_view target,
                         bool external) {
  out += "<Relationship Id=\"";
  out += id;
  out += "\" Type=\"";
  out += kOfficeRelationship;
  out += type;
  out += "\" Target=\"";
  out += target;
  out += external ? "\" TargetMode=\"External\"/>" : "\"/>";
}

// Only the document part gets the four fixed relationships rId1 to rId4, so ids in `found` must
// not reuse them. Each found relationship is either a hyperlink, written as external, or an image
// inside the package.
std::string part_relationships(const std::vector<Relationship>& found, bool document_part) {
  std::string out(kXmlHeader);
  out += "<Relationships xmlns=\"";
  out += kRelationshipsNs;
  out += "\">";
  if (document_part) {
    append_relationship(out, "rId1", "styles", "styles.xml", false);
    append_relationship(out, "rId2", "numbering", "numbering.xml", false);
    append_relationship(out, "rId3", "footnotes", "footnotes.xml", false);
    append_relationship(out, "rId4", "settings", "settings.xml", false);
  }
  for (const Relationship& relationship : found) {
    append_relationship(out, relationship.id, relationship.hyperlink ? "hyperlink" : "image", relationship.target,
                        relationship.hyperlink);
  }
  out += "</Relationships>";
  return out;
}

// The core-properties type lives under the package namespace, not the officeDocument one, so it is
// written out whole rather than through append_relationship.
std::string package_relationships() {
  std::string out(kXmlHeader);
  out += "<Relationships xmlns=\"";
  out += kRelationshipsNs;
  out += "\">";
  append_relationship(out, "rId1", "officeDocument", "word/document.xml", false);
  out += "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
         "core-properties\" Target=\"docProps/core.xml\"/>";
  append_relationship(out, "rId3", "extended-properties", "docProps/app.xml", false);
  out += "</Relationships>";
  return out;
}

// Title and author are escaped and left out when empty. `created` goes in unescaped for both
// created and modified, so the caller must pass a valid W3CDTF string.
std::string core_properties(const ConvertedDocument& document, const std::string& created) {
  std::string out(kXmlHeader);
  out += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  if (!document.title.empty()) {
    out += "<dc:title>";
    append_xml_text(out, document.title);
    out += "</dc:title>";
  }
  if (!document.author.empty()) {
    out += "<dc:creator>";
    append_xml_text(out, document.author);
    out += "</dc:creator>";
  }
  out += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + created + "</dcterms:created>";
  out += "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + created + "</dcterms:modified>";
  out += "</cp:coreProperties>";
  return out;
}

std::string app_properties() {
  std::string out(kXmlHeader);
  out += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
         "<Application>quillo-docx</Application></Properties>";
  return out;
}

// If the function returns early, an archive still owned here is discarded without writing, and the
// memory source drops the reference held here.
struct ArchiveDeleter {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceDeleter {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};

std::string libzip_error(zip_error_t* error) { return zip_error_strerror(error); }

}  // namespace

std::expected<std::string, std::string> zip_package(const ConvertedDocument& document, const std::string& created) {
  // The parts are built first and kept alive here: libzip reads the buffers only when the
  // archive is closed. The document and footnotes parts are used where they lie (a deque never
  // moves what it holds), so the largest parts are never copied.
  std::deque<std::string> built;
  std::vector<std::pair<std::string, std::string_view>> parts;
  // Moves each built part into the deque and records a view of the stored string. Existing
  // elements stay at their addresses as the deque grows, so earlier views remain valid as more
  // parts are added.
  auto add_built = [&](std::string name, std::string bytes) { parts.emplace_back(std::move(name), built.emplace_back(std::move(bytes))); };
  add_built("[Content_Types].xml", content_types(document));
  add_built("_rels/.rels", package_relationships());
  // Body, numbering and footnotes are viewed in place inside `document`, and styles and settings
  // view static constants, so none of them is copied.
  parts.emplace_back("word/document.xml", document.body);
  add_built("word/_rels/document.xml.rels", part_relationships(document.body_relationships, true));
  parts.emplace_back("word/styles.xml", styles_xml());
  parts.emplace_back("word/numbering.xml", document.numbering);
  parts.emplace_back("word/footnotes.xml", document.footnotes);
  if (!document.footnote_relationships.empty()) {
    add_built("word/_rels/footnotes.xml.rels", part_relationships(document.footnote_relationships, false));
  }
  parts.emplace_back("word/settings.xml", settings_xml());
  add_built("docProps/core.xml", core_properties(document, created));
  add_built("docProps/app.xml", app_properties());

  zip_error_t error;
  zip_error_init(&error);
  // An empty, growable buffer source becomes the archive's backing store. ZIP_TRUNCATE starts a
  // new archive on it instead of reading one.
  std::unique_ptr<zip_source_t, SourceDeleter> memory(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!memory) return std::unexpected(libzip_error(&error));
  std::unique_ptr<zip_t, ArchiveDeleter> archive(zip_open_from_source(memory.get(), ZIP_TRUNCATE, &error));
  if (!archive) return std::unexpected(libzip_error(&error));
  // The archive now holds the source; a second reference keeps the written bytes for us.
  zip_source_keep(memory.get());

  auto add = [&](const std::string& name, std::string_view bytes, bool compress) -> bool {
    // The buffer source borrows `bytes` without owning them (the last argument is 0), which is why
    // every part must outlive zip_close. If zip_file_add fails, the source was not taken over and
    // is freed here.
    zip_source_t* source = zip_source_buffer(archive.get(), bytes.data(), bytes.size(), 0);
    if (source == nullptr) return false;
    const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(source);
      return false;
    }
    // Fixed times keep the same document's package byte for byte the same.
    zip_file_set_mtime(archive.get(), index, 315532800 + 86400 * 366, 0);
    // Deflate at level 6 for the XML parts and store the media; any nonzero result counts as
    // failure.
    return zip_set_file_compression(archive.get(), index, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, compress ? 6 : 0) == 0;
  };
  for (const auto& [name, bytes] : parts) {
    if (!add(name, bytes, true)) return std::unexpected(std::string(zip_strerror(archive.get())));
  }
  for (const MediaFile& file : document.media) {
    // PNG, JPEG and GIF are compressed already.
    if (!add("word/media/" + file.name, file.bytes, false)) return std::unexpected(std::string(zip_strerror(archive.get())));
  }
  // zip_close writes into the memory source and frees the archive on success, so ownership is
  // released only afterwards. On failure the unique_ptr still discards the archive.
  if (zip_close(archive.get()) != 0) return std::unexpected(std::string(zip_strerror(archive.get())));
  archive.release();

  zip_stat_t info;
  zip_stat_init(&info);
  // The finished bytes come from the kept source. Stat gives the size, and the whole buffer is
  // read in one call, accepted only if exactly that many bytes came back.
  if (zip_source_stat(memory.get(), &info) != 0 || zip_source_open(memory.get()) != 0) {
    return std::unexpected(std::string(zip_error_strerror(zip_source_error(memory.get()))));
  }
  std::string bytes(static_cast<std::size_t>(info.size), '\0');
  const zip_int64_t got = zip_source_read(memory.get(), bytes.data(), info.size);
  zip_source_close(memory.get());
  if (got < 0 || static_cast<zip_uint64_t>(got) != info.size) {
    return std::unexpected(std::string("could not read the finished archive back"));
  }
  return bytes;
}

}  // namespace quillo::docx
