#pragma once
// The one door to Oniguruma: compile a list of patterns once, then ask for the earliest
// match of any of them from a position in a line. Nothing else in the library names the
// C API, so tests and the rest of the engine only see these types.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "first_bytes.hpp"

namespace quillo::highlight::detail {

/// U+FFFF, which never occurs in text: a pattern that puts it where an anchor was can never
/// succeed through that branch.
inline constexpr std::string_view kUnmatchableCharacter = "\xEF\xBF\xBF";

/// Byte range of one capture group; a group that took no part in the match is {0, 0}.
struct CaptureSpan {
  int start = 0;
  int end = 0;
  int length() const { return end - start; }
};

/// Which pattern matched (index into the compiled list) and its groups, group 0 first.
struct ScanMatch {
  int pattern_index = -1;
  std::vector<CaptureSpan> captures;
};

enum class ScanStatus { kMatch, kNoMatch, kGaveUp };

/// A text searched by scanners, with an id that tells cached results of different texts
/// apart (two texts with equal bytes may still have different ids).
struct ScanText {
  std::string_view bytes;
  std::uint64_t id = 0;
  /// Every byte `bytes` holds, or more: patterns that start with none of them are skipped.
  ByteSet present = ByteSet::all();
};

class RegexScanner;

/// Per-caller search state: a match region and the results each scanner found last in
/// the current text. Never shared between threads.
class ScanScratch {
 public:
  ScanScratch();
  ~ScanScratch();
  ScanScratch(const ScanScratch&) = delete;
  ScanScratch& operator=(const ScanScratch&) = delete;

  /// A fresh id for a new text, unique in the process: results of built-in patterns are
  /// kept per thread across scratches (see `thread_results` in the source), keyed by it.
  std::uint64_t next_text_id();
  /// Forgets every cached result; needed before a scanner it has searched with is
  /// destroyed (results of earlier texts are never reused, since text ids only grow).
  void forget_results() { cached_.clear(); }

 private:
  friend class RegexScanner;
  struct CachedResult {
    std::uint64_t text_id = 0;
    int searched_from = -1;
    bool matched = false;
    std::vector<CaptureSpan> captures;
    // Single positions tried without a match in the text `tries_text_id`.
    std::uint64_t tries_text_id = 0;
    int failed_tries = 0;
    // The last position a match can start at in the text `limit_text_id`, by the texts
    // the pattern requires.
    std::uint64_t limit_text_id = 0;
    int start_limit = 0;
  };
  struct RegionDeleter {
    void operator()(void* region) const;
  };
  std::unique_ptr<void, RegionDeleter> region_;
  std::unordered_map<const RegexScanner*, std::vector<CachedResult>> cached_;
  // Patterns still to search in one call: where each could first match, and its index.
  std::vector<std::pair<int, int>> candidates_;
  // Where each byte occurs in the text `indexed_text_id_`, built when a pattern first asks
  // for the texts it requires.
  TextIndex text_index_;
  std::uint64_t indexed_text_id_ = 0;
};

/// How a pattern's compiled regex is kept.
enum class Sharing {
  kPrivate,        ///< compiled for this scanner alone
  kShareCompiled,  ///< one regex per distinct source for the life of the process: only
                   ///< for sources from a fixed set (the built-in grammars)
  kShareRecent,    ///< one regex per distinct source while it is among the recently used
                   ///< ones: for sources made from input text (resolved back-references)
};

struct PatternSource {
  std::string text;
  Sharing sharing = Sharing::kPrivate;
};

/// A list of patterns (Oniguruma's Ruby syntax, UTF-8). A pattern that does not compile
/// never matches. Safe to search from several threads, each with its own scratch.
///
/// Three ways to search, with the same answers: trying, at each position of the text, the
/// patterns whose match can start with the byte there, which stops at the first position
/// any of them matches; searching patterns ahead to their next match and keeping those
/// results for later searches of the same text; or all patterns at once in one Oniguruma
/// regex set. Each pattern compiles when first used (the set needs them all).
class RegexScanner {
 public:
  explicit RegexScanner(std::vector<PatternSource> patterns);
  /// Every pattern kept the same way.
  RegexScanner(const std::vector<std::string>& patterns, Sharing sharing);
  ~RegexScanner();
  RegexScanner(const RegexScanner&) = delete;
  RegexScanner& operator=(const RegexScanner&) = delete;

  /// The earliest match at or after byte `from` of `text` by any pattern; on a tie the
  /// pattern listed first wins. kGaveUp when a pattern exceeded the backtracking limit.
  ScanStatus find_next(const ScanText& text, int from, ScanScratch& scratch, ScanMatch& out) const;

  /// Searching always one way, for tests and benchmarks of each.
  enum Way : int { kTrying, kAtPositions, kSearchingAhead, kAllAtOnce };
  void use_only(Way way) { way_.store(way); }
  /// Word lists (see literal_alternation.hpp) compile and match in Oniguruma like any
  /// other pattern: the reference their own matcher is tested against. Before any search.
  void match_word_lists_with_oniguruma() { word_lists_by_oniguruma_ = true; }

  /// Whether pattern `index` matches exactly at byte `position`, as the position way tries
  /// it: with the ASCII reading of classes and case when `text` holds only ASCII.
  ScanStatus try_pattern_at(int index, const ScanText& text, int position, ScanScratch& scratch,
                            ScanMatch& out) const;

 private:
  struct Pattern;
  struct FirstByteTable;
  class PatternSet;
  class Results;

  ScanStatus find_by(Way way, const ScanText& text, int from, ScanScratch& scratch, ScanMatch& out) const;
  /// `first_searches`: the scanner is new, so searches may use the ASCII reading too (see
  /// the source).
  ScanStatus find_at_positions(const ScanText& text, int from, ScanScratch& scratch, ScanMatch& out,
                               bool first_searches = false) const;
  ScanStatus find_searching_ahead(const ScanText& text, int from, ScanScratch& scratch, ScanMatch& out) const;
  Results results_in(ScanScratch& scratch) const;
  static std::vector<ScanScratch::CachedResult>& thread_results();
  bool reusable(int index, const ScanText& text, int from, const ScanScratch::CachedResult& cached) const;
  /// The last position of `text` where pattern `index` can start a match by the texts it
  /// requires (below 0 when none).
  int start_limit(int index, const ScanText& text, ScanScratch::CachedResult& cached, ScanScratch& scratch) const;
  /// Pattern `index` searched from `search_start` into its result in `cache`, unless an
  /// earlier search of the same text still answers; false when it gave up.
  bool search_pattern(int index, const ScanText& text, int from, int search_start,
                      const Results& cache, ScanScratch& scratch,
                      bool ascii_reading_allowed = false) const;

  std::unique_ptr<Pattern[]> patterns_;
  std::size_t count_ = 0;
  // The highest process-wide id of a shared pattern source here, and whether any pattern
  // keeps its results per scanner instead.
  int max_shared_id_ = -1;
  bool has_own_results_ = false;
  bool word_lists_by_oniguruma_ = false;
  mutable std::once_flag table_built_;
  mutable std::unique_ptr<FirstByteTable> table_;
  mutable std::atomic<int> way_{kTrying};
  mutable std::atomic<unsigned> searches_{0};
  mutable std::atomic<std::int64_t> trial_time_[3]{};
  // Built when the set is first tried; declared last so it goes before the patterns whose
  // regexes it uses.
  mutable std::once_flag set_built_;
  mutable std::unique_ptr<PatternSet> set_;
};

}  // namespace quillo::highlight::detail
