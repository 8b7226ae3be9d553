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

// Compiled regexes by source, shared by every scanner of the built-in grammars: large
// grammars list the same patterns in many rules, and compiling one (Unicode classes) can
// cost milliseconds. Holds only grammar sources, so it is bounded by the built-in set.
class SharedRegexes {
 public:
  OnigRegex get(const std::string& source) {
    std::lock_guard lock(mutex_);
    auto [it, added] = regexes_.try_emplace(source);
    if (added) it->second = compile(source);
    return it->second.get();
  }

  static RegexHandle compile(const std::string& source) {
    OnigRegex raw = nullptr;
    OnigErrorInfo error_info;
    const auto* begin = reinterpret_cast<const OnigUChar*>(source.data());
    if (onig_new(&raw, begin, begin + source.size(), ONIG_OPTION_CAPTURE_GROUP, ONIG_ENCODING_UTF8,
                 ONIG_SYNTAX_DEFAULT, &error_info) != ONIG_NORMAL) {
      return nullptr;
    }
    return RegexHandle(raw);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, RegexHandle> regexes_;
};

SharedRegexes& shared_regexes() {
  static SharedRegexes* regexes = new SharedRegexes();  // never destroyed: scanners may outlive statics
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
  bool shared = false;
  std::once_flag compiled;
  RegexHandle owned;
  OnigRegex regex = nullptr;

  OnigRegex get() {
    std::call_once(compiled, [this] {
      if (shared) {
        regex = shared_regexes().get(source);
      } else {
        owned = SharedRegexes::compile(source);
        regex = owned.get();
      }
    });
    return regex;
  }
};

void ScanScratch::RegionDeleter::operator()(void* region) const {
  onig_region_free(static_cast<OnigRegion*>(region), 1);
}

ScanScratch::ScanScratch() : region_(onig_region_new()) {}
ScanScratch::~ScanScratch() = default;

RegexScanner::RegexScanner(const std::vector<std::string>& patterns, Sharing sharing)
    : patterns_(std::make_unique<Pattern[]>(patterns.size())), count_(patterns.size()) {
  initialise_oniguruma();
  for (std::size_t i = 0; i < count_; ++i) {
    patterns_[i].source = patterns[i];
    patterns_[i].shared = sharing == Sharing::kShareCompiled;
    patterns_[i].cacheable = !mentions_search_start(patterns[i]);
  }
}

RegexScanner::~RegexScanner() = default;

ScanStatus RegexScanner::find_next(const ScanText& text, int from, ScanScratch& scratch, ScanMatch& out) const {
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
