#include "regex_scanner.hpp"

#include "literal_alternation.hpp"
#include "pattern_facts_table.hpp"

#include <oniguruma.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <mutex>
#include <optional>

namespace quillo::highlight::detail {
namespace {

// Backtracking budgets of one search. A pattern that backtracks catastrophically on a
// long line (nested quantifiers over a run of the same character) stops here instead of
// running for minutes; the tokenizer then writes the rest of that line unstyled.
constexpr unsigned long kRetryLimitInMatch = 1'000'000;
constexpr unsigned long kRetryLimitInSearch = 10'000'000;

// Trying a pattern at one position cannot use what Oniguruma's search knows (a literal it
// needs, a class it must start with), and a pattern that starts by consuming a run of
// spaces costs the length of the run at every position of it. After this many failed
// tries in one text a pattern is searched ahead instead, which bounds its work per text.
constexpr int kTriesBeforeSearching = 8;

// Texts at least this long are always searched ahead, where Oniguruma's search limit
// bounds the work of each pattern; shorter ones may also be tried position by position.
constexpr std::size_t kLongTextBytes = 1000;

// A scanner in regular use tries each way in turn on this many searches, timed, and
// keeps the fastest; its first searches only try positions. Each way takes runs of
// consecutive searches, so that searching ahead is timed with the results it keeps.
constexpr unsigned kSearchesBeforeTrial = 16;
constexpr unsigned kTrialRun = 8;
constexpr unsigned kTrialSearches = 96;

// A set search allocates and clears per-pattern state on every call, which outweighs its
// gain for scanners with hundreds of patterns (assembly grammars list every mnemonic).
constexpr std::size_t kMaxSetPatterns = 200;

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

// How a compiled regex reads classes and case: with all of Unicode, or only ASCII. Building
// a class such as `[_$[:alpha:]]` means inserting hundreds of Unicode ranges, and folding
// the case of a class means walking Unicode's whole folding table; a large grammar's first
// lines pay that for each class of each pattern they reach. A text with no byte from 0x80
// up mostly cannot tell the readings apart (see `ascii_reading_matches_alike`), so a
// pattern tried at one position of such a text uses the ASCII reading, and so do the
// searches of a scanner's first few calls (a first small block). Later searches use the
// Unicode one: Oniguruma plans its search less well for some patterns under the ASCII
// reading (TypeScript's long look-aheads search up to 30 times slower).
enum Reading : int { kUnicodeReading, kAsciiReading };

Reading reading_for(const ScanText& text) { return text.present.ascii_only() ? kAsciiReading : kUnicodeReading; }

RegexHandle compile_regex(const std::string& source, Reading reading) {
  OnigOptionType options = ONIG_OPTION_CAPTURE_GROUP;
  if (reading == kAsciiReading) {
    options |= ONIG_OPTION_POSIX_IS_ASCII | ONIG_OPTION_WORD_IS_ASCII | ONIG_OPTION_DIGIT_IS_ASCII |
               ONIG_OPTION_SPACE_IS_ASCII | ONIG_OPTION_IGNORECASE_IS_ASCII;
  }
  OnigRegex raw = nullptr;
  OnigErrorInfo error_info;
  const auto* begin = reinterpret_cast<const OnigUChar*>(source.data());
  if (onig_new(&raw, begin, begin + source.size(), options, ONIG_ENCODING_UTF8, ONIG_SYNTAX_DEFAULT,
               &error_info) != ONIG_NORMAL) {
    return nullptr;
  }
  return RegexHandle(raw);
}

// Compiled regexes by source, shared by every scanner of the built-in grammars: large
// grammars list the same patterns in many rules, and compiling one (Unicode classes) can
// cost milliseconds. Holds only grammar sources, so it is bounded by the built-in set.
class SharedRegexes {
 public:
  OnigRegex get(const std::string& source, Reading reading) {
    std::lock_guard lock(mutex_);
    auto [it, added] = regexes_[reading].try_emplace(source);
    if (added) it->second = compile_regex(source, reading);
    return it->second.get();
  }

  // Reading a pattern's facts is cheap but not free, and a large grammar's patterns recur
  // in many scanners; the built-in grammars' patterns were read at build time. Each
  // distinct source also gets a small id, under which the search results of every scanner
  // that lists it are kept together.
  struct Identity {
    ByteSet first_bytes;
    int id = 0;
  };
  Identity identity(const std::string& source) {
    std::lock_guard lock(mutex_);
    auto [it, added] = identities_.try_emplace(source);
    if (added) {
      const auto known = built_in_pattern_facts().find(source);
      it->second = {known ? known->first_bytes : possible_first_bytes(source), static_cast<int>(identities_.size() - 1)};
    }
    return it->second;
  }
  PatternFacts facts(const std::string& source) {
    std::lock_guard lock(mutex_);
    auto [it, added] = facts_.try_emplace(source);
    if (added) {
      auto known = built_in_pattern_facts().find(source);
      it->second = known ? std::move(known->facts) : read_pattern_facts(source);
    }
    return it->second;
  }
  const LiteralAlternation* literal(const Identity& identity, const std::string& source) {
    std::lock_guard lock(mutex_);
    if (literals_.size() <= static_cast<std::size_t>(identity.id)) literals_.resize(identity.id + 1);
    auto& slot = literals_[identity.id];
    if (!slot.read) slot = {true, LiteralAlternation::recognise(source)};
    return slot.matcher.get();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, RegexHandle> regexes_[2];
  std::unordered_map<std::string, Identity> identities_;
  std::unordered_map<std::string, PatternFacts> facts_;
  struct Literal {
    bool read = false;
    std::unique_ptr<LiteralAlternation> matcher;
  };
  std::vector<Literal> literals_;  // by identity id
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
  std::shared_ptr<std::remove_pointer_t<OnigRegex>> get(const std::string& source, Reading reading) {
    std::lock_guard lock(mutex_);
    auto& regexes = regexes_[reading];
    if (auto it = regexes.find(source); it != regexes.end()) return it->second;
    if (regexes.size() >= kMaxRecent) regexes.clear();
    std::shared_ptr<std::remove_pointer_t<OnigRegex>> compiled = compile_regex(source, reading);
    regexes.emplace(source, compiled);
    return compiled;
  }

 private:
  static constexpr std::size_t kMaxRecent = 1024;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<std::remove_pointer_t<OnigRegex>>> regexes_[2];
};

RecentRegexes& recent_regexes() {
  static RecentRegexes* regexes = new RecentRegexes();  // never destroyed, like the shared set
  return *regexes;
}

bool mentions_search_start(std::string_view pattern) {
  // From escape to escape: every scanner built asks this of each of its patterns, and
  // large grammars list the same kilobyte-long ones in many rules.
  for (std::size_t i = pattern.find('\\'); i != std::string_view::npos && i + 1 < pattern.size();
       i = pattern.find('\\', i + 2)) {
    if (pattern[i + 1] == 'G') return true;
  }
  return false;
}

// Whether the ASCII reading of a pattern (classes and case folding limited to ASCII) finds
// the same matches in every ASCII text as the Unicode reading. Classes always do: each
// ASCII byte is in a class under both readings or neither. Case folding does too unless
// the pattern can name a non-ASCII character, which may fold to ASCII: the Kelvin sign to
// "k", the sharp s to "ss", and a negated class such as `[[:^alpha:]]` holds both under
// the ASCII reading of its class. Read generously: any option group naming `i`, and any
// non-ASCII byte, code point escape, property or negated class item, counts.
bool ascii_reading_matches_alike(std::string_view pattern) {
  bool ignores_case = false;
  bool may_name_non_ascii = false;
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const auto c = static_cast<unsigned char>(pattern[i]);
    if (pattern.substr(i, kUnmatchableCharacter.size()) == kUnmatchableCharacter) {
      i += kUnmatchableCharacter.size() - 1;  // has no case variants
    } else if (c >= 0x80) {
      may_name_non_ascii = true;
    } else if (c == '\\' && i + 1 < pattern.size()) {
      const char escaped = pattern[++i];
      const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
      const char after = i + 2 < pattern.size() ? pattern[i + 2] : '\0';
      if (std::string_view("WSDHPpuocCM").find(escaped) != std::string_view::npos ||
          (escaped == 'x' && (next == '{' || (std::isxdigit(static_cast<unsigned char>(next)) && next >= '8'))) ||
          ((escaped == '2' || escaped == '3') && octal(next) && octal(after))) {
        may_name_non_ascii = true;
      }
    } else if (pattern.substr(i, 3) == "[:^") {
      may_name_non_ascii = true;
    } else if (pattern.substr(i, 2) == "(?") {
      for (std::size_t k = i + 2;
           k < pattern.size() && (std::isalpha(static_cast<unsigned char>(pattern[k])) || pattern[k] == '-'); ++k) {
        if (pattern[k] == 'i') ignores_case = true;
      }
    }
  }
  return !ignores_case || !may_name_non_ascii;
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
  // The source's process-wide id when it is shared (its results are kept by that id), or -1.
  int shared_id = -1;
  // A result found from an earlier start stays valid for a later one unless the pattern
  // anchors on the search start itself.
  bool cacheable = true;
  // What a match can start with, so that a search can skip the pattern without running it;
  // and what else its text tells of where it can match.
  ByteSet first_bytes = ByteSet::all();

  // The rest of the facts, read when a search first considers the pattern: reading all
  // of a large grammar's patterns would cost a small first block more than it saves.
  const PatternFacts& facts() {
    if (!facts_ready.load(std::memory_order_acquire)) {
      std::call_once(facts_once, [&] {
        if (literal()) {
          // Its matcher rules out places about as fast as the facts would, and reading
          // the facts of a list of hundreds of words costs more than matching it.
          facts_storage.first = first_bytes;
        } else {
          facts_storage =
              sharing == Sharing::kShareCompiled ? shared_regexes().facts(source) : read_pattern_facts(source);
        }
        placed_by_neighbours =
            facts_storage.line_start_only || !facts_storage.may_start_text || !facts_storage.before.is_all();
        facts_ready.store(true, std::memory_order_release);
      });
    }
    return facts_storage;
  }
  // Whether the byte before a position can rule the pattern out there (once `facts()` ran).
  bool placed_by_neighbours = false;
  std::atomic<bool> facts_ready{false};
  std::once_flag facts_once;
  PatternFacts facts_storage;
  // Compiling is the costly part of a large grammar's first line (Unicode classes), and
  // a scan often stops before reaching its last patterns, so each compiles on demand,
  // once for each reading that a text needs.
  Sharing sharing = Sharing::kPrivate;
  struct Compiled {
    std::once_flag once;
    std::shared_ptr<std::remove_pointer_t<OnigRegex>> owned;
    OnigRegex regex = nullptr;
  };
  Compiled compiled[2];

  // A word list is matched without Oniguruma, which never compiles it unless the list's
  // matcher is unsure of a text (see literal_alternation.hpp); read when first searched.
  const LiteralAlternation* literal() {
    std::call_once(literal_once, [&] {
      if (sharing == Sharing::kShareCompiled) {
        literal_matcher = shared_regexes().literal({first_bytes, shared_id}, source);
      } else {
        owned_literal = LiteralAlternation::recognise(source);
        literal_matcher = owned_literal.get();
      }
    });
    return literal_matcher;
  }
  std::once_flag literal_once;
  const LiteralAlternation* literal_matcher = nullptr;
  std::unique_ptr<LiteralAlternation> owned_literal;

  OnigRegex get(Reading reading) {
    Compiled& slot = compiled[reading];
    std::call_once(slot.once, [&] {
      if (reading == kAsciiReading && !ascii_reading_matches_alike(source)) {
        slot.regex = get(kUnicodeReading);
        return;
      }
      const auto started = std::chrono::steady_clock::now();
      switch (sharing) {
        case Sharing::kShareCompiled:
          slot.regex = shared_regexes().get(source, reading);
          break;
        case Sharing::kShareRecent:
          slot.owned = recent_regexes().get(source, reading);
          slot.regex = slot.owned.get();
          break;
        case Sharing::kPrivate:
          slot.owned = compile_regex(source, reading);
          slot.regex = slot.owned.get();
          break;
      }
      compile_time_on_this_thread += std::chrono::steady_clock::now() - started;
      // Never weaker than the Unicode reading: a pattern that compiles only under it
      // still matches (the ASCII options only narrow classes, so this is not expected).
      if (reading == kAsciiReading && slot.regex == nullptr) slot.regex = get(kUnicodeReading);
    });
    return slot.regex;
  }
};

// All patterns of a scanner in one Oniguruma regex set. The set keeps the match regions
// of its last search, so one search at a time: a thread that finds it busy searches
// pattern by pattern instead, with the same result.
class RegexScanner::PatternSet {
 public:
  explicit PatternSet(const RegexScanner& scanner) : patterns_(scanner.patterns_.get()) {
    std::vector<OnigRegex> regexes;
    for (std::size_t i = 0; i < scanner.count_; ++i) {
      if (!scanner.word_lists_by_oniguruma_ && scanner.patterns_[i].literal()) {
        word_lists_.push_back(static_cast<int>(i));
      } else if (OnigRegex regex = scanner.patterns_[i].get(kUnicodeReading)) {
        regexes.push_back(regex);
        pattern_of_member_.push_back(static_cast<int>(i));
      }
    }
    if (!regexes.empty() &&
        onig_regset_new(&set_, static_cast<int>(regexes.size()), regexes.data()) != ONIG_NORMAL) {
      set_ = nullptr;
    }
    usable_ = set_ != nullptr || regexes.empty();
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

  bool usable() const { return usable_; }
  std::mutex& busy() { return busy_; }

  /// nullopt when a word list's matcher is unsure of the text: search another way.
  std::optional<ScanStatus> search(const ScanText& text, int from, ScanMatch& out) {
    ScanStatus status = ScanStatus::kNoMatch;
    if (set_) {
      const auto* str = reinterpret_cast<const OnigUChar*>(text.bytes.data());
      const auto* end = str + text.bytes.size();
      int match_position = 0;
      int member = onig_regset_search_with_param(set_, str, end, str + from, end, ONIG_REGSET_POSITION_LEAD,
                                                 ONIG_OPTION_NONE, params_.data(), &match_position);
      if (member >= 0) {
        const OnigRegion* region = onig_regset_get_region(set_, member);
        out.pattern_index = pattern_of_member_[member];
        copy_region(*region, out.captures);
        status = ScanStatus::kMatch;
      } else if (member != ONIG_MISMATCH) {
        return ScanStatus::kGaveUp;
      }
    }
    // The word lists are no members; the earliest match wins, the first listed on a tie.
    for (int index : word_lists_) {
      const LiteralAlternation::Outcome outcome =
          patterns_[index].literal()->search(text.bytes, text.present.ascii_only(), from, words_found_);
      if (outcome == LiteralAlternation::Outcome::kUnsure) return std::nullopt;
      if (outcome == LiteralAlternation::Outcome::kNoMatch) continue;
      if (status == ScanStatus::kNoMatch || words_found_[0].start < out.captures[0].start ||
          (words_found_[0].start == out.captures[0].start && index < out.pattern_index)) {
        out.pattern_index = index;
        out.captures = words_found_;
        status = ScanStatus::kMatch;
      }
    }
    return status;
  }

 private:
  Pattern* patterns_;
  OnigRegSet* set_ = nullptr;
  bool usable_ = false;
  std::vector<int> pattern_of_member_;  // a pattern that did not compile is no member
  std::vector<int> word_lists_;         // patterns matched without Oniguruma
  std::vector<CaptureSpan> words_found_;
  std::vector<OnigMatchParam*> params_;
  std::mutex busy_;
};

void ScanScratch::RegionDeleter::operator()(void* region) const {
  onig_region_free(static_cast<OnigRegion*>(region), 1);
}

ScanScratch::ScanScratch() : region_(onig_region_new()) {}
ScanScratch::~ScanScratch() = default;

std::uint64_t ScanScratch::next_text_id() {
  static std::atomic<std::uint64_t> last_id{0};
  return last_id.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Results of shared pattern sources by source id, for every scanner and scratch of this
// thread. Rules of a grammar list the same patterns over and over (a language's expression
// patterns recur in every bracket, call and template rule), so a line searched under one
// rule has mostly been searched under the one before; text ids, unique in the process, say
// which results are still about the text at hand. Kept across blocks, so a new block does
// not clear a table as long as every source seen so far. Bounded by the number of distinct grammar
// sources.
std::vector<ScanScratch::CachedResult>& RegexScanner::thread_results() {
  thread_local std::vector<ScanScratch::CachedResult> results;
  return results;
}

// Where the results of a scanner's patterns are kept: the thread's table for shared
// sources, the scratch's own list of the scanner for the rest.
class RegexScanner::Results {
 public:
  Results(const RegexScanner& scanner, ScanScratch::CachedResult* own, ScanScratch::CachedResult* shared)
      : patterns_(scanner.patterns_.get()), own_(own), shared_(shared) {}
  ScanScratch::CachedResult& operator[](std::size_t index) const {
    const int id = patterns_[index].shared_id;
    return id >= 0 ? shared_[id] : own_[index];
  }

 private:
  const Pattern* patterns_;
  ScanScratch::CachedResult* own_;
  ScanScratch::CachedResult* shared_;
};

// For each byte value, the patterns a match can start with it, in list order; and the
// patterns that cannot be placed that way (any byte, or anchored on the search start).
// Complete before the constructor, which destroys `table_` when it throws.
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
    // Count each byte's patterns, then place them; patterns go in list order.
    for (int i : placed) scanner.patterns_[i].first_bytes.for_each([&](unsigned char byte) { ++offsets[byte + 1]; });
    for (unsigned byte = 0; byte < 256; ++byte) offsets[byte + 1] += offsets[byte];
    by_byte.resize(offsets[256]);
    std::array<std::uint32_t, 256> next;
    std::copy_n(offsets.begin(), 256, next.begin());
    for (int i : placed) {
      scanner.patterns_[i].first_bytes.for_each(
          [&](unsigned char byte) { by_byte[next[byte]++] = static_cast<std::uint16_t>(i); });
    }
  }
};

RegexScanner::RegexScanner(std::vector<PatternSource> patterns)
    : patterns_(std::make_unique<Pattern[]>(patterns.size())), count_(patterns.size()) {
  initialise_oniguruma();
  for (std::size_t i = 0; i < count_; ++i) {
    patterns_[i].cacheable = !mentions_search_start(patterns[i].text);
    if (patterns[i].sharing == Sharing::kShareCompiled) {
      const auto identity = shared_regexes().identity(patterns[i].text);
      patterns_[i].first_bytes = identity.first_bytes;
      patterns_[i].shared_id = identity.id;
      max_shared_id_ = std::max(max_shared_id_, identity.id);
    } else {
      patterns_[i].first_bytes = possible_first_bytes(patterns[i].text);
      has_own_results_ = true;
    }
    patterns_[i].source = std::move(patterns[i].text);
    patterns_[i].sharing = patterns[i].sharing;
  }
}

RegexScanner::RegexScanner(const std::vector<std::string>& patterns, Sharing sharing)
    : RegexScanner([&] {
        std::vector<PatternSource> sources;
        sources.reserve(patterns.size());
        for (const std::string& text : patterns) sources.push_back({text, sharing});
        return sources;
      }()) {}

RegexScanner::~RegexScanner() = default;

ScanStatus RegexScanner::find_next(const ScanText& text, int from, ScanScratch& scratch, ScanMatch& out) const {
  if (text.bytes.size() >= kLongTextBytes) return find_searching_ahead(text, from, scratch, out);
  Way way = static_cast<Way>(way_.load(std::memory_order_relaxed));
  if (way != kTrying) return find_by(way, text, from, scratch, out);
  const unsigned search = searches_.fetch_add(1, std::memory_order_relaxed);
  // The other ways compile more patterns, which a scanner used only a few times (a first
  // small block) should not pay for; past the trial another thread is about to decide.
  if (search < kSearchesBeforeTrial) return find_at_positions(text, from, scratch, out, /*first_searches=*/true);
  if (search >= kSearchesBeforeTrial + kTrialSearches) return find_at_positions(text, from, scratch, out);
  // Which way wins depends on the patterns (a few huge ones that rarely match are cheaper
  // to search ahead once per line than to try at every position; many cheap ones that
  // all start with common bytes are cheapest in one set), so each scanner's searches
  // take the ways in turn for a while, timed without the time spent compiling.
  const unsigned trial = search - kSearchesBeforeTrial;
  const bool set_possible = count_ > 1 && count_ <= kMaxSetPatterns;
  const int ways = set_possible ? 3 : 2;
  const int slot = static_cast<int>((trial / kTrialRun) % ways);
  static constexpr Way kWays[] = {kAtPositions, kSearchingAhead, kAllAtOnce};  // the set last: it may not be possible
  const auto compile_time_before = compile_time_on_this_thread;
  const auto started = std::chrono::steady_clock::now();
  ScanStatus status = find_by(kWays[slot], text, from, scratch, out);
  const auto spent = std::chrono::steady_clock::now() - started - (compile_time_on_this_thread - compile_time_before);
  trial_time_[slot].fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count(),
                              std::memory_order_relaxed);
  if (trial + 1 == kTrialSearches) {
    int fastest = 0;
    for (int i = 1; i < ways; ++i) {
      if (trial_time_[i].load(std::memory_order_relaxed) < trial_time_[fastest].load(std::memory_order_relaxed)) {
        fastest = i;
      }
    }
    way_.store(kWays[fastest], std::memory_order_relaxed);
  }
  return status;
}

ScanStatus RegexScanner::find_by(Way way, const ScanText& text, int from, ScanScratch& scratch, ScanMatch& out) const {
  if (way == kAllAtOnce) {
    std::call_once(set_built_, [this] { set_ = std::make_unique<PatternSet>(*this); });
    if (set_->usable()) {
      std::unique_lock lock(set_->busy(), std::try_to_lock);
      if (lock.owns_lock()) {
        if (std::optional<ScanStatus> status = set_->search(text, from, out)) return *status;
      }
    }
    return find_searching_ahead(text, from, scratch, out);
  }
  if (way == kSearchingAhead) return find_searching_ahead(text, from, scratch, out);
  return find_at_positions(text, from, scratch, out);
}

bool RegexScanner::reusable(int index, const ScanText& text, int from, const ScanScratch::CachedResult& cached) const {
  return patterns_[index].cacheable && cached.text_id == text.id && cached.searched_from <= from &&
         (!cached.matched || cached.captures[0].start >= from);
}

bool RegexScanner::search_pattern(int index, const ScanText& text, int from, int search_start,
                                  const Results& cache, ScanScratch& scratch,
                                  bool ascii_reading_allowed) const {
  ScanScratch::CachedResult& cached = cache[index];
  if (reusable(index, text, from, cached)) return true;
  cached.text_id = text.id;
  cached.searched_from = from;
  cached.matched = false;
  if (const LiteralAlternation* literal = word_lists_by_oniguruma_ ? nullptr : patterns_[index].literal()) {
    const auto outcome = literal->search(text.bytes, text.present.ascii_only(), search_start, cached.captures);
    if (outcome != LiteralAlternation::Outcome::kUnsure) {
      cached.matched = outcome == LiteralAlternation::Outcome::kMatch;
      return true;
    }
  }
  OnigRegex regex = patterns_[index].get(ascii_reading_allowed ? reading_for(text) : kUnicodeReading);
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

int RegexScanner::start_limit(int index, const ScanText& text, ScanScratch::CachedResult& cached,
                              ScanScratch& scratch) const {
  const PatternFacts& facts = patterns_[index].facts();
  if (facts.required.empty()) return static_cast<int>(text.bytes.size());
  if (cached.limit_text_id != text.id) {
    if (scratch.indexed_text_id_ != text.id) {
      scratch.indexed_text_id_ = text.id;
      scratch.text_index_.assign(text.bytes);
    }
    cached.limit_text_id = text.id;
    cached.start_limit = last_possible_start(facts, scratch.text_index_);
  }
  return cached.start_limit;
}

RegexScanner::Results RegexScanner::results_in(ScanScratch& scratch) const {
  ScanScratch::CachedResult* own = nullptr;
  if (has_own_results_) {
    auto& cache = scratch.cached_[this];
    if (cache.size() != count_) cache.assign(count_, {});
    own = cache.data();
  }
  auto& shared = thread_results();
  if (shared.size() < static_cast<std::size_t>(max_shared_id_ + 1)) shared.resize(max_shared_id_ + 1);
  return Results(*this, own, shared.data());
}

ScanStatus RegexScanner::find_at_positions(const ScanText& text, int from, ScanScratch& scratch, ScanMatch& out,
                                           bool first_searches) const {
  std::call_once(table_built_, [this] { table_ = std::make_unique<FirstByteTable>(*this); });
  const Results cache = results_in(scratch);

  // Patterns the table cannot place are searched ahead.
  int best_index = -1;
  int best_start = 0;
  for (int index : table_->unplaced) {
    if (!patterns_[index].first_bytes.intersects(text.present)) continue;
    if (start_limit(index, text, cache[index], scratch) < from) continue;
    if (!search_pattern(index, text, from, from, cache, scratch, first_searches)) return ScanStatus::kGaveUp;
    const ScanScratch::CachedResult& cached = cache[index];
    if (cached.matched && (best_index < 0 || cached.captures[0].start < best_start)) {
      best_index = index;
      best_start = cached.captures[0].start;
    }
  }

  // The rest are tried where the text holds a byte they can start with, position by
  // position, so the search ends at the first place one of them matches.
  const int last = best_index < 0 ? static_cast<int>(text.bytes.size()) - 1
                                  : std::min(best_start, static_cast<int>(text.bytes.size()) - 1);
  for (int position = from; position <= last; ++position) {
    auto byte = static_cast<unsigned char>(text.bytes[position]);
    for (std::uint32_t k = table_->offsets[byte]; k < table_->offsets[byte + 1]; ++k) {
      int index = table_->by_byte[k];
      if (best_index >= 0 && position == best_start && index > best_index) break;  // the earlier-listed one wins
      Pattern& pattern = patterns_[index];
      const PatternFacts& facts = pattern.facts();
      if (pattern.placed_by_neighbours && !may_start_at(facts, text.bytes, position)) continue;
      ScanScratch::CachedResult& cached = cache[index];
      if (position > start_limit(index, text, cached, scratch)) continue;
      if (cached.tries_text_id != text.id) {
        cached.tries_text_id = text.id;
        cached.failed_tries = 0;
      }
      if (cached.failed_tries >= kTriesBeforeSearching) {
        // Tried at enough places of this text: search it ahead instead, which keeps its
        // next match for the rest of the text and lets Oniguruma skip what it can rule out.
        if (!search_pattern(index, text, position, position, cache, scratch, first_searches)) {
          return ScanStatus::kGaveUp;
        }
        if (!cached.matched || cached.captures[0].start != position) continue;
        out.pattern_index = index;
        out.captures = cached.captures;
        return ScanStatus::kMatch;
      }
      const ScanStatus status = try_pattern_at(index, text, position, scratch, out);
      if (status == ScanStatus::kNoMatch) {
        ++cached.failed_tries;
        continue;
      }
      return status;
    }
  }
  if (best_index < 0) return ScanStatus::kNoMatch;
  out.pattern_index = best_index;
  out.captures = cache[best_index].captures;
  return ScanStatus::kMatch;
}

ScanStatus RegexScanner::try_pattern_at(int index, const ScanText& text, int position, ScanScratch& scratch,
                                        ScanMatch& out) const {
  if (const LiteralAlternation* literal = word_lists_by_oniguruma_ ? nullptr : patterns_[index].literal()) {
    const auto outcome = literal->match_at(text.bytes, text.present.ascii_only(), position, out.captures);
    if (outcome != LiteralAlternation::Outcome::kUnsure) {
      if (outcome == LiteralAlternation::Outcome::kNoMatch) return ScanStatus::kNoMatch;
      out.pattern_index = index;
      return ScanStatus::kMatch;
    }
  }
  OnigRegex regex = patterns_[index].get(reading_for(text));
  if (!regex) return ScanStatus::kNoMatch;
  auto* region = static_cast<OnigRegion*>(scratch.region_.get());
  const auto* str = reinterpret_cast<const OnigUChar*>(text.bytes.data());
  const auto* end = str + text.bytes.size();
  int found = onig_match_with_param(regex, str, end, str + position, region, ONIG_OPTION_NONE, shared_match_param());
  if (found == ONIG_MISMATCH) return ScanStatus::kNoMatch;
  if (found < 0) return ScanStatus::kGaveUp;
  out.pattern_index = index;
  copy_region(*region, out.captures);
  return ScanStatus::kMatch;
}

ScanStatus RegexScanner::find_searching_ahead(const ScanText& text, int from, ScanScratch& scratch,
                                              ScanMatch& out) const {
  const Results cache = results_in(scratch);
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
    ScanScratch::CachedResult& cached = cache[index];
    const int own_limit = start_limit(index, text, cached, scratch);
    auto never_matches = [&] {
      cached.text_id = text.id;
      cached.searched_from = from;
      cached.matched = false;
    };
    if (own_limit < position) {  // a text it requires is not in the rest of the text
      never_matches();
      continue;
    }
    if (!pattern.first_bytes.is_all() && pattern.cacheable) {
      const int limit = best_index < 0 ? length : std::min(best_start + 1, length);
      const int stop = std::min(limit, own_limit + 1);
      while (position < stop && !pattern.first_bytes.contains(static_cast<unsigned char>(text.bytes[position]))) {
        ++position;
      }
      if (position == length || position > own_limit) {  // no place left where it can start
        never_matches();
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
