#include "regex_scanner.hpp"

#include <oniguruma.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>

namespace quillo::highlight::detail {
namespace {

// Backtracking budgets of one search. A pattern that backtracks catastrophically on a
// long line (nested quantifiers over a run of the same character) stops here instead of
// running for minutes; the tokenizer then writes the rest of that line unstyled.
constexpr unsigned long kRetryLimitInMatch = 1'000'000;
constexpr unsigned long kRetryLimitInSearch = 10'000'000;

// Texts at least this long are always searched ahead, where Oniguruma's search limit
// bounds the work of each pattern; shorter ones may also be tried position by position.
constexpr std::size_t kLongTextBytes = 1000;

// A scanner's first searches try both ways in turn, timed; the faster one is kept.
constexpr unsigned kTrialSearches = 48;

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

// Time spent compiling, so that timing a search can leave it out.
thread_local std::chrono::steady_clock::duration compile_time_on_this_thread{};

void copy_region(const OnigRegion& region, std::vector<CaptureSpan>& captures) {
  captures.resize(region.num_regs);
  for (int g = 0; g < region.num_regs; ++g) {
    captures[g] = region.beg[g] < 0 ? CaptureSpan{} : CaptureSpan{region.beg[g], region.end[g]};
  }
}

}  // namespace

struct RegexScanner::Pattern {
  std::string source;
  // A result found from an earlier start stays valid for a later one unless the pattern
  // anchors on the search start itself.
  bool cacheable = true;
  // What a match can start with, so that a search can skip the pattern without running it.
  ByteSet first_bytes = ByteSet::all();
  // Compiling is the costly part of a large grammar's first line (Unicode classes), and
  // a scan often stops before reaching its last patterns, so each compiles on demand.
  Sharing sharing = Sharing::kPrivate;
  std::once_flag compiled;
  std::shared_ptr<std::remove_pointer_t<OnigRegex>> owned;
  OnigRegex regex = nullptr;

  OnigRegex get() {
    std::call_once(compiled, [this] {
      const auto started = std::chrono::steady_clock::now();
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
      compile_time_on_this_thread += std::chrono::steady_clock::now() - started;
    });
    return regex;
  }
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
    patterns_[i].first_bytes = possible_first_bytes(patterns[i].text);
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
    patterns_[i].first_bytes = possible_first_bytes(patterns[i]);
  }
}

RegexScanner::~RegexScanner() = default;

ScanStatus RegexScanner::find_next(const ScanText& text, int from, ScanScratch& scratch, ScanMatch& out) const {
  if (text.bytes.size() >= kLongTextBytes) return find_searching_ahead(text, from, scratch, out);
  switch (way_.load(std::memory_order_relaxed)) {
    case kAtPositions:
      return find_at_positions(text, from, scratch, out);
    case kSearchingAhead:
      return find_searching_ahead(text, from, scratch, out);
    default:
      break;
  }
  const unsigned trial = trials_.fetch_add(1, std::memory_order_relaxed);
  if (trial >= kTrialSearches) return find_at_positions(text, from, scratch, out);  // another thread decides
  // Which way wins depends on the patterns (a few huge ones that rarely match are cheaper
  // to search ahead once per line than to try at every position), so the first searches
  // of each scanner alternate and are timed, leaving out the time spent compiling.
  const bool at_positions = trial % 2 == 0;
  const auto compile_time_before = compile_time_on_this_thread;
  const auto started = std::chrono::steady_clock::now();
  ScanStatus status = at_positions ? find_at_positions(text, from, scratch, out)
                                   : find_searching_ahead(text, from, scratch, out);
  const auto spent = std::chrono::steady_clock::now() - started - (compile_time_on_this_thread - compile_time_before);
  trial_time_[at_positions ? 0 : 1].fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count(),
                                              std::memory_order_relaxed);
  if (trial + 1 == kTrialSearches) {
    bool positions_faster = trial_time_[0].load(std::memory_order_relaxed) <= trial_time_[1].load(std::memory_order_relaxed);
    way_.store(positions_faster ? kAtPositions : kSearchingAhead, std::memory_order_relaxed);
  }
  return status;
}

// For each byte value, the patterns a match can start with it, in list order; and the
// patterns that cannot be placed that way (any byte, or anchored on the search start).
struct RegexScanner::FirstByteTable {
  std::array<std::uint32_t, 257> offsets{};
  std::vector<std::uint16_t> by_byte;
  std::vector<int> unplaced;

  explicit FirstByteTable(const RegexScanner& scanner) {
    std::vector<int> placed;
    for (std::size_t i = 0; i < scanner.count_; ++i) {
      const Pattern& pattern = scanner.patterns_[i];
      bool placeable = !pattern.first_bytes.is_all() && pattern.cacheable && i <= 0xFFFF;
      (placeable ? placed : unplaced).push_back(static_cast<int>(i));
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
      offsets[byte] = static_cast<std::uint32_t>(by_byte.size());
      for (int i : placed) {
        if (scanner.patterns_[i].first_bytes.contains(static_cast<unsigned char>(byte))) {
          by_byte.push_back(static_cast<std::uint16_t>(i));
        }
      }
    }
    offsets[256] = static_cast<std::uint32_t>(by_byte.size());
  }
};

bool RegexScanner::reusable(int index, const ScanText& text, int from, const ScanScratch::CachedResult& cached) const {
  return patterns_[index].cacheable && cached.text_id == text.id && cached.searched_from <= from &&
         (!cached.matched || cached.captures[0].start >= from);
}

bool RegexScanner::search_pattern(int index, const ScanText& text, int from, int search_start,
                                  std::vector<ScanScratch::CachedResult>& cache, ScanScratch& scratch) const {
  ScanScratch::CachedResult& cached = cache[index];
  if (reusable(index, text, from, cached)) return true;
  cached.text_id = text.id;
  cached.searched_from = from;
  cached.matched = false;
  OnigRegex regex = patterns_[index].get();
  if (!regex) return true;
  auto* region = static_cast<OnigRegion*>(scratch.region_.get());
  const auto* str = reinterpret_cast<const OnigUChar*>(text.bytes.data());
  const auto* end = str + text.bytes.size();
  int found = onig_search_with_param(regex, str, end, str + search_start, end, region, ONIG_OPTION_NONE,
                                     shared_match_param());
  if (found == ONIG_MISMATCH) return true;
  if (found < 0) {
    cached.text_id = 0;
    return false;
  }
  cached.matched = true;
  copy_region(*region, cached.captures);
  return true;
}

std::vector<ScanScratch::CachedResult>& RegexScanner::results_in(ScanScratch& scratch) const {
  auto& cache = scratch.cached_[this];
  if (cache.size() != count_) cache.assign(count_, {});
  return cache;
}

ScanStatus RegexScanner::find_at_positions(const ScanText& text, int from, ScanScratch& scratch,
                                           ScanMatch& out) const {
  std::call_once(table_built_, [this] { table_ = std::make_unique<FirstByteTable>(*this); });
  auto& cache = results_in(scratch);

  // Patterns the table cannot place are searched ahead.
  int best_index = -1;
  int best_start = 0;
  for (int index : table_->unplaced) {
    if (!patterns_[index].first_bytes.intersects(text.present)) continue;
    if (!search_pattern(index, text, from, from, cache, scratch)) return ScanStatus::kGaveUp;
    const ScanScratch::CachedResult& cached = cache[index];
    if (cached.matched && (best_index < 0 || cached.captures[0].start < best_start)) {
      best_index = index;
      best_start = cached.captures[0].start;
    }
  }

  // The rest are tried where the text holds a byte they can start with, position by
  // position, so the search ends at the first place one of them matches.
  auto* region = static_cast<OnigRegion*>(scratch.region_.get());
  const auto* str = reinterpret_cast<const OnigUChar*>(text.bytes.data());
  const auto* end = str + text.bytes.size();
  const int last = best_index < 0 ? static_cast<int>(text.bytes.size()) - 1
                                  : std::min(best_start, static_cast<int>(text.bytes.size()) - 1);
  for (int position = from; position <= last; ++position) {
    auto byte = static_cast<unsigned char>(text.bytes[position]);
    for (std::uint32_t k = table_->offsets[byte]; k < table_->offsets[byte + 1]; ++k) {
      int index = table_->by_byte[k];
      if (best_index >= 0 && position == best_start && index > best_index) break;  // the earlier-listed one wins
      OnigRegex regex = patterns_[index].get();
      if (!regex) continue;
      int found = onig_match_with_param(regex, str, end, str + position, region, ONIG_OPTION_NONE,
                                        shared_match_param());
      if (found == ONIG_MISMATCH) continue;
      if (found < 0) return ScanStatus::kGaveUp;
      out.pattern_index = index;
      copy_region(*region, out.captures);
      return ScanStatus::kMatch;
    }
  }
  if (best_index < 0) return ScanStatus::kNoMatch;
  out.pattern_index = best_index;
  out.captures = cache[best_index].captures;
  return ScanStatus::kMatch;
}

ScanStatus RegexScanner::find_searching_ahead(const ScanText& text, int from, ScanScratch& scratch,
                                              ScanMatch& out) const {
  auto& cache = results_in(scratch);
  const int length = static_cast<int>(text.bytes.size());
  int best_index = -1;
  int best_start = 0;
  // Whether a match of pattern `index` starting at `start` would come before the best so far.
  auto beats_best = [&](int start, int index) {
    return best_index < 0 || start < best_start || (start == best_start && index < best_index);
  };

  // What this text already answered; then where each other pattern could first match, so
  // that only one that could start before the best match so far is searched at all.
  auto& candidates = scratch.candidates_;
  candidates.clear();
  for (std::size_t i = 0; i < count_; ++i) {
    const int index = static_cast<int>(i);
    if (!patterns_[i].first_bytes.intersects(text.present)) continue;
    const ScanScratch::CachedResult& cached = cache[i];
    if (!reusable(index, text, from, cached)) {
      candidates.emplace_back(from, index);
    } else if (cached.matched && beats_best(cached.captures[0].start, index)) {
      best_index = index;
      best_start = cached.captures[0].start;
    }
  }
  std::size_t kept = 0;
  for (auto [position, index] : candidates) {
    const Pattern& pattern = patterns_[index];
    if (!pattern.first_bytes.is_all() && pattern.cacheable) {
      const int limit = best_index < 0 ? length : std::min(best_start + 1, length);
      while (position < limit && !pattern.first_bytes.contains(static_cast<unsigned char>(text.bytes[position]))) {
        ++position;
      }
      if (position == length) {  // no byte it can start with in the rest of the text
        ScanScratch::CachedResult& cached = cache[index];
        cached.text_id = text.id;
        cached.searched_from = from;
        cached.matched = false;
        continue;
      }
      if (position == limit) continue;  // cannot start before the best so far
    }
    candidates[kept++] = {position, index};
  }
  candidates.resize(kept);
  std::sort(candidates.begin(), candidates.end());

  for (auto [position, index] : candidates) {
    // In order of where they could start: once one cannot beat the best, none after it can.
    if (!beats_best(position, index)) break;
    // From `position` the search finds what it would from `from`, as nothing can start
    // before it; a pattern with \G must start at `from` itself.
    const int search_start = patterns_[index].cacheable ? position : from;
    if (!search_pattern(index, text, from, search_start, cache, scratch)) return ScanStatus::kGaveUp;
    const ScanScratch::CachedResult& cached = cache[index];
    if (cached.matched && beats_best(cached.captures[0].start, index)) {
      best_index = index;
      best_start = cached.captures[0].start;
    }
  }
  if (best_index < 0) return ScanStatus::kNoMatch;
  out.pattern_index = best_index;
  out.captures = cache[best_index].captures;
  return ScanStatus::kMatch;
}

}  // namespace quillo::highlight::detail
