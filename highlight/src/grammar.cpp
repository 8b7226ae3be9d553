/*
 * Turns TextMate-style grammar JSON into a table of numbered rules and builds the regex scanners
 * that a tokenizer runs for each rule. Grammar text is parsed with the `injections` object
 * rewritten as ordered pairs, or read from a tagged binary form. A Compiler resolves `include`s
 * across the grammars a catalog offers: each JSON rule node, and each grammar's `$self`, becomes
 * one id. A whole grammar that is known never to come out empty can be left as a placeholder until
 * a scan reaches it. The Grammar constructor computes which scopes may be used, compiles the root,
 * then the injections. Scanning later gathers each rule's regex sources once and builds scanners
 * lazily under `compile_lock_`, publishing them through atomics.
 */
#include "grammar.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace quillo::highlight::detail {

// A grammar as it is used from one top-level language: its raw JSON and the grammar
// whose rules `$base` names (the top-level one, or itself when it is the top level).
struct Grammar::Instance {
  // The grammar's JSON as the catalog's `raw_grammar` returns it; the instance does not copy it.
  const Json* raw = nullptr;
  std::string scope;
  // Set once, in `instance_for`: an instance first reached from another grammar's repository takes
  // that grammar's base, otherwise it is its own base.
  const Instance* base = nullptr;
  // The grammar's top-level repository, kept alive by the Grammar's `repositories_`.
  const Repository* repository = nullptr;
};

// The repository visible at one place of a grammar: a `repository` object and the one
// around it. Names resolve innermost first, then `$self` and `$base` at the top.
struct Grammar::Repository {
  // Null when the grammar or rule has no `repository` object; `lookup` then goes straight to
  // `outer`.
  const Json* local = nullptr;
  const Repository* outer = nullptr;
  // Used only for `$self` and `$base`, which `lookup` answers before searching any names.
  const Instance* instance = nullptr;
};

namespace {

// What a rule id is made from: a raw rule object, or the `$self` rule of an instance.
struct RuleSource {
  const Json* node = nullptr;
  const void* self_of = nullptr;
  // Identifies the source as a key, by the JSON node when there is one, else by the instance.
  const void* key() const { return node ? static_cast<const void*>(node) : self_of; }
};

// Yields a value only for a string member; a number or object under `key` counts as absent.
std::optional<std::string> string_member(const Json& node, const char* key) {
  auto it = node.find(key);
  if (it == node.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An empty `match` or `while` is treated like a missing one, so `"match": ""` falls through to the
// begin or include-only handling.
bool truthy_string(const Json& node, const char* key) {
  auto it = node.find(key);
  return it != node.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

const Json* object_member(const Json& node, const char* key) {
  auto it = node.find(key);
  return it != node.end() && it->is_object() ? &*it : nullptr;
}

struct IncludeReference {
  enum class Kind { kBase, kSelf, kRelative, kTopLevel, kTopLevelRepository } kind;
  std::string scope;
  std::string rule;
};

// Examples: `#expr` gives a relative rule `expr`; `source.js` names a whole grammar;
// `source.js#expr` gives scope `source.js` with rule `expr`. A lone `#` gives a relative rule with
// an empty name.
IncludeReference parse_include(const std::string& include) {
  if (include == "$base") return {IncludeReference::Kind::kBase, {}, {}};
  if (include == "$self") return {IncludeReference::Kind::kSelf, {}, {}};
  if (!include.empty() && include[0] == '#') return {IncludeReference::Kind::kRelative, {}, include.substr(1)};
  auto hash = include.find('#');
  if (hash == std::string::npos) return {IncludeReference::Kind::kTopLevel, include, {}};
  return {IncludeReference::Kind::kTopLevelRepository, include.substr(0, hash), include.substr(hash + 1)};
}

bool is_capture_key(std::string_view key) {
  return key == "captures" || key == "beginCaptures" || key == "endCaptures" || key == "whileCaptures";
}

// Every scope a grammar includes, outside capture rules (as the reference's dependency
// walk does: grammars only included from captures are not loaded on their account).
void collect_included_scopes(const Json& node, std::vector<std::string>& out, int depth) {
  // Bounds the recursion on deeply nested JSON; anything nested deeper is not searched.
  if (depth > 200) return;
  if (node.is_array()) {
    for (const Json& item : node) collect_included_scopes(item, out, depth + 1);
    return;
  }
  if (!node.is_object()) return;
  for (auto it = node.begin(); it != node.end(); ++it) {
    if (is_capture_key(it.key())) continue;
    if (it.key() == "include" && it->is_string()) {
      IncludeReference ref = parse_include(it->get<std::string>());
      // Only the two top-level kinds carry a scope. A scope included several times is pushed each
      // time.
      if (!ref.scope.empty()) out.push_back(ref.scope);
      continue;
    }
    collect_included_scopes(*it, out, depth + 1);
  }
}

}  // namespace

namespace {

// Notes the keys of the top-level `injections` object in the order of the text, which a
// parsed object forgets. Reading through events keeps this linear in the size of the text.
class InjectionKeyOrder final : public nlohmann::json_sax<Json> {
 public:
  std::vector<std::string> keys;

  bool start_object(std::size_t) override { return enter(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_object() override { return leave(); }
  bool end_array() override { return leave(); }
  bool key(string_t& name) override {
    // Every top-level key sets the flag afresh, so keys under a later object at depth 2 are not
    // taken as injection selectors.
    if (depth_ == 1) in_injections_ = name == "injections";
    else if (depth_ == 2 && in_injections_) keys.push_back(name);
    return true;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  // Stops the event pass; the keys noted so far stay in `keys`.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool enter() {
    ++depth_;
    return true;
  }
  bool leave() {
    // Closing the value of a top-level key brings the depth back to 1, which ends the `injections`
    // object.
    if (--depth_ == 1) in_injections_ = false;
    return true;
  }
  int depth_ = 0;
  bool in_injections_ = false;
};

}  // namespace

// Example: `{"injections": {"L:a": {...}, "R:b": {...}}}` becomes `[["L:a", {...}], ["R:b",
// {...}]]`. A repeated selector keeps the position of its first occurrence. Invalid JSON comes
// back as a discarded value, since parsing does not throw; input that is not an object, or has no
// `injections` object, is returned as parsed.
Json parse_grammar(std::string_view text) {
  Json raw = Json::parse(text, nullptr, false);
  if (!raw.is_object()) return raw;
  auto injections = raw.find("injections");
  if (injections == raw.end() || !injections->is_object()) return raw;
  InjectionKeyOrder order;
  // A second, event-based pass over the same text, because the parsed object holds its keys in its
  // own order rather than the text's.
  Json::sax_parse(text, &order);
  Json pairs = Json::array();
  for (const std::string& selector : order.keys) {
    auto rule = injections->find(selector);
    if (rule == injections->end()) continue;  // a repeated key: its last value is listed once
    pairs.push_back(Json::array({selector, std::move(*rule)}));
    // Erased once listed, so a later duplicate of the same key finds nothing and is skipped.
    injections->erase(rule);
  }
  *injections = std::move(pairs);
  return raw;
}

namespace {

// Reads the tagged values the packer writes; any byte out of place makes the whole a
// discarded value. Nesting is bounded, as the packed grammars nest a few dozen levels.
class BinaryGrammarReader {
 public:
  explicit BinaryGrammarReader(std::string_view bytes) : bytes_(bytes) {}

  Json read() {
    Json value = read_value(0);
    // Trailing bytes after the outermost value fail the whole read just as malformed bytes do.
    if (failed_ || pos_ != bytes_.size()) return Json(Json::value_t::discarded);
    return value;
  }

 private:
  static constexpr int kMaxDepth = 256;

  // The null it returns is never used, because the callers check `failed_` and `read` discards the
  // result.
  Json fail() {
    failed_ = true;
    return {};
  }

  // Little-endian base-128: seven bits per byte, low bits first, and a clear top bit ends the
  // number. Example: bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300. Running out of input, or a tenth
  // byte that still has its top bit set, fails the read.
  std::uint64_t varint() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (pos_ >= bytes_.size()) break;
      const auto byte = static_cast<unsigned char>(bytes_[pos_++]);
      value |= std::uint64_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80) == 0) return value;
    }
    failed_ = true;
    return 0;
  }

  std::string_view text() {
    const std::uint64_t length = varint();
    // The length is checked against the bytes left, so a forged length cannot read past the end.
    if (failed_ || length > bytes_.size() - pos_) {
      failed_ = true;
      return {};
    }
    std::string_view out = bytes_.substr(pos_, length);
    pos_ += length;
    return out;
  }

  // Tags: 0 null, 1 false, 2 true, 3 unsigned varint, 4 negated varint, 5 eight-byte double, 6
  // string, 7 array, 8 object whose keys are strings without tags.
  Json read_value(int depth) {
    if (depth > kMaxDepth || pos_ >= bytes_.size()) return fail();
    switch (bytes_[pos_++]) {
      case 0: return nullptr;
      case 1: return false;
      case 2: return true;
      case 3: return varint();
      case 4: {
        const std::uint64_t magnitude = varint();
        // A magnitude of at most 2^62 negates to a value that `std::int64_t` can hold.
        if (magnitude > std::uint64_t{1} << 62) return fail();
        return -static_cast<std::int64_t>(magnitude);
      }
      case 5: {
        if (bytes_.size() - pos_ < 8) return fail();
        std::uint64_t bits = 0;
        // Reads the eight bytes from the last to the first, so the first byte lands lowest: the
        // double is stored little-endian.
        for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(bytes_[pos_ + i]);
        pos_ += 8;
        return std::bit_cast<double>(bits);
      }
      case 6: return std::string(text());
      case 7: {
        const std::uint64_t count = varint();
        // Every value takes at least one byte.
        if (failed_ || count > bytes_.size() - pos_) return fail();
        Json array = Json::array();
        auto& items = array.get_ref<Json::array_t&>();
        // Safe to reserve because the count was already bounded by the bytes left.
        items.reserve(count);
        // Stops at the first failure, so a corrupt element does not drive a loop that may be long.
        for (std::uint64_t i = 0; i < count && !failed_; ++i) items.push_back(read_value(depth + 1));
        return array;
      }
      case 8: {
        const std::uint64_t count = varint();
        if (failed_ || count > bytes_.size() - pos_) return fail();
        Json object = Json::object();
        auto& members = object.get_ref<Json::object_t&>();
        for (std::uint64_t i = 0; i < count && !failed_; ++i) {
          std::string key(text());
          // Keys come in ascending order, so each goes in at the end without a search.
          members.emplace_hint(members.end(), std::move(key), read_value(depth + 1));
        }
        return object;
      }
      default:
        return fail();
    }
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};


// The same bytes told as reader events, for documents read straight into other structures.
class BinaryEventReader {
 public:
  BinaryEventReader(std::string_view bytes, nlohmann::json_sax<Json>& events) : bytes_(bytes), events_(events) {}

  // Succeeds only if every event handler accepted its event and the value used every byte.
  bool read() { return value(0) && pos_ == bytes_.size(); }

 private:
  static constexpr int kMaxDepth = 256;

  // Same encoding and limits as the tree reader's varint; false means the input was truncated or
  // the number ran too long.
  bool varint(std::uint64_t& out) {
    out = 0;
    for (int shift = 0; shift < 64 && pos_ < bytes_.size(); shift += 7) {
      const auto byte = static_cast<unsigned char>(bytes_[pos_++]);
      out |= std::uint64_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }

  bool text(std::string& out) {
    std::uint64_t length = 0;
    if (!varint(length) || length > bytes_.size() - pos_) return false;
    out.assign(bytes_.substr(pos_, length));
    pos_ += length;
    return true;
  }

  bool value(int depth) {
    // The same depth bound as the tree reader's, so both accept the same inputs.
    if (depth > kMaxDepth || pos_ >= bytes_.size()) return false;
    std::uint64_t number = 0;
    std::string string;
    switch (bytes_[pos_++]) {
      case 0: return events_.null();
      case 1: return events_.boolean(false);
      case 2: return events_.boolean(true);
      case 3: return varint(number) && events_.number_unsigned(number);
      case 4:
        // The same range check as the tree reader's: the magnitude must be at most 2^62 before it
        // is negated.
        return varint(number) && number <= std::uint64_t{1} << 62 &&
               events_.number_integer(-static_cast<std::int64_t>(number));
      case 5: {
        if (bytes_.size() - pos_ < 8) return false;
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(bytes_[pos_ + i]);
        pos_ += 8;
        return events_.number_float(std::bit_cast<double>(bits), {});
      }
      case 6: return text(string) && events_.string(string);
      case 7: {
        // Checks the count against the bytes left before it is handed to `start_array`, since each
        // element takes at least one byte.
        if (!varint(number) || number > bytes_.size() - pos_ || !events_.start_array(number)) return false;
        for (std::uint64_t i = 0; i < number; ++i) {
          if (!value(depth + 1)) return false;
        }
        return events_.end_array();
      }
      case 8: {
        if (!varint(number) || number > bytes_.size() - pos_ || !events_.start_object(number)) return false;
        for (std::uint64_t i = 0; i < number; ++i) {
          // `string` is reused for every key; a handler that returns false ends the read at once.
          if (!text(string) || !events_.key(string) || !value(depth + 1)) return false;
        }
        return events_.end_object();
      }
      default:
        return false;
    }
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
  nlohmann::json_sax<Json>& events_;
};

}  // namespace

// By the time this returns false, `events` may already have received part of the document.
bool read_binary_events(std::string_view bytes, nlohmann::json_sax<Json>& events) {
  return bytes.starts_with(kBinaryGrammarMagic) &&
         BinaryEventReader(bytes.substr(kBinaryGrammarMagic.size()), events).read();
}

Json read_binary_grammar(std::string_view bytes) {
  if (!bytes.starts_with(kBinaryGrammarMagic)) return Json(Json::value_t::discarded);
  Json raw = BinaryGrammarReader(bytes.substr(kBinaryGrammarMagic.size())).read();
  // The top level must be an object; any other well-formed value is rejected as well.
  if (!raw.is_object()) return Json(Json::value_t::discarded);
  return raw;
}

// `included_scopes` may repeat a scope. `never_empty` is set only by a non-empty `match` string in
// the top-level `patterns`.
GrammarFacts facts_of(const Json& raw) {
  GrammarFacts facts;
  collect_included_scopes(raw, facts.included_scopes, 0);
  // A `match` rule in the grammar's own list always stays; the packer knows more cases.
  if (auto patterns = raw.find("patterns"); patterns != raw.end() && patterns->is_array()) {
    for (const Json& pattern : *patterns) {
      if (pattern.is_object() && truthy_string(pattern, "match")) facts.never_empty = true;
    }
  }
  return facts;
}

std::optional<GrammarFacts> GrammarCatalog::facts(std::string_view scope) const {
  const Json* raw = raw_grammar(scope);
  if (!raw) return std::nullopt;
  return facts_of(*raw);
}

// All chunk slots are allocated up front, so readers can index them without a lock while `add`
// fills them.
Grammar::RuleTable::RuleTable() : chunks_(std::make_unique<std::atomic<Rule*>[]>(kMaxChunks)) {}

// The id's high bits pick the chunk and the bits under `kChunkMask` pick the place in it. The id
// that starts a chunk (low bits zero) allocates that chunk, and the chunk is published with a
// release store. Chunks never move, so references to rules stay valid while rules are added.
RuleId Grammar::RuleTable::add() {
  const RuleId id = next_;
  const std::size_t chunk = static_cast<std::size_t>(id) >> kChunkBits;
  if (chunk >= kMaxChunks) {
    // The built-in grammars together hold far fewer rules; only a broken build gets here.
    std::fprintf(stderr, "quillo-highlight: a grammar has more rules than the highlighter can hold\n");
    std::abort();
  }
  if ((id & kChunkMask) == 0) {
    owned_.push_back(std::make_unique<Rule[]>(std::size_t{1} << kChunkBits));
    chunks_[chunk].store(owned_.back().get(), std::memory_order_release);
  }
  ++next_;
  (*this)[id].id = id;
  return id;
}

class Grammar::Compiler {
 public:
  Compiler(Grammar& grammar) : g_(grammar) {}

  // Two walks. The first gathers the root and, through the catalog's embedded scopes, what it
  // embeds: the loaded set. The second adds every scope reachable through the loaded grammars'
  // includes. Scopes the catalog has no facts for are skipped in both walks.
  void compute_availability() {
    // The language and what it embeds, in the order the collection's walk visits them.
    std::vector<std::string> todo{g_.root_scope_};
    while (!todo.empty()) {
      std::string scope = std::move(todo.back());
      todo.pop_back();
      // `seen_loaded_` makes each scope enter `loaded_order_` once, even when several grammars
      // embed it.
      if (!facts_of_scope(scope) || !seen_loaded_.insert(scope).second) continue;
      loaded_order_.push_back(scope);
      for (std::string& e : g_.catalog_.embedded_scopes(scope)) todo.push_back(std::move(e));
    }
    // `available_` starts from the loaded set. The insert in the loop below lets each included
    // scope be walked only once, which ends include cycles.
    available_ = seen_loaded_;
    std::vector<std::string> walk(loaded_order_.begin(), loaded_order_.end());
    while (!walk.empty()) {
      std::string scope = std::move(walk.back());
      walk.pop_back();
      const GrammarFacts* facts = facts_of_scope(scope);
      if (!facts) continue;
      for (const std::string& s : facts->included_scopes) {
        if (facts_of_scope(s) && available_.insert(s).second) walk.push_back(s);
      }
    }
  }

  // No `from` repository, so the root instance is its own base.
  const Instance* root_instance() { return instance_for(g_.root_scope_, nullptr); }

  RuleId compile_self(const Instance* instance) { return compile_self(instance, instance->repository); }

  // A grammar included as a whole gets its rules when a scan first reaches it.
  void fill_deferred(RuleId id) {
    auto it = deferred_.find(id);
    if (it == deferred_.end()) return;
    auto [scope, from] = it->second;
    deferred_.erase(it);
    g_.rules_[id].deferred = false;
    if (const Instance* instance = instance_for(scope, from)) fill_self(id, instance, instance->repository);
  }

  void collect_injections(const Instance* root) {
    // Pairs of selector and rule in the text's order (see `parse_grammar`).
    if (auto own = root->raw->find("injections"); own != root->raw->end() && own->is_array()) {
      for (const Json& pair : *own) {
        if (pair.size() == 2 && pair[0].is_string() && pair[1].is_object()) {
          add_injection(pair[0].get<std::string>(), RuleSource{&pair[1], nullptr}, root->repository);
        }
      }
    }
    // Injection grammars of the loaded set that target this scope or a dotted prefix of it.
    std::vector<std::string> injectors;
    std::string_view root_scope = g_.root_scope_;
    // Visits each dotted prefix of the root scope and then the whole scope. Example:
    // `text.html.markdown` gives `text`, `text.html`, `text.html.markdown`. The last search
    // returns npos, and `substr(0, npos)` is the whole scope.
    for (std::size_t end = 0; end != std::string_view::npos;) {
      end = root_scope.find('.', end + 1);
      std::string_view prefix = root_scope.substr(0, end);
      for (const std::string& scope : loaded_order_) {
        for (const std::string& target : g_.catalog_.inject_to(scope)) {
          // A scope is pushed once for every target it matches, so an injector aimed at two
          // prefixes is listed twice.
          if (target == prefix) injectors.push_back(scope);
        }
      }
    }
    for (const std::string& scope : injectors) {
      const Instance* instance = instance_for(scope, nullptr);
      if (!instance) continue;
      if (auto selector = string_member(*instance->raw, "injectionSelector")) {
        add_injection(*selector, RuleSource{nullptr, instance}, instance->repository);
      }
    }
    // A stable sort keeps the text order among equal priorities: the root's own injections first,
    // then the injector grammars in the order found.
    std::stable_sort(g_.injections_.begin(), g_.injections_.end(),
                     [](const Injection& a, const Injection& b) { return a.priority < b.priority; });
  }

 private:
  // A selector list gives several selectors with their own priorities; all of them share the
  // single compiled rule.
  void add_injection(const std::string& selector_text, RuleSource source, const Repository* repository) {
    std::vector<PrioritizedSelector> selectors = parse_scope_selectors(selector_text);
    RuleId id = compile(source, repository);
    for (PrioritizedSelector& s : selectors) g_.injections_.push_back({std::move(s.selector), id, s.priority});
  }

  // Cached per scope. The first call decides the instance's base, from `from` or itself, and later
  // calls get that instance whatever repository they come from. Scopes outside `available_` are
  // refused.
  const Instance* instance_for(const std::string& scope, const Repository* from) {
    if (auto it = instances_.find(scope); it != instances_.end()) return it->second;
    if (!available_.contains(scope)) return nullptr;
    const Json* raw = g_.catalog_.raw_grammar(scope);
    if (!raw || !raw->is_object()) return nullptr;
    auto instance = std::make_unique<Instance>();
    instance->raw = raw;
    instance->scope = scope;
    instance->base = from ? from->instance->base : instance.get();
    auto repository = std::make_unique<Repository>();
    repository->local = object_member(*raw, "repository");
    repository->instance = instance.get();
    instance->repository = repository.get();
    g_.repositories_.push_back(std::move(repository));
    g_.instances_.push_back(std::move(instance));
    instances_[scope] = g_.instances_.back().get();
    return g_.instances_.back().get();
  }

  // `$self` and `$base` are answered before any repository search. A name then resolves in the
  // innermost repository that holds an object under it.
  std::optional<RuleSource> lookup(const Repository* repository, const std::string& name) {
    if (name == "$self") return RuleSource{nullptr, repository->instance};
    if (name == "$base") return RuleSource{nullptr, repository->instance->base};
    for (const Repository* r = repository; r; r = r->outer) {
      if (!r->local) continue;
      auto it = r->local->find(name);
      if (it != r->local->end() && it->is_object()) return RuleSource{&*it, nullptr};
    }
    return std::nullopt;
  }

  // Also caches a missing grammar (nullopt), so the catalog is asked once per scope.
  const GrammarFacts* facts_of_scope(const std::string& scope) {
    auto [it, added] = facts_.try_emplace(scope);
    if (added) it->second = g_.catalog_.facts(scope);
    return it->second ? &*it->second : nullptr;
  }

  RuleId new_rule() { return g_.rules_.add(); }

  // A grammar's `$self` rule, keyed by scope: includes of the whole grammar, `$self` and
  // `$base` all name the same rule. The first to compile it gives the repository its
  // names resolve in, as the reference tokenizer's first compile does.
  RuleId compile_self(const Instance* instance, const Repository* repository) {
    if (auto it = self_ids_.find(instance->scope); it != self_ids_.end()) {
      // The id found may be a placeholder from `include_whole_grammar`; it is filled now that its
      // rules are needed.
      fill_deferred(it->second);
      return it->second;
    }
    RuleId id = new_rule();
    // Recorded before filling, so a `$self` or `$base` reached while filling resolves to this id
    // instead of recursing.
    self_ids_[instance->scope] = id;
    fill_self(id, instance, repository);
    return id;
  }

  void fill_self(RuleId id, const Instance* instance, const Repository* repository) {
    // Marks the rule as unfinished, so a list that includes it recursively keeps it even though
    // its patterns are still empty.
    in_progress_.insert(id);
    Rule& rule = g_.rules_[id];
    rule.kind = RuleKind::kIncludeOnly;
    rule.name = ScopeTemplate(instance->scope);
    auto [patterns, missing] = compile_patterns(instance->raw->find("patterns"), instance->raw->end(), repository);
    rule.patterns = std::move(patterns);
    rule.has_missing_patterns = missing;
    in_progress_.erase(id);
  }

  // The whole of another grammar, not loaded yet: a placeholder when that grammar is known
  // never to come out empty (an empty one is dropped from the lists that include it, which
  // must be known now), else compiled now.
  std::optional<RuleId> include_whole_grammar(const std::string& scope, const Repository* repository) {
    // An id that is already known, compiled or a placeholder, is reused.
    if (auto it = self_ids_.find(scope); it != self_ids_.end()) return it->second;
    if (!available_.contains(scope)) return std::nullopt;
    const GrammarFacts* facts = facts_of_scope(scope);
    // Defers only when no instance exists yet and the facts promise a rule that stays, so callers
    // can keep the placeholder in their lists without knowing its patterns.
    if (!instances_.contains(scope) && facts && facts->never_empty) {
      RuleId id = new_rule();
      Rule& rule = g_.rules_[id];
      rule.kind = RuleKind::kIncludeOnly;
      rule.name = ScopeTemplate(scope);
      rule.deferred = true;
      self_ids_[scope] = id;
      deferred_[id] = {scope, repository};
      return id;
    }
    const Instance* external = instance_for(scope, repository);
    if (!external) return std::nullopt;
    return compile_self(external);
  }

  RuleId compile(RuleSource source, const Repository* repository) {
    // A source with no node is a grammar's `$self` and is keyed by scope in `compile_self`
    // instead.
    if (!source.node) return compile_self(static_cast<const Instance*>(source.self_of), repository);
    // Memoized by the JSON node, so one repository entry included from many places becomes one
    // rule. The repository of the first compile is the one its names resolve in.
    if (auto it = ids_.find(source.key()); it != ids_.end()) return it->second;
    RuleId id = new_rule();
    // Stored before `fill_rule` runs, so a rule that includes itself gets this id back and the
    // recursion ends.
    ids_[source.key()] = id;
    in_progress_.insert(id);
    fill_rule(id, *source.node, repository);
    in_progress_.erase(id);
    return id;
  }

  // Three shapes: a non-empty `match` makes a match rule; no `begin` makes an include-only
  // container of `patterns` or a single `include`; otherwise the rule is begin-end, or begin-while
  // when `while` is a non-empty string.
  void fill_rule(RuleId id, const Json& desc, const Repository* repository) {
    auto name = ScopeTemplate(string_member(desc, "name"));
    auto content_name = ScopeTemplate(string_member(desc, "contentName"));
    if (truthy_string(desc, "match")) {
      CaptureList captures = compile_captures(object_or_array(desc, "captures"), repository);
      Rule& rule = g_.rules_[id];
      rule.kind = RuleKind::kMatch;
      rule.name = std::move(name);
      rule.match.emplace(*string_member(desc, "match"), id);
      rule.captures = std::move(captures);
      return;
    }
    if (desc.find("begin") == desc.end()) {
      // A rule's own `repository` opens a scope of names seen only by its patterns, chained to the
      // repository around it.
      if (const Json* local = object_member(desc, "repository")) {
        auto nested = std::make_unique<Repository>();
        nested->local = local;
        nested->outer = repository;
        nested->instance = repository->instance;
        repository = nested.get();
        g_.repositories_.push_back(std::move(nested));
      }
      std::pair<std::vector<RuleId>, bool> compiled;
      // A rule with `include` and no `patterns` is treated as a list of that one include.
      if (desc.find("patterns") == desc.end() && desc.contains("include")) {
        compiled = compile_include_list({desc.find("include")}, repository);
      } else {
        compiled = compile_patterns(desc.find("patterns"), desc.end(), repository);
      }
      Rule& rule = g_.rules_[id];
      rule.kind = RuleKind::kIncludeOnly;
      rule.name = std::move(name);
      rule.content_name = std::move(content_name);
      rule.patterns = std::move(compiled.first);
      rule.has_missing_patterns = compiled.second;
      return;
    }
    bool is_while = truthy_string(desc, "while");
    const Json* shared = object_or_array(desc, "captures");
    const Json* begin_caps = object_or_array(desc, "beginCaptures");
    // `beginCaptures` and `endCaptures` or `whileCaptures` each fall back to the shared `captures`
    // when they are absent.
    const Json* end_caps = object_or_array(desc, is_while ? "whileCaptures" : "endCaptures");
    CaptureList begin_captures = compile_captures(begin_caps ? begin_caps : shared, repository);
    CaptureList end_captures = compile_captures(end_caps ? end_caps : shared, repository);
    auto [patterns, missing] = compile_patterns(desc.find("patterns"), desc.end(), repository);
    Rule& rule = g_.rules_[id];
    rule.kind = is_while ? RuleKind::kBeginWhile : RuleKind::kBeginEnd;
    rule.name = std::move(name);
    rule.content_name = std::move(content_name);
    // A `begin` that is not a string becomes the empty pattern.
    rule.begin.emplace(string_member(desc, "begin").value_or(""), id);
    rule.begin_captures = std::move(begin_captures);
    std::string end_text;
    if (is_while) {
      // Dereferencing is sound here because `is_while` already required a non-empty string.
      end_text = *string_member(desc, "while");
    } else {
      // An empty or missing `end` matches at once, as it does in vscode-textmate 9: the
      // rule closes right after its `begin` (bicep's decorators rely on this).
      end_text = string_member(desc, "end").value_or("");
    }
    // The end or while pattern carries a marker id instead of the rule's id, so a scanner's result
    // can tell it apart from the rule's patterns.
    rule.end.emplace(end_text, is_while ? kWhileRuleId : kEndRuleId);
    rule.end_captures = std::move(end_captures);
    auto last = desc.find("applyEndPatternLast");
    // Only a boolean true or a non-zero number counts; a string such as "1" does not.
    rule.apply_end_pattern_last = last != desc.end() && ((last->is_boolean() && last->get<bool>()) ||
                                                         (last->is_number() && last->get<double>() != 0));
    rule.patterns = std::move(patterns);
    rule.has_missing_patterns = missing;
  }

  static const Json* object_or_array(const Json& desc, const char* key) {
    auto it = desc.find(key);
    return it != desc.end() && (it->is_object() || it->is_array()) ? &*it : nullptr;
  }

  // Array captures use each element's position as the group number. Object keys must parse as a
  // decimal from 0 to 1000, or the entry is skipped. The list is sized to the highest number plus
  // one. Example: keys "1" and "3" give four entries, where 0 and 2 stay default. A non-object
  // entry still counts toward the size but is left default.
  CaptureList compile_captures(const Json* captures, const Repository* repository) {
    CaptureList out;
    if (!captures) return out;
    std::vector<std::pair<int, const Json*>> entries;
    if (captures->is_array()) {
      for (std::size_t i = 0; i < captures->size(); ++i) entries.emplace_back(static_cast<int>(i), &(*captures)[i]);
    } else {
      for (auto it = captures->begin(); it != captures->end(); ++it) {
        int index = 0;
        const std::string& key = it.key();
        auto [ptr, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
        if (ec != std::errc() || ptr == key.data() || index < 0 || index > 1000) continue;
        entries.emplace_back(index, &*it);
      }
    }
    int highest = -1;
    for (auto& [index, node] : entries) highest = std::max(highest, index);
    out.resize(static_cast<std::size_t>(highest + 1));
    for (auto& [index, node] : entries) {
      if (!node->is_object()) continue;
      CaptureRule capture;
      capture.name = ScopeTemplate(string_member(*node, "name"));
      capture.content_name = ScopeTemplate(string_member(*node, "contentName"));
      // A capture with `patterns` is compiled from its own node, which yields an include-only rule
      // that retokenizes the captured text.
      if (node->contains("patterns")) capture.retokenize_with = compile(RuleSource{node, nullptr}, repository);
      out[index] = std::move(capture);
    }
    return out;
  }

  // Non-object entries are skipped, and unresolved includes are dropped. A finished non-match rule
  // that lost entries and ended with none is dropped as well. The flag tells whether any entry was
  // left out. Example: three entries, one an unknown `#name`, give two ids and true. An explicitly
  // empty list gives no ids and false, so an empty rule of that kind is still kept.
  std::pair<std::vector<RuleId>, bool> compile_patterns(Json::const_iterator patterns, Json::const_iterator none,
                                                        const Repository* repository) {
    if (patterns == none || !patterns->is_array()) return {{}, false};
    std::vector<RuleId> ids;
    std::size_t total = patterns->size();
    for (const Json& pattern : *patterns) {
      std::optional<RuleId> id;
      if (!pattern.is_object()) {
        continue;
      }
      if (auto include = pattern.find("include"); include != pattern.end() && include->is_string() &&
                                                  !include->get_ref<const std::string&>().empty()) {
        id = resolve_include(include->get<std::string>(), repository);
      } else {
        id = compile(RuleSource{&pattern, nullptr}, repository);
      }
      if (!id) continue;
      const Rule& rule = g_.rules_[*id];
      // A rule still in progress may look empty only because it is not filled yet, so it is kept.
      bool finished = !in_progress_.contains(*id);
      if (finished && rule.kind != RuleKind::kMatch && rule.has_missing_patterns && rule.patterns.empty()) continue;
      ids.push_back(*id);
    }
    return {std::move(ids), total != ids.size()};
  }

  // The same dropping rule as `compile_patterns`, applied to a list of include strings.
  std::pair<std::vector<RuleId>, bool> compile_include_list(std::vector<Json::const_iterator> includes,
                                                            const Repository* repository) {
    std::vector<RuleId> ids;
    for (auto include : includes) {
      if (!include->is_string()) continue;
      if (auto id = resolve_include(include->get<std::string>(), repository)) {
        const Rule& rule = g_.rules_[*id];
        bool finished = !in_progress_.contains(*id);
        if (finished && rule.kind != RuleKind::kMatch && rule.has_missing_patterns && rule.patterns.empty()) continue;
        ids.push_back(*id);
      }
    }
    return {std::move(ids), includes.size() != ids.size()};
  }

  // Repository names resolve through the current chain. `scope#rule` looks only in that grammar's
  // top-level repository and compiles the rule in that grammar's scope of names.
  std::optional<RuleId> resolve_include(const std::string& include, const Repository* repository) {
    IncludeReference ref = parse_include(include);
    switch (ref.kind) {
      case IncludeReference::Kind::kBase:
      case IncludeReference::Kind::kSelf:
      case IncludeReference::Kind::kRelative: {
        // For `$self` and `$base` the include text itself is the name that `lookup` recognizes.
        auto source = lookup(repository, ref.kind == IncludeReference::Kind::kRelative ? ref.rule : include);
        if (!source) return std::nullopt;
        return compile(*source, repository);
      }
      case IncludeReference::Kind::kTopLevel:
        return include_whole_grammar(ref.scope, repository);
      case IncludeReference::Kind::kTopLevelRepository: {
        const Instance* external = instance_for(ref.scope, repository);
        if (!external) return std::nullopt;
        if (!external->repository->local) return std::nullopt;
        auto it = external->repository->local->find(ref.rule);
        if (it == external->repository->local->end() || !it->is_object()) return std::nullopt;
        return compile(RuleSource{&*it, nullptr}, external->repository);
      }
    }
    return std::nullopt;
  }

  Grammar& g_;
  // Catalog facts per scope, including scopes the catalog lacks.
  std::unordered_map<std::string, std::optional<GrammarFacts>> facts_;
  std::unordered_map<std::string, RuleId> self_ids_;
  // A placeholder id mapped to its scope and the repository that included it, until
  // `fill_deferred` runs.
  std::unordered_map<RuleId, std::pair<std::string, const Repository*>> deferred_;
  std::unordered_map<const void*, RuleId> ids_;
  // Ids whose rules are being filled right now; `compile_patterns` does not drop these as empty.
  std::unordered_set<RuleId> in_progress_;
  std::unordered_map<std::string, const Instance*> instances_;
  std::unordered_set<std::string> seen_loaded_;
  // Loaded scopes in the order of the first walk; injectors are searched in this order.
  std::vector<std::string> loaded_order_;
  std::unordered_set<std::string> available_;
};

// Order matters here. Availability must exist before any instance, because `instance_for` refuses
// unlisted scopes. The root's `$self` is compiled before the injections, so an injection that
// names it gets the same id.
Grammar::Grammar(const GrammarCatalog& catalog, std::string root_scope)
    : catalog_(catalog), root_scope_(std::move(root_scope)) {
  // Takes id 0 first, so no grammar rule is given that id.
  rules_.add();
  compiler_ = std::make_unique<Compiler>(*this);
  compiler_->compute_availability();
  const Instance* root = compiler_->root_instance();
  if (!root) {
    // An empty grammar: one include-only rule named after the scope.
    RuleId id = rules_.add();
    rules_[id].kind = RuleKind::kIncludeOnly;
    rules_[id].name = ScopeTemplate(root_scope_);
    root_id_ = id;
    return;
  }
  root_id_ = compiler_->compile_self(root);
  compiler_->collect_injections(root);
}

Grammar::~Grammar() = default;

// Flattens include-only rules into the match and begin patterns they reach; a begin rule adds only
// its `begin`. `on_path` holds the current chain only, so a rule reached again by another path
// adds its sources again. Placeholders are filled here the first time a scan needs them.
void Grammar::collect_sources(RuleId id, std::vector<const RegexSource*>& out,
                              std::unordered_set<RuleId>& on_path) const {
  const Rule& rule = rules_[id];
  switch (rule.kind) {
    case RuleKind::kMatch:
      out.push_back(&*rule.match);
      return;
    case RuleKind::kBeginEnd:
    case RuleKind::kBeginWhile:
      out.push_back(&*rule.begin);
      return;
    case RuleKind::kIncludeOnly:
      // An include-only rule that reaches itself again would never finish.
      if (!on_path.insert(id).second) return;
      if (rule.deferred) compiler_->fill_deferred(id);
      for (RuleId child : rule.patterns) collect_sources(child, out, on_path);
      on_path.erase(id);
      return;
  }
}

// The rule's sources are its own match, or its flattened children. A begin-end rule adds its end
// pattern, in front unless `applyEndPatternLast` is set. Example: children A, B and end E give E,
// A, B with `end_index` 0, or A, B, E with `end_index` 2. Match, include-only and begin-while
// rules keep `end_index` at -1.
void Grammar::prepare_sources(const Rule& const_rule) const {
  // Only this function writes the lazily filled members, under compile_lock_.
  Rule& rule = const_cast<Rule&>(const_rule);
  std::vector<const RegexSource*> sources;
  // Seeded with the rule itself, so a child that includes the rule does not expand it again.
  std::unordered_set<RuleId> on_path{rule.id};
  if (rule.kind == RuleKind::kMatch) {
    sources.push_back(&*rule.match);
  } else {
    for (RuleId child : rule.patterns) collect_sources(child, sources, on_path);
  }
  rule.end_index = -1;
  if (rule.kind == RuleKind::kBeginEnd) {
    if (rule.apply_end_pattern_last) {
      sources.push_back(&*rule.end);
      rule.end_index = static_cast<int>(sources.size()) - 1;
    } else {
      sources.insert(sources.begin(), &*rule.end);
      rule.end_index = 0;
    }
  }
  rule.sources_have_anchor = false;
  rule.source_rule_ids.clear();
  for (const RegexSource* s : sources) {
    rule.sources_have_anchor = rule.sources_have_anchor || s->has_anchor();
    rule.source_rule_ids.push_back(s->rule_id());
  }
  rule.sources = std::move(sources);
  // Published last with release, after every other member is written, so a reader that sees true
  // with acquire sees complete sources.
  rule.sources_ready.store(true, std::memory_order_release);
}

// Double-checked: a lock-free acquire check, then a recheck under the lock, so the sources are
// prepared only once.
const Rule& Grammar::prepared(const Rule& rule) const {
  if (!rule.sources_ready.load(std::memory_order_acquire)) {
    std::lock_guard lock(compile_lock_);
    if (!rule.sources_ready.load(std::memory_order_relaxed)) prepare_sources(rule);
  }
  return rule;
}

namespace {

constexpr std::size_t kMaxResolvedScanners = 512;

// Flags that cannot change an unanchored pattern share slot 0. Anchored sources get four slots:
// allow_a adds 2 and allow_g adds 1. Example: allow_a true and allow_g false gives slot 2.
int slot_of(bool has_anchor, bool allow_a, bool allow_g) {
  return has_anchor ? (allow_a ? 2 : 0) + (allow_g ? 1 : 0) : 0;
}

}  // namespace

// One scanner per anchor slot, built on first use and owned by `owned_scanners_` for the grammar's
// lifetime. The rechecked slot under the lock keeps two threads from building the same scanner.
const RegexScanner& Grammar::scanner(const Rule& rule, bool allow_a, bool allow_g) const {
  prepared(rule);
  auto& slot = const_cast<Rule&>(rule).scanners.slots[slot_of(rule.sources_have_anchor, allow_a, allow_g)];
  if (const RegexScanner* ready = slot.load(std::memory_order_acquire)) return *ready;
  std::lock_guard lock(compile_lock_);
  if (const RegexScanner* ready = slot.load(std::memory_order_relaxed)) return *ready;
  std::vector<std::string> patterns;
  patterns.reserve(rule.sources.size());
  for (const RegexSource* s : rule.sources) patterns.push_back(s->with_anchors(allow_a, allow_g));
  owned_scanners_.push_back(std::make_unique<RegexScanner>(patterns, Sharing::kShareCompiled));
  slot.store(owned_scanners_.back().get(), std::memory_order_release);
  return *owned_scanners_.back();
}

// Uses only the while pattern, so the rule's sources need not be prepared.
const RegexScanner& Grammar::while_scanner(const Rule& rule, bool allow_a, bool allow_g) const {
  bool anchored = rule.end->has_anchor();
  auto& slot = const_cast<Rule&>(rule).while_scanners.slots[slot_of(anchored, allow_a, allow_g)];
  if (const RegexScanner* ready = slot.load(std::memory_order_acquire)) return *ready;
  std::lock_guard lock(compile_lock_);
  if (const RegexScanner* ready = slot.load(std::memory_order_relaxed)) return *ready;
  owned_scanners_.push_back(std::make_unique<RegexScanner>(std::vector{rule.end->with_anchors(allow_a, allow_g)},
                                                           Sharing::kShareCompiled));
  slot.store(owned_scanners_.back().get(), std::memory_order_release);
  return *owned_scanners_.back();
}

std::shared_ptr<const RegexScanner> Grammar::scanner_with_end(const Rule& rule, const std::string& resolved,
                                                             bool for_while, bool allow_a, bool allow_g) const {
  // Example: rule 12, an end pattern, allow_a true and allow_g false give the key "12ea-" followed
  // by the resolved text.
  std::string key = std::to_string(rule.id) + (for_while ? 'w' : 'e') + (allow_a ? 'a' : '-') + (allow_g ? 'g' : '-');
  key += resolved;
  {
    std::lock_guard lock(resolved_lock_);
    if (auto it = resolved_scanners_.find(key); it != resolved_scanners_.end()) return it->second;
  }
  // Built outside the lock, so compiling does not block other lookups. Two threads may build the
  // same scanner; the map keeps the first one stored.
  RegexSource end(resolved, for_while ? kWhileRuleId : kEndRuleId);
  std::shared_ptr<const RegexScanner> made;
  if (for_while) {
    made = std::make_shared<RegexScanner>(
        std::vector{PatternSource{end.with_anchors(allow_a, allow_g), Sharing::kShareRecent}});
  } else {
    prepared(rule);
    std::vector<PatternSource> patterns;
    patterns.reserve(rule.sources.size());
    for (std::size_t i = 0; i < rule.sources.size(); ++i) {
      // Only the end pattern's slot takes the resolved text. For a rule whose `end_index` is -1,
      // no slot is replaced.
      if (static_cast<int>(i) == rule.end_index) {
        patterns.push_back({end.with_anchors(allow_a, allow_g), Sharing::kShareRecent});
      } else {
        patterns.push_back({rule.sources[i]->with_anchors(allow_a, allow_g), Sharing::kShareCompiled});
      }
    }
    made = std::make_shared<RegexScanner>(std::move(patterns));
  }
  std::lock_guard lock(resolved_lock_);
  // The delimiters come from input text, so the set is bounded: past the limit it starts
  // over (scanners still in use live on through their callers' shares).
  if (resolved_scanners_.size() >= kMaxResolvedScanners) resolved_scanners_.clear();
  // If another thread stored this key while the scanner was being built, its scanner is returned
  // and this one is freed.
  return resolved_scanners_.try_emplace(std::move(key), std::move(made)).first->second;
}

}  // namespace quillo::highlight::detail
