/*
 * Reads user grammar files from the configured folders, checks each one, and turns it into a
 * `UserGrammar`. `user_grammar_folders` works out where to look. `read_user_grammars` lists one
 * folder, sorts what it finds and caps the count. For each file it calls `read_user_grammar`,
 * which reads with a size bound, checks the JSON, then takes the scope, names and file types from
 * the parsed grammar. No failure stops the loading: each one becomes a "PATH: REASON" message sent
 * to the caller's `skipped` callback.
 */
#include "user_grammars.hpp"

#include "quillo/json/parse.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace quillo::highlight::detail {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".tmLanguage.json";

// An unset variable and a variable set to the empty string give the same empty result, so callers
// test only `empty()`.
std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Reads at most `limit` + 1 bytes, so an oversized or endless file costs no more than that.
std::expected<std::string, std::string> read_bounded(const fs::path& file, std::size_t limit) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return std::unexpected("not a regular file");
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("cannot be opened");
  // The buffer is one byte larger than the limit, so a file of exactly `limit` bytes passes and
  // any longer file shows up as `gcount() == limit + 1`. With the 2 << 20 limit, the message says
  // "2 MiB".
  std::string text(limit + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > limit) return std::unexpected("larger than " + std::to_string(limit >> 20) + " MiB");
  return text;
}

std::vector<std::string> string_list(const Json& raw, const char* key) {
  std::vector<std::string> out;
  const auto it = raw.find(key);
  if (it == raw.end() || !it->is_array()) return out;
  for (const Json& item : *it) {
    if (!item.is_string()) continue;
    std::string text = item.get<std::string>();
    // Only one leading dot is removed. For example ".py" becomes "py", and "." becomes empty, so
    // it is dropped. Entries that are not strings are skipped without a report.
    if (!text.empty() && text.front() == '.') text.erase(0, 1);
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

}  // namespace

std::vector<fs::path> user_grammar_folders() {
  std::vector<fs::path> folders;
  // `XDG_CONFIG_HOME` counts only when it is an absolute path. Otherwise the code falls back to
  // `$HOME/.config`. When both are unusable, no per-user folder is added.
  if (const std::string config = env_text("XDG_CONFIG_HOME"); !config.empty() && fs::path(config).is_absolute()) {
    folders.push_back(fs::path(config) / "quillo" / "grammars");
  } else if (const std::string home = env_text("HOME"); !home.empty()) {
    folders.push_back(fs::path(home) / ".config" / "quillo" / "grammars");
  }
  // `QUILLO_GRAMMARS` is taken as given, relative or not, and is always appended after the
  // per-user folder.
  if (const std::string named = env_text("QUILLO_GRAMMARS"); !named.empty()) folders.emplace_back(named);
  return folders;
}

std::expected<UserGrammar, std::string> read_user_grammar(const fs::path& file) {
  auto text = read_bounded(file, kMaxUserGrammarBytes);
  if (!text) return std::unexpected(text.error());
  // The checked read refuses malformed and overly deep text with its line and column;
  // the grammar reader then keeps the order of the injections.
  if (auto checked = json::parse(*text); !checked) return std::unexpected(checked.error());
  UserGrammar grammar;
  grammar.raw = parse_grammar(*text);
  if (!grammar.raw.is_object()) return std::unexpected("not a JSON object");
  const auto scope = grammar.raw.find("scopeName");
  if (scope == grammar.raw.end() || !scope->is_string() || scope->get_ref<const std::string&>().empty()) {
    return std::unexpected("no `scopeName`");
  }
  const auto patterns = grammar.raw.find("patterns");
  if (patterns == grammar.raw.end() || !patterns->is_array()) return std::unexpected("no `patterns` list");
  grammar.scope = scope->get<std::string>();
  const std::string file_name = file.filename().string();
  // The name is the file name minus the suffix's length. For example "rust.tmLanguage.json"
  // becomes "rust". `std::min` keeps `substr` in range for a name shorter than the suffix.
  grammar.name = file_name.substr(0, file_name.size() - std::min(file_name.size(), kSuffix.size()));
  const auto display = grammar.raw.find("name");
  grammar.display_name = display != grammar.raw.end() && display->is_string() ? display->get<std::string>() : grammar.name;
  // The file-derived name always comes first in `extensions`, and the aliases follow in file
  // order.
  grammar.extensions.push_back(grammar.name);
  for (std::string& alias : string_list(grammar.raw, "aliases")) grammar.extensions.push_back(std::move(alias));
  grammar.file_types = string_list(grammar.raw, "fileTypes");
  return grammar;
}

std::vector<UserGrammar> read_user_grammars(const fs::path& folder,
                                            const std::function<void(const std::string&)>& skipped) {
  std::vector<UserGrammar> grammars;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return grammars;
  std::vector<fs::path> files;
  // The loop stops at the first iteration error. Files already listed are still read, and the
  // error is reported once below.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // A file named exactly ".tmLanguage.json" is left out, because it would give an empty name.
    if (name.size() > kSuffix.size() && name.ends_with(kSuffix)) files.push_back(it->path());
  }
  if (error) skipped(folder.string() + ": " + error.message());
  // Every path shares the same folder, so sorting the paths sorts by file name. This makes the cap
  // below keep the same files on every run.
  std::ranges::sort(files);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Only the first 64 sorted files are tried. Reaching the 65th gives one report for the folder
    // and stops, so later files get no message of their own.
    if (i == kMaxUserGrammarsPerFolder) {
      skipped(folder.string() + ": only the first " + std::to_string(kMaxUserGrammarsPerFolder) + " grammars are read");
      break;
    }
    auto grammar = read_user_grammar(files[i]);
    if (grammar) grammars.push_back(std::move(*grammar));
    else skipped(files[i].string() + ": " + grammar.error());
  }
  return grammars;
}

}  // namespace quillo::highlight::detail
