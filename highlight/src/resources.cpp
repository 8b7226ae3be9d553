/*
 * Loads the highlighter's catalog from data linked into the binary and serves lookups from it.
 * load_index checks the blob header, streams the index through IndexReader's callbacks into
 * grammar, syntax and theme entries, links each syntax to a grammar scope and picks the two code
 * themes. add_user_grammars then appends grammars read from user folders. HighlightResources::get
 * builds all this once per process. Grammar JSON, parsed themes and compiled grammars are made on
 * first request under std::call_once, by inflating zlib chunks whose offsets count from the chunk
 * area that follows the index. Damaged built-in data aborts the process through build_fault.
 */
#include "resources.hpp"

#include "pattern_facts_table.hpp"
#include "user_grammars.hpp"

#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
// Linker-provided bounds of the embedded blob and of the pattern-facts table; each span's length
// is end minus begin.
extern const unsigned char quillo_highlight_blob_begin[];
extern const unsigned char quillo_highlight_blob_end[];
extern const unsigned char quillo_highlight_pattern_facts_begin[];
extern const unsigned char quillo_highlight_pattern_facts_end[];
}

namespace quillo::highlight {
namespace {

// Our own theme for light pages; dark pages take GitHub's dark theme from tm-themes.
constexpr std::string_view kCodeThemeName = "InspiredGitHub";
constexpr std::string_view kDarkCodeThemeName = "github-dark-default";
constexpr std::string_view kPlainTextScope = "text.plain";
// 32 << 20 is 33,554,432 bytes (32 MiB), the trim threshold handed to mallopt in the constructor.
constexpr int kHeapTrimThreshold = 32 << 20;

// Ends the process on a broken build invariant, so no caller ever goes on with a half-loaded
// catalog or a missing theme.
[[noreturn]] void build_fault(const char* message) {
  std::fprintf(stderr, "quillo-highlight: %s\n", message);
  std::abort();
}

// Little-endian: the bytes 01 00 00 00 read as 1, and 00 01 00 00 read as 256. The caller must
// keep at + 4 within the span.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Only A–Z fold to lowercase; every other byte, including UTF-8 sequences, must match exactly.
// Ranges of different lengths never compare equal, so "rs" does not match "rust".
bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Reads the index (written by cmake/pack-grammars.mjs in the binary grammar form) straight
// into the entries, as the reader reports each value: a document of hundreds of small
// objects costs more to build and free than to read.
//   {"syntaxes": [{"name", "grammar", "extensions": [...], "file_types": [...]}],
//    "grammars": [{"name", "scope", "embedded": [...], "inject_to": [...], "includes": [...],
//                  "never_empty", "binary", "offset", "size", "raw_size"}],
//    "themes": [{"name", "offset", "size", "raw_size"}]}
class IndexReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // A theme as the index describes it; load_index copies each one into a Data::ThemeEntry.
  struct ThemeEntry {
    std::string name;
    BlobChunk chunk;
  };
  // A syntax together with the grammar name it refers to; load_index later turns that name into a
  // scope.
  struct SyntaxEntry {
    std::unique_ptr<Syntax> syntax;
    std::string grammar;
  };

  // Filled in document order. load_index moves the owned objects out of these vectors.
  std::vector<std::unique_ptr<HighlightResources::Data::GrammarEntry>> grammars;
  std::vector<SyntaxEntry> syntaxes;
  std::vector<ThemeEntry> themes;

  // Every object deepens the count, but only an object at entry depth starts a new entry, in the
  // section last named by a depth-1 key. Objects nested inside an entry are counted and ignored. A
  // pointer taken here stays valid because nothing is appended to its vector until the next entry
  // opens.
  bool start_object(std::size_t) override {
    if (++depth_ != kEntryDepth) return true;
    switch (section_) {
      case Section::kGrammars:
        grammar_ = grammars.emplace_back(std::make_unique<HighlightResources::Data::GrammarEntry>()).get();
        break;
      case Section::kSyntaxes:
        syntax_ = &syntaxes.emplace_back(SyntaxEntry{std::make_unique<Syntax>(), {}});
        break;
      case Section::kThemes:
        theme_ = &themes.emplace_back();
        break;
      case Section::kOther:
        break;
    }
    return true;
  }
  bool end_object() override {
    // The post-decrement compares the depth before leaving, so closing an entry's own brace clears
    // the current entry and later values belong to none.
    if (depth_-- == kEntryDepth) {
      grammar_ = nullptr;
      syntax_ = nullptr;
      theme_ = nullptr;
    }
    return true;
  }
  bool start_array(std::size_t) override {
    // Arrays count toward depth too, which is why entries sit at depth 3 and the items of their
    // lists at depth 4.
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    // Keys at depth 1 choose the section, and unknown sections map to kOther, whose entries create
    // nothing. Keys at entry depth name the field for the value that follows; keys of deeper
    // objects leave field_ as it was.
    if (depth_ == 1) {
      section_ = name == "grammars"   ? Section::kGrammars
                 : name == "syntaxes" ? Section::kSyntaxes
                 : name == "themes"   ? Section::kThemes
                                      : Section::kOther;
    }
    if (depth_ == kEntryDepth) field_ = name;
    return true;
  }
  bool string(string_t& value) override {
    // Strings at entry depth fill scalar fields, and strings one level deeper are items of a list
    // field such as extensions. Values for fields that are not recognised are dropped.
    if (depth_ == kEntryDepth) {
      if (std::string* target = text_field()) *target = std::move(value);
    } else if (depth_ == kEntryDepth + 1) {
      if (std::vector<std::string>* target = list_field()) target->push_back(std::move(value));
    }
    return true;
  }
  bool number_unsigned(number_unsigned_t value) override {
    // A grammar is checked before a theme, but at most one of the two is open at a time, because
    // both are cleared at each entry's end. The values are stored unchecked here; inflate_chunk
    // checks them against the chunk area.
    BlobChunk* chunk = grammar_ ? &grammar_->chunk : theme_ ? &theme_->chunk : nullptr;
    if (!chunk || depth_ != kEntryDepth) return true;
    if (field_ == "offset") chunk->offset = value;
    if (field_ == "size") chunk->size = value;
    if (field_ == "raw_size") chunk->raw_size = value;
    return true;
  }
  bool boolean(bool value) override {
    // Only these two boolean fields are read, and only on grammar entries.
    if (grammar_ && depth_ == kEntryDepth && field_ == "never_empty") grammar_->facts.never_empty = value;
    if (grammar_ && depth_ == kEntryDepth && field_ == "binary") grammar_->binary = value;
    return true;
  }
  bool null() override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  static constexpr int kEntryDepth = 3;  // the document, a section's list, an entry
  enum class Section { kOther, kSyntaxes, kGrammars, kThemes };

  // "name" goes to whichever kind of entry is open, so the order of these tests never picks
  // between two live targets.
  std::string* text_field() {
    if (grammar_ && field_ == "name") return &grammar_->name;
    if (grammar_ && field_ == "scope") return &grammar_->scope;
    if (syntax_ && field_ == "name") return &syntax_->syntax->name;
    if (syntax_ && field_ == "grammar") return &syntax_->grammar;
    if (theme_ && field_ == "name") return &theme_->name;
    return nullptr;
  }
  std::vector<std::string>* list_field() {
    if (grammar_ && field_ == "embedded") return &grammar_->embedded;
    if (grammar_ && field_ == "inject_to") return &grammar_->inject_to;
    if (grammar_ && field_ == "includes") return &grammar_->facts.included_scopes;
    if (syntax_ && field_ == "extensions") return &syntax_->syntax->extensions;
    if (syntax_ && field_ == "file_types") return &syntax_->syntax->file_types;
    return nullptr;
  }

  int depth_ = 0;
  Section section_ = Section::kOther;
  std::string field_;
  // The entry being read, from its opening brace to its closing one; values elsewhere
  // belong to none.
  HighlightResources::Data::GrammarEntry* grammar_ = nullptr;
  SyntaxEntry* syntax_ = nullptr;
  ThemeEntry* theme_ = nullptr;
};

// Blob layout: four tag bytes, a little-endian u32 index length, the index, then the chunk area.
// For example, an index_size of 1000 puts the index at bytes 8 to 1007 and the chunk area from
// byte 1008.
void load_index(HighlightResources::Data& data) {
  std::span<const std::uint8_t> blob = embedded_blob();
  constexpr std::size_t kHeaderSize = 8;
  if (blob.size() < kHeaderSize || std::memcmp(blob.data(), "QHL3", 4) != 0) {
    build_fault("the embedded highlighter data is damaged");
  }
  std::uint32_t index_size = read_u32(blob, 4);
  // Rejects an index that would run past the blob. An empty chunk area is accepted.
  if (kHeaderSize + std::size_t{index_size} > blob.size()) build_fault("the embedded highlighter data is damaged");
  data.chunks = blob.subspan(kHeaderSize + index_size);
  const std::string_view index_bytes(reinterpret_cast<const char*>(blob.data() + kHeaderSize), index_size);
  IndexReader index;
  if (!detail::read_binary_events(index_bytes, index)) build_fault("the embedded highlighter data is damaged");

  // A later grammar with the same scope or name overwrites the earlier one in the maps. Every
  // grammar stays owned in data.grammars.
  for (auto& entry : index.grammars) {
    data.grammar_by_scope[entry->scope] = entry.get();
    data.grammar_by_name[entry->name] = entry.get();
    data.grammars.push_back(std::move(entry));
  }
  for (auto& [syntax, grammar_name] : index.syntaxes) {
    syntax->catalog = &data;
    auto grammar = data.grammar_by_name.find(grammar_name);
    // A syntax naming an unknown grammar gets the plain-text scope instead of failing the load.
    syntax->scope = grammar == data.grammar_by_name.end() ? std::string(kPlainTextScope) : grammar->second->scope;
    // If several syntaxes are named exactly "Plain Text", the last one wins.
    if (syntax->name == "Plain Text") data.plain_text = syntax.get();
    data.syntaxes.push_back(std::move(syntax));
  }
  for (const auto& [name, chunk] : index.themes) {
    auto entry = std::make_unique<HighlightResources::Data::ThemeEntry>();
    entry->name = name;
    entry->chunk = chunk;
    data.themes.push_back(std::move(entry));
  }
  // Keeps themes in name order, so front() is the alphabetically first theme, and find_theme scans
  // them in that order.
  std::ranges::sort(data.themes, {}, [](const auto& t) { return t->name; });
  if (!data.plain_text) build_fault("the highlighter ships at least a plain-text syntax, and this build has none");
  if (data.themes.empty()) build_fault("the highlighter ships at least one theme, and this build has none");
  // Fallbacks: the light code theme defaults to the first theme, and the dark one defaults to
  // whatever the light choice turned out to be.
  data.code_theme = data.themes.front().get();
  for (const auto& theme : data.themes) {
    if (theme->name == kCodeThemeName) data.code_theme = theme.get();
  }
  data.dark_code_theme = data.code_theme;
  for (const auto& theme : data.themes) {
    if (theme->name == kDarkCodeThemeName) data.dark_code_theme = theme.get();
  }
}

// Adds the user's grammars after the built-in ones: lookups search from the last syntax
// back, so a user grammar wins over a built-in one that claims the same name, and its
// scope replaces a built-in grammar of the same scope. A file that cannot be used is
// reported on standard error and left out.
void add_user_grammars(HighlightResources::Data& data) {
  // The reason is printed verbatim through %s, never used as a format string.
  const auto skipped = [](const std::string& reason) {
    std::fprintf(stderr, "quillo-highlight: skipped user grammar %s\n", reason.c_str());
  };
  for (const auto& folder : detail::user_grammar_folders()) {
    for (detail::UserGrammar& grammar : detail::read_user_grammars(folder, skipped)) {
      auto entry = std::make_unique<HighlightResources::Data::GrammarEntry>();
      entry->name = grammar.name;
      entry->scope = grammar.scope;
      // Facts are derived from the parsed JSON up front, whereas built-in grammars take theirs
      // from the index.
      entry->facts = detail::facts_of(grammar.raw);
      // Only string items of an injectTo array are kept; a missing key or a non-array value leaves
      // inject_to empty.
      if (auto inject = grammar.raw.find("injectTo"); inject != grammar.raw.end() && inject->is_array()) {
        for (const auto& target : *inject) {
          if (target.is_string()) entry->inject_to.push_back(target.get<std::string>());
        }
      }
      // Setting raw now makes raw_grammar's once-callback return at once for this entry, so its
      // empty chunk is never inflated.
      entry->raw = std::make_unique<detail::Json>(std::move(grammar.raw));
      // Registered before the move into data.grammars; the pointer stays valid because the entry
      // lives on the heap. User entries have no embedded list, so embedded_scopes returns nothing
      // for them.
      data.grammar_by_scope[entry->scope] = entry.get();
      data.grammar_by_name[entry->name] = entry.get();

      auto syntax = std::make_unique<Syntax>();
      syntax->name = std::move(grammar.display_name);
      syntax->extensions = std::move(grammar.extensions);
      syntax->file_types = std::move(grammar.file_types);
      syntax->scope = entry->scope;
      syntax->catalog = &data;
      data.grammars.push_back(std::move(entry));
      data.syntaxes.push_back(std::move(syntax));
    }
  }
}

}  // namespace

std::span<const std::uint8_t> embedded_blob() {
  return {quillo_highlight_blob_begin, static_cast<std::size_t>(quillo_highlight_blob_end - quillo_highlight_blob_begin)};
}

// Built on the first call; C++ makes concurrent first calls wait for that single construction.
const detail::PatternFactsTable& detail::built_in_pattern_facts() {
  static const PatternFactsTable table(std::span<const std::uint8_t>(
      quillo_highlight_pattern_facts_begin,
      static_cast<std::size_t>(quillo_highlight_pattern_facts_end - quillo_highlight_pattern_facts_begin)));
  return table;
}

std::optional<std::string> inflate_chunk(std::span<const std::uint8_t> chunks, const BlobChunk& chunk) {
  // The second test is written as size > total - offset so that it cannot overflow. For example,
  // with a 100-byte area, offset 90 and size 20 is rejected.
  if (chunk.offset > chunks.size() || chunk.size > chunks.size() - chunk.offset) return std::nullopt;
  std::string out(chunk.raw_size, '\0');
  uLongf out_size = static_cast<uLongf>(out.size());
  int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &out_size, chunks.data() + chunk.offset,
                          static_cast<uLong>(chunk.size));
  // The output must come out exactly raw_size bytes: longer data fails inside uncompress, and a
  // shorter result fails the size comparison.
  if (status != Z_OK || out_size != out.size()) return std::nullopt;
  return out;
}

const detail::Grammar& Syntax::grammar() const {
  // Compiled once per syntax, and concurrent callers wait for the first. catalog must already
  // point at Data, which both load paths set.
  std::call_once(compiled_once_, [&] { compiled_ = std::make_unique<detail::Grammar>(*catalog, scope); });
  return *compiled_;
}

const Theme& HighlightResources::Data::ThemeEntry::get(std::span<const std::uint8_t> chunks) const {
  // chunks must be Data's chunk area. A built-in theme that fails to inflate or parse aborts
  // instead of returning.
  std::call_once(parsed_once, [&] {
    auto text = inflate_chunk(chunks, chunk);
    if (!text) build_fault("the embedded highlighter data is damaged");
    auto parsed = Theme::parse(name, *text);
    if (!parsed) build_fault(("the built-in theme " + name + " does not read: " + parsed.error()).c_str());
    theme = std::make_unique<Theme>(std::move(*parsed));
  });
  return *theme;
}

const detail::Json* HighlightResources::Data::raw_grammar(std::string_view scope) const {
  auto it = grammar_by_scope.find(std::string(scope));
  if (it == grammar_by_scope.end()) return nullptr;
  const GrammarEntry& entry = *it->second;
  // An inflate failure, or a parse that yields no object, leaves raw null. The once_flag is spent
  // either way, so every later call returns null without retrying.
  std::call_once(entry.parsed_once, [&] {
    if (entry.raw) return;  // a user grammar, read at load
    auto text = inflate_chunk(chunks, entry.chunk);
    if (!text) return;
    // binary comes from the index and selects the build's packed form over JSON text.
    auto parsed = entry.binary ? detail::read_binary_grammar(*text) : detail::parse_grammar(*text);
    if (parsed.is_object()) entry.raw = std::make_unique<detail::Json>(std::move(parsed));
  });
  return entry.raw.get();
}

std::vector<std::string> HighlightResources::Data::embedded_scopes(std::string_view scope) const {
  std::vector<std::string> out;
  auto it = grammar_by_scope.find(std::string(scope));
  if (it == grammar_by_scope.end()) return out;
  // embedded holds grammar names. Each name is mapped to its grammar's scope, and names with no
  // grammar are dropped silently.
  for (const std::string& name : it->second->embedded) {
    if (auto g = grammar_by_name.find(name); g != grammar_by_name.end()) out.push_back(g->second->scope);
  }
  return out;
}

std::optional<detail::GrammarFacts> HighlightResources::Data::facts(std::string_view scope) const {
  auto it = grammar_by_scope.find(std::string(scope));
  if (it == grammar_by_scope.end()) return std::nullopt;
  // Returns a copy of the facts; an unknown scope gives nullopt rather than default facts.
  return it->second->facts;
}

std::vector<std::string> HighlightResources::Data::inject_to(std::string_view scope) const {
  auto it = grammar_by_scope.find(std::string(scope));
  // An unknown scope yields an empty list, the same as a grammar that injects nowhere.
  return it == grammar_by_scope.end() ? std::vector<std::string>{} : it->second->inject_to;
}

HighlightResources::HighlightResources() : data_(std::make_unique<Data>()) {
  // Oniguruma's set search allocates and frees its per-pattern state on every call. With
  // glibc's default trim threshold (128 KiB) those frees keep handing the top of the heap
  // back to the kernel, only for the next search to ask for it again: two system calls
  // and fresh page faults per search, which made some grammars several times slower. Freed
  // memory is returned to the kernel once more than this lies unused at the top.
  mallopt(M_TRIM_THRESHOLD, kHeapTrimThreshold);
  // Built-ins load first, so user entries overwrite their map slots and sit at the end of
  // syntaxes, where reverse searches meet them first.
  load_index(*data_);
  add_user_grammars(*data_);
}
HighlightResources::~HighlightResources() = default;

const HighlightResources& HighlightResources::get() {
  // A function-local static: the first caller loads, concurrent first callers wait. Never
  // destroyed: freeing every compiled grammar and regex at exit cost a short process (one
  // block from the command line) about as much as compiling them, and the process ends anyway.
  static const HighlightResources* resources = new HighlightResources();
  return *resources;
}

// Three passes, each from the last syntax back: extensions, then display names, then file types. A
// match in an earlier pass wins over any later syntax. For "RS", a syntax listing "rs" as an
// extension beats one named "Rs".
const Syntax* HighlightResources::find_syntax_by_token(std::string_view token) const {
  const auto& syntaxes = data_->syntaxes;
  auto last_holding = [&](auto&& list_of) -> const Syntax* {
    for (auto it = syntaxes.rbegin(); it != syntaxes.rend(); ++it) {
      for (const std::string& entry : list_of(**it)) {
        if (ascii_iequal(entry, token)) return it->get();
      }
    }
    return nullptr;
  };
  if (const Syntax* named = last_holding([](const Syntax& s) -> const auto& { return s.extensions; })) return named;
  for (auto it = syntaxes.rbegin(); it != syntaxes.rend(); ++it) {
    if (ascii_iequal((*it)->name, token)) return it->get();
  }
  return last_holding([](const Syntax& s) -> const auto& { return s.file_types; });
}

// Never null: load_index aborts when no plain-text syntax exists.
const Syntax& HighlightResources::plain_text() const { return *data_->plain_text; }

const Theme* HighlightResources::find_theme(std::string_view name) const {
  for (const auto& theme : data_->themes) {
    // Exact, case-sensitive name match. The theme is inflated and parsed on its first lookup.
    if (theme->name == name) return &theme->get(data_->chunks);
  }
  return nullptr;
}

const Theme& HighlightResources::code_theme(CodeColors colors) const {
  // Any value other than Dark selects the light code theme.
  return (colors == CodeColors::Dark ? data_->dark_code_theme : data_->code_theme)->get(data_->chunks);
}

std::vector<std::string> HighlightResources::syntax_names() const {
  std::vector<std::string> names;
  for (const auto& syntax : data_->syntaxes) names.push_back(syntax->name);
  return names;
}

}  // namespace quillo::highlight
