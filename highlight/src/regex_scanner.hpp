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

namespace quillo::highlight::detail {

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

  /// A fresh id for a new text.
  std::uint64_t next_text_id() { return ++last_text_id_; }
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
  };
  struct RegionDeleter {
    void operator()(void* region) const;
  };
  std::unique_ptr<void, RegionDeleter> region_;
  std::unordered_map<const RegexScanner*, std::vector<CachedResult>> cached_;
  std::uint64_t last_text_id_ = 0;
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
/// Short texts are searched with all patterns at once, position by position, which stops
/// at the first place any pattern matches; long texts pattern by pattern, each compiled
/// the first time a search reaches it, reusing earlier results of the same text.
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

 private:
  struct Pattern;
  class PatternSet;

  bool in_regular_use() const;
  ScanStatus find_next_one_by_one(const ScanText& text, int from, ScanScratch& scratch, ScanMatch& out) const;

  std::unique_ptr<Pattern[]> patterns_;
  std::size_t count_ = 0;
  mutable std::atomic<unsigned> searches_{0};
  // Built by a short-text search once the scanner is in regular use; declared last so it goes before the patterns
  // whose regexes it uses.
  mutable std::once_flag set_built_;
  mutable std::unique_ptr<PatternSet> set_;
};

}  // namespace quillo::highlight::detail
