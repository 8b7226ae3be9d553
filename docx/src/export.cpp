/*
 * Turns Markdown into the bytes of a .docx package and, for files, reads the input and writes the
 * result. markdown_to_docx rejects text that is not UTF-8, converts it, and zips the parts with a
 * creation time that SOURCE_DATE_EPOCH can fix. export_file adds a size-limited read before that
 * and an atomic write after. In both, warnings reach the caller only when the archive was built.
 */
#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "converter.hpp"
#include "files.hpp"
#include "package.hpp"
#include "quillo/docx/docx.hpp"
#include "quillo/text/utf8.hpp"

namespace quillo::docx {
namespace {

// The creation time for the document properties: SOURCE_DATE_EPOCH when it is set, so
// reproducible builds of documents give the same bytes, otherwise now.
std::string creation_time() {
  // Used unless the variable holds a whole, non-negative decimal number.
  std::time_t when = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    // `end != epoch` rejects an empty value, and `*end == '\0'` rejects trailing text such as
    // "12abc"; either way the current time stays.
    if (end != epoch && *end == '\0' && seconds >= 0) when = static_cast<std::time_t>(seconds);
  }
  std::tm parts{};
  // UTC, which matches the "Z" suffix in the format.
  gmtime_r(&when, &parts);
  char text[32];
  // The result is always 20 characters, so the 32-byte buffer leaves room for the terminator.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace

std::expected<std::string, ExportError> markdown_to_docx(std::string_view text, const std::filesystem::path& base_folder,
                                                         const ExportOptions& options, ExportReport* report) {
  if (auto bad = text::first_invalid_utf8(text)) {
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(*bad), '\n');
    return std::unexpected(ExportError{ExportError::Kind::NotUtf8, "not valid UTF-8 (line " + std::to_string(line) +
                                                                       ", byte " + std::to_string(*bad + 1) + ")"});
  }
  // ConvertOptions is built by position: the diagrams flag first, then the folder that relative
  // image paths start from.
  ConvertedDocument document = convert_markdown(text, ConvertOptions{options.diagrams, base_folder});
  auto bytes = zip_package(document, creation_time());
  if (!bytes) return std::unexpected(ExportError{ExportError::Kind::Archive, "could not build the archive: " + bytes.error()});
  // The report is optional, and warnings move out only once the archive exists, since `document`
  // is not used again.
  if (report != nullptr) report->warnings = std::move(document.warnings);
  return std::move(*bytes);
}

std::expected<ExportReport, ExportError> export_file(const std::filesystem::path& input,
                                                     const std::filesystem::path& output, const ExportOptions& options) {
  auto text = read_regular_file(input, kMaxInputBytes);
  if (!text) return std::unexpected(ExportError{ExportError::Kind::Read, "could not read " + input.string() + ": " + text.error()});
  ExportReport report;
  // Relative image paths resolve from the Markdown file's folder; for a bare file name this folder
  // is empty.
  auto bytes = markdown_to_docx(*text, input.parent_path(), options, &report);
  if (!bytes && bytes.error().kind == ExportError::Kind::NotUtf8) {
    // The message from markdown_to_docx begins "not valid UTF-8", so prefixing the path and "is"
    // gives one sentence naming the file.
    return std::unexpected(ExportError{ExportError::Kind::NotUtf8, input.string() + " is " + bytes.error().message});
  }
  if (!bytes) return std::unexpected(bytes.error());
  // The input's memory is released before the write, so during it only the archive is held.
  text->clear();
  text->shrink_to_fit();
  if (auto written = write_file_atomically(output, *bytes); !written) {
    return std::unexpected(ExportError{ExportError::Kind::Write, "could not write " + output.string() + ": " + written.error()});
  }
  return report;
}

}  // namespace quillo::docx
