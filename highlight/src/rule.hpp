#pragma once
// Compiled grammar rules: the regex sources with their anchor and back-reference
// handling, the capture rules, and the five rule kinds a TextMate grammar is made of.

#include "regex_scanner.hpp"

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::highlight::detail {

using RuleId = int;
/// Pattern ids that stand for the `end` and `while` pattern of the rule on top.
inline constexpr RuleId kEndRuleId = -1;
inline constexpr RuleId kWhileRuleId = -2;

/// One regex of a grammar and the rule that owns it.
class RegexSource {
 public:
  RegexSource(std::string_view source, RuleId rule_id);

  const std::string& source() const { return source_; }
  RuleId rule_id() const { return rule_id_; }
  bool has_anchor() const { return has_anchor_; }
  bool has_back_references() const { return has_back_references_; }

  /// The source with `\1`.. replaced by the escaped text of `begin`'s captures.
  std::string resolve_back_references(std::string_view line, const std::vector<CaptureSpan>& captures) const;

  /// The source with `\A` (unless `allow_a`) and `\G` (unless `allow_g`) made unmatchable.
  std::string with_anchors(bool allow_a, bool allow_g) const;

 private:
  std::string source_;
  RuleId rule_id_;
  bool has_anchor_ = false;
  bool has_back_references_ = false;
};

/// A name or contentName that may refer to captures (`$1`, `${1:/downcase}`).
class ScopeTemplate {
 public:
  ScopeTemplate() = default;
  explicit ScopeTemplate(std::optional<std::string> text);
  bool empty() const { return !text_; }
  /// The scope(s) this template gives for a match; nullopt when there is no name.
  std::optional<std::string> resolve(std::string_view line, const std::vector<CaptureSpan>* captures) const;

 private:
  std::optional<std::string> text_;
  bool refers_to_captures_ = false;
};

struct CaptureRule {
  ScopeTemplate name;
  ScopeTemplate content_name;
  RuleId retokenize_with = 0;  ///< a rule that tokenizes the captured text again, or 0
};
using CaptureList = std::vector<std::optional<CaptureRule>>;

enum class RuleKind { kMatch, kIncludeOnly, kBeginEnd, kBeginWhile };

/// The scanners of one pattern list, one per combination of the \A and \G allowances,
/// compiled on first use.
struct ScannerSlots {
  std::array<std::atomic<const RegexScanner*>, 4> slots{};
};

struct Rule {
  RuleKind kind = RuleKind::kMatch;
  RuleId id = 0;
  ScopeTemplate name;
  ScopeTemplate content_name;

  std::optional<RegexSource> match;  ///< kMatch
  CaptureList captures;              ///< kMatch

  std::optional<RegexSource> begin;  ///< kBeginEnd, kBeginWhile
  CaptureList begin_captures;
  std::optional<RegexSource> end;    ///< `end`, or `while` for kBeginWhile
  CaptureList end_captures;          ///< endCaptures or whileCaptures
  bool apply_end_pattern_last = false;

  std::vector<RuleId> patterns;
  bool has_missing_patterns = false;
  /// An include-only rule standing for another grammar as a whole, whose rules are not
  /// compiled yet; `patterns` is filled when a scan first reaches it.
  bool deferred = false;

  // Filled lazily, under the grammar's compile lock.
  std::atomic<bool> sources_ready{false};
  std::vector<const RegexSource*> sources;  ///< what a scan inside this rule looks for
  std::vector<RuleId> source_rule_ids;
  bool sources_have_anchor = false;
  int end_index = -1;  ///< position of `end` in `sources`, or -1
  ScannerSlots scanners;
  ScannerSlots while_scanners;
};

/// Escapes regex metacharacters in captured text used inside another regex.
std::string escape_regex_text(std::string_view text);

}  // namespace quillo::highlight::detail
