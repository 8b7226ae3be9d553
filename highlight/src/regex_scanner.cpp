#include "regex_scanner.hpp"

#include <oniguruma.h>

#include <mutex>

namespace quillo::highlight::detail {
namespace {

// Backtracking budgets of one search. A pattern that backtracks catastrophically on a
// long line (nested quantifiers over a run of the same character) stops here instead of
// running for minutes; the tokenizer then writes the rest of that line unstyled.
constexpr unsigned long kRetryLimitInMatch = 1'000'000;
constexpr unsigned long kRetryLimitInSearch = 10'000'000;

// Texts shorter than this are searched with all patterns at once: the search stops at the
// first position where any pattern matches, where searching each pattern alone would
// scan to the end of the text for every pattern that does not match early. On longer
// texts the results each pattern found earlier on the same text pay off more.
constexpr std::size_t kLongTextBytes = 1000;

// A set search allocates and clears per-pattern state on every call, which outweighs its
// gain for scanners with hundreds of patterns (assembly grammars list every mnemonic).
constexpr std::size_t kMaxSetPatterns = 200;

// A set needs every pattern compiled, while searching one by one compiles a pattern only
// when a search reaches it. A small first block in a process touches many scanners a few
// times each, so a scanner searches one by one until it proves to be in regular use.
constexpr unsigned kSearchesBeforeSet = 16;

struct RegexDeleter {
  void operator()(OnigRegex regex) const { onig_free(regex); }
};
using RegexHandle = std::unique_ptr<std::remove_pointer_t<OnigRegex>, RegexDeleter>;

struct MatchParamDeleter {
  void operator()(OnigMatchParam* param) const { onig_free_match_param(param); }
};

void initialise_oniguruma() {
  static std::once_flag once;
  std::call_once(once, [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
  });
}

OnigMatchParam* shared_match_param() {
  // The parameter block only carries the limits; searches read it and never write it.
  static const std::unique_ptr<OnigMatchParam, MatchParamDeleter> param = [] {
    std::unique_ptr<OnigMatchParam, MatchParamDeleter> p(onig_new_match_param());
    onig_initialize_match_param(p.get());
    onig_set_retry_limit_in_match_of_match_param(p.get(), kRetryLimitInMatch);
    onig_set_retry_limit_in_search_of_match_param(p.get(), kRetryLimitInSearch);
    return p;
  }();
  return param.get();
}

RegexHandle compile_regex(const std::string& source) {
  OnigRegex raw = nullptr;
  OnigErrorInfo error_info;
  const auto* begin = reinterpret_cast<const OnigUChar*>(source.data());
  if (onig_new(&raw, begin, begin + source.size(), ONIG_OPTION_CAPTURE_GROUP, ONIG_ENCODING_UTF8,
               ONIG_SYNTAX_DEFAULT, &error_info) != ONIG_NORMAL) {
    return nullptr;
  }
  return RegexHandle(raw);
}

// Compiled regexes by source, shared by every scanner of the built-in grammars: large
// grammars list the same patterns in many rules, and compiling one (Unicode classes) can
// cost milliseconds. Holds only grammar sources, so it is bounded by the built-in set.
class SharedRegexes {
 public:
  OnigRegex get(const std::string& source) {
    std::lock_guard lock(mutex_);
    auto [it, added] = regexes_.try_emplace(source);
    if (added) it->second = compile_regex(source);
    return it->second.get();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, RegexHandle> regexes_;
};

SharedRegexes& shared_regexes() {
  static SharedRegexes* regexes = new SharedRegexes();  // never destroyed: scanners may outlive statics
  return *regexes;
}

// Compiled regexes of sources made from input text (an `end` pattern with the text its
// `begin` captured): the same few delimiters recur from block to block, so each is kept
// while it is recent. Scanners hold their own reference, so forgetting one is safe.
class RecentRegexes {
 public:
  std::shared_ptr<std::remove_pointer_t<OnigRegex>> get(const std::string& source) {
    std::lock_guard lock(mutex_);
    if (auto it = regexes_.find(source); it != regexes_.end()) return it->second;
    if (regexes_.size() >= kMaxRecent) regexes_.clear();
    std::shared_ptr<std::remove_pointer_t<OnigRegex>> compiled = compile_regex(source);
    regexes_.emplace(source, compiled);
    return compiled;
  }

 private:
  static constexpr std::size_t kMaxRecent = 1024;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<std::remove_pointer_t<OnigRegex>>> regexes_;
};

RecentRegexes& recent_regexes() {
  static RecentRegexes* regexes = new RecentRegexes();  // never destroyed, like the shared set
  return *regexes;
}

bool mentions_search_start(std::string_view pattern) {
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (pattern[i + 1] == 'G') return true;
      ++i;
    }
  }
  return false;
}

}  // namespace

struct RegexScanner::Pattern {
  std::string source;
  // A result found from an earlier start stays valid for a later one unless the pattern
  // anchors on the search start itself.
  bool cacheable = true;
  // Compiling is the costly part of a large grammar's first line (Unicode classes), and
  // a scan often stops before reaching its last patterns, so each compiles on demand.
  Sharing sharing = Sharing::kPrivate;
  std::once_flag compiled;
  std::shared_ptr<std::remove_pointer_t<OnigRegex>> owned;
  OnigRegex regex = nullptr;

  OnigRegex get() {
    std::call_once(compiled, [this] {
      switch (sharing) {
        case Sharing::kShareCompiled:
          regex = shared_regexes().get(source);
          break;
        case Sharing::kShareRecent:
          owned = recent_regexes().get(source);
          regex = owned.get();
          break;
        case Sharing::kPrivate:
          owned = compile_regex(source);
          regex = owned.get();
          break;
      }
    });
    return regex;
  }
};

// All patterns of a scanner in one Oniguruma regex set. The set keeps the match regions
// of its last search, so one search at a time: a thread that finds it busy searches
// pattern by pattern instead, with the same result.
class RegexScanner::PatternSet {
 public:
  explicit PatternSet(const RegexScanner& scanner) {
    std::vector<OnigRegex> regexes;
    for (std::size_t i = 0; i < scanner.count_; ++i) {
      if (OnigRegex regex = scanner.patterns_[i].get()) {
        regexes.push_back(regex);
        pattern_of_member_.push_back(static_cast<int>(i));
      }
    }
    if (onig_regset_new(&set_, static_cast<int>(regexes.size()), regexes.data()) != ONIG_NORMAL) set_ = nullptr;
    params_.assign(regexes.size(), shared_match_param());
  }

  ~PatternSet() {
    if (!set_) return;
    // The set frees the regexes it holds, and these belong to their patterns: take them
    // out first (from the back, which moves nothing).
    for (int n = onig_regset_number_of_regex(set_); n > 0; --n) onig_regset_replace(set_, n - 1, nullptr);
    onig_regset_free(set_);
  }

  PatternSet(const PatternSet&) = delete;
  PatternSet& operator=(const PatternSet&) = delete;

  bool usable() const { return set_ != nullptr; }
  std::mutex& busy() { return busy_; }

  ScanStatus search(std::string_view text, int from, ScanMatch& out) {
    const auto* str = reinterpret_cast<const OnigUChar*>(text.data());
    const auto* end = str + text.size();
    int match_position = 0;
    int member = onig_regset_search_with_param(set_, str, end, str + from, end, ONIG_REGSET_POSITION_LEAD,
                                               ONIG_OPTION_NONE, params_.data(), &match_position);
    if (member == ONIG_MISMATCH) return ScanStatus::kNoMatch;
    if (member < 0) return ScanStatus::kGaveUp;
    const OnigRegion* region = onig_regset_get_region(set_, member);
    out.pattern_index = pattern_of_member_[member];
    out.captures.resize(region->num_regs);
    for (int g = 0; g < region->num_regs; ++g) {
      out.captures[g] = region->beg[g] < 0 ? CaptureSpan{} : CaptureSpan{region->beg[g], region->end[g]};
    }
    return ScanStatus::kMatch;
  }

 private:
  OnigRegSet* set_ = nullptr;
  std::vector<int> pattern_of_member_;  // a pattern that did not compile is no member
  std::vector<OnigMatchParam*> params_;
  std::mutex busy_;
};

void ScanScratch::RegionDeleter::operator()(void* region) const {
  onig_region_free(static_cast<OnigRegion*>(region), 1);
}

ScanScratch::ScanScratch() : region_(onig_region_new()) {}
ScanScratch::~ScanScratch() = default;

RegexScanner::RegexScanner(std::vector<PatternSource> patterns)
    : patterns_(std::make_unique<Pattern[]>(patterns.size())), count_(patterns.size()) {
  initialise_oniguruma();
  for (std::size_t i = 0; i < count_; ++i) {
    patterns_[i].cacheable = !mentions_search_start(patterns[i].text);
    patterns_[i].source = std::move(patterns[i].text);
    patterns_[i].sharing = patterns[i].sharing;
  }
}

RegexScanner::RegexScanner(const std::vector<std::string>& patterns, Sharing sharing)
    : patterns_(std::make_unique<Pattern[]>(patterns.size())), count_(patterns.size()) {
  initialise_oniguruma();
  for (std::size_t i = 0; i < count_; ++i) {
    patterns_[i].source = patterns[i];
    patterns_[i].sharing = sharing;
    patterns_[i].cacheable = !mentions_search_start(patterns[i]);
  }
}

RegexScanner::~RegexScanner() = default;

bool RegexScanner::in_regular_use() const {
  if (searches_.load(std::memory_order_relaxed) >= kSearchesBeforeSet) return true;
  searches_.fetch_add(1, std::memory_order_relaxed);
  return false;
}

ScanStatus RegexScanner::find_next(const ScanText& text, int from, ScanScratch& scratch, ScanMatch& out) const {
  if (text.bytes.size() < kLongTextBytes && count_ > 1 && count_ <= kMaxSetPatterns && in_regular_use()) {
    std::call_once(set_built_, [this] { set_ = std::make_unique<PatternSet>(*this); });
    if (set_->usable()) {
      std::unique_lock lock(set_->busy(), std::try_to_lock);
      if (lock.owns_lock()) return set_->search(text.bytes, from, out);
    }
  }
  return find_next_one_by_one(text, from, scratch, out);
}

ScanStatus RegexScanner::find_next_one_by_one(const ScanText& text, int from, ScanScratch& scratch,
                                              ScanMatch& out) const {
  auto& cache = scratch.cached_[this];
  if (cache.size() != count_) cache.assign(count_, {});
  auto* region = static_cast<OnigRegion*>(scratch.region_.get());
  const auto* str = reinterpret_cast<const OnigUChar*>(text.bytes.data());
  const auto* end = str + text.bytes.size();

  int best_index = -1;
  int best_start = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    Pattern& pattern = patterns_[i];
    ScanScratch::CachedResult& cached = cache[i];
    bool reuse = pattern.cacheable && cached.text_id == text.id && cached.searched_from <= from &&
                 (!cached.matched || cached.captures[0].start >= from);
    if (!reuse) {
      OnigRegex regex = pattern.get();
      if (!regex) continue;
      int found = onig_search_with_param(regex, str, end, str + from, end, region, ONIG_OPTION_NONE,
                                         shared_match_param());
      if (found == ONIG_MISMATCH) {
        cached.matched = false;
      } else if (found < 0) {
        return ScanStatus::kGaveUp;
      } else {
        cached.matched = true;
        cached.captures.resize(region->num_regs);
        for (int g = 0; g < region->num_regs; ++g) {
          cached.captures[g] = region->beg[g] < 0 ? CaptureSpan{} : CaptureSpan{region->beg[g], region->end[g]};
        }
      }
      cached.text_id = text.id;
      cached.searched_from = from;
    }
    if (!cached.matched) continue;
    int start = cached.captures[0].start;
    if (best_index < 0 || start < best_start) {
      best_index = static_cast<int>(i);
      best_start = start;
      if (start == from) break;
    }
  }
  if (best_index < 0) return ScanStatus::kNoMatch;
  out.pattern_index = best_index;
  out.captures = cache[best_index].captures;
  return ScanStatus::kMatch;
}

}  // namespace quillo::highlight::detail
