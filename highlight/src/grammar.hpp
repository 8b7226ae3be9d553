#pragma once
// A grammar compiled for one top-level language: the rules reachable from its root (and
// from the grammars it includes), its injections, and the scanners each rule needs,
// compiled the first time a line needs them. Shared read-only between threads.

#include "regex_scanner.hpp"
#include "rule.hpp"
#include "scope_selector.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillo::highlight::detail {

using Json = nlohmann::json;

/// A grammar's text parsed for the compiler, or a discarded value when it is not JSON.
/// Objects keep no order but one: `injections` becomes a list of [selector, rule] pairs in
/// the order of the text, which decides between injections that match at the same place.
Json parse_grammar(std::string_view text);

/// How a document in the build's binary form starts.
inline constexpr std::string_view kBinaryGrammarMagic = "QGB1";

/// A grammar in the build's binary form (see cmake/pack-grammars.mjs) as `parse_grammar`
/// gives it, or a discarded value when the bytes are not that form.
Json read_binary_grammar(std::string_view bytes);

/// Walks a document in the build's binary form, telling `events` each value as the JSON
/// reader would; false when the bytes are not that form or `events` stops the walk.
bool read_binary_events(std::string_view bytes, nlohmann::json_sax<Json>& events);

/// What a grammar's compiler needs to know of another grammar before loading it.
struct GrammarFacts {
  std::vector<std::string> included_scopes;  ///< scopes it includes outside capture rules
  bool never_empty = false;                  ///< its rules never all fail to resolve
};

/// Facts read from a raw grammar (`never_empty` only for the plainest case).
GrammarFacts facts_of(const Json& raw);

/// Where a grammar finds the raw grammars it includes.
class GrammarCatalog {
 public:
  virtual ~GrammarCatalog() = default;
  /// The facts of the grammar with this scope name, or nullopt when the set has none. By
  /// default read from its raw grammar; a catalog may know them without parsing it.
  virtual std::optional<GrammarFacts> facts(std::string_view scope) const;
  /// The raw grammar with this scope name as `parse_grammar` returns it, or nullptr when
  /// the set has none.
  virtual const Json* raw_grammar(std::string_view scope) const = 0;
  /// Scope names of the grammars a language carries along (its embedded languages), in
  /// the collection's order.
  virtual std::vector<std::string> embedded_scopes(std::string_view scope) const = 0;
  /// The scopes a grammar asks to be injected into (its `injectTo`).
  virtual std::vector<std::string> inject_to(std::string_view scope) const = 0;
};

struct Injection {
  ScopeSelector selector;
  RuleId rule_id = 0;
  int priority = 0;  ///< -1 `L:`, 0, 1 `R:`
};

class Grammar {
 public:
  /// Compiles the rules of the grammar `root_scope` from `catalog`, which must outlive it.
  Grammar(const GrammarCatalog& catalog, std::string root_scope);
  ~Grammar();

  const std::string& root_scope() const { return root_scope_; }
  RuleId root_rule() const { return root_id_; }
  const Rule& rule(RuleId id) const { return rules_[id]; }
  const std::vector<Injection>& injections() const { return injections_; }

  /// The scanner for a scan inside `rule` (its patterns, plus its `end` unless a
  /// back-referenced `end` is given in `resolved_end`, which the caller compiles).
  const RegexScanner& scanner(const Rule& rule, bool allow_a, bool allow_g) const;
  /// The scanner of a begin/while rule's `while` pattern.
  const RegexScanner& while_scanner(const Rule& rule, bool allow_a, bool allow_g) const;
  /// The source list of `rule`, prepared on first use.
  const Rule& prepared(const Rule& rule) const;

  /// A scanner for `rule` whose `end`/`while` is `resolved` (back-referenced), made from
  /// the same pattern list. The grammar keeps the recently asked ones, so blocks that
  /// repeat a delimiter reuse its scanner; the caller holds a share of it while in use.
  std::shared_ptr<const RegexScanner> scanner_with_end(const Rule& rule, const std::string& resolved, bool for_while,
                                                       bool allow_a, bool allow_g) const;

 private:
  struct Instance;
  struct Repository;
  class Compiler;

  // Rules by id. A grammar another one includes as a whole is compiled when a scan first
  // reaches it, adding rules while other threads read the earlier ones, so rules never
  // move: they live in fixed-size chunks, added under the compile lock.
  class RuleTable {
   public:
    RuleTable();
    RuleId add();
    Rule& operator[](RuleId id) const {
      return chunks_[id >> kChunkBits].load(std::memory_order_acquire)[id & kChunkMask];
    }

   private:
    static constexpr int kChunkBits = 8;
    static constexpr RuleId kChunkMask = (1 << kChunkBits) - 1;
    static constexpr std::size_t kMaxChunks = 4096;
    std::unique_ptr<std::atomic<Rule*>[]> chunks_;
    std::vector<std::unique_ptr<Rule[]>> owned_;
    RuleId next_ = 0;
  };

  void prepare_sources(const Rule& rule) const;
  void collect_sources(RuleId id, std::vector<const RegexSource*>& out, std::unordered_set<RuleId>& on_path) const;

  const GrammarCatalog& catalog_;
  std::string root_scope_;
  RuleId root_id_ = 0;
  RuleTable rules_;  // 0 unused
  std::vector<Injection> injections_;
  std::deque<std::unique_ptr<Instance>> instances_;
  std::deque<std::unique_ptr<Repository>> repositories_;
  mutable std::mutex compile_lock_;
  mutable std::deque<std::unique_ptr<RegexScanner>> owned_scanners_;
  mutable std::mutex resolved_lock_;
  mutable std::unordered_map<std::string, std::shared_ptr<const RegexScanner>> resolved_scanners_;
  std::unique_ptr<Compiler> compiler_;  // kept for the grammars compiled on first use
};

}  // namespace quillo::highlight::detail
