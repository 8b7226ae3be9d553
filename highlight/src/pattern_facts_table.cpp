/*
 * Builds and reads a table of pattern facts keyed by a hash of each pattern's text. The writer
 * hashes every text and sorts by hash. It drops hashes that two different texts share and records
 * whose counts would not fit their fields. It then writes the magic, the count, the sorted hashes,
 * the offsets and the records. The constructor checks only the header. `find` binary-searches the
 * hash, compares the stored source length, and decodes the record with a `RecordReader` that turns
 * any overrun into nullopt.
 */
#include "pattern_facts_table.hpp"

#include <algorithm>
#include <cstring>

namespace quillo::highlight::detail {
namespace {

constexpr std::string_view kMagic = "QPF1";
// Alternative lengths are stored in two bytes, so anything longer could not be written back
// intact.
constexpr std::size_t kMaxAlternativeLength = 0xFFFF;

// Little-endian: the loop starts from the last byte, so `at[0]` ends up lowest; bytes 01 00 00 00
// 00 00 00 00 read as 1.
std::uint64_t load_u64(const std::uint8_t* at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

std::uint32_t load_u32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Lowest byte first; bits above `bytes` bytes are dropped, so the writer filters records whose
// values would not fit before they get here.
void put_integer(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// Tag 2 is tested before tag 0, so a `facts.first` equal to an all-bytes `first_bytes` is written
// as 2; the reader restores the same set either way.
void put_byte_set(std::string& out, const ByteSet& set, const ByteSet* same_as = nullptr) {
  if (same_as && set == *same_as) {
    out += '\2';
    return;
  }
  if (set.is_all()) {
    out += '\0';
    return;
  }
  out += '\1';
  for (std::uint64_t word : set.words()) put_integer(out, word, 8);
}

void put_record(std::string& out, std::string_view text, const KnownPatternFacts& known) {
  const PatternFacts& facts = known.facts;
  put_integer(out, text.size(), 4);
  put_byte_set(out, known.first_bytes);
  put_byte_set(out, facts.first, &known.first_bytes);
  // Bit 1 is line_start_only and bit 2 is may_start_text, read back by the same masks in
  // `facts()`.
  out += static_cast<char>((facts.line_start_only ? 1 : 0) | (facts.may_start_text ? 2 : 0));
  put_byte_set(out, facts.before);
  put_integer(out, facts.required.size(), 1);
  for (const RequiredText& required : facts.required) {
    out += static_cast<char>(required.ignore_case ? 1 : 0);
    put_integer(out, required.alternatives.size(), 2);
    for (const std::string& alternative : required.alternatives) {
      put_integer(out, alternative.size(), 2);
      out += alternative;
    }
  }
}

// Reads one record, bounds-checked; nullopt when it runs past the table.
class RecordReader {
 public:
  RecordReader(std::span<const std::uint8_t> bytes, std::size_t at) : bytes_(bytes), pos_(at) {}

  std::optional<std::uint32_t> length() { return have(4) ? std::optional(u32()) : std::nullopt; }

  // Fields are read in exactly the order `put_record` writes them; the `u32` length is read
  // separately by `length()` first.
  std::optional<KnownPatternFacts> facts() {
    KnownPatternFacts known;
    if (!byte_set(known.first_bytes) || !byte_set(known.facts.first, &known.first_bytes) || !have(1)) {
      return std::nullopt;
    }
    const std::uint8_t flags = bytes_[pos_++];
    known.facts.line_start_only = flags & 1;
    known.facts.may_start_text = flags & 2;
    if (!byte_set(known.facts.before) || !have(1)) return std::nullopt;
    const std::uint8_t count = bytes_[pos_++];
    // Resizing first lets the loop fill each entry in place; a truncated record returns nullopt
    // with the partly filled object discarded.
    known.facts.required.resize(count);
    for (RequiredText& required : known.facts.required) {
      if (!have(3)) return std::nullopt;
      required.ignore_case = bytes_[pos_++] != 0;
      const std::uint16_t alternatives = u16();
      required.alternatives.reserve(alternatives);
      for (std::uint16_t i = 0; i < alternatives; ++i) {
        if (!have(2)) return std::nullopt;
        const std::uint16_t size = u16();
        // A zero length is refused because the writer never emits one and `front()` below needs at
        // least one byte.
        if (size == 0 || !have(size)) return std::nullopt;
        required.alternatives.emplace_back(reinterpret_cast<const char*>(bytes_.data() + pos_), size);
        pos_ += size;
        // As the reading of a pattern's text fills it: both cases of an ASCII letter
        // when case is ignored.
        const auto byte = static_cast<unsigned char>(required.alternatives.back().front());
        required.first_bytes.add(byte);
        // OR-ing 0x20 folds 'A'..'Z' onto 'a'..'z'; for 'K' (0x4B) it gives 'k' (0x6B), and XOR
        // with 0x20 then adds the other case.
        const bool letter = (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
        if (required.ignore_case && letter) required.first_bytes.add(static_cast<unsigned char>(byte ^ 0x20));
      }
    }
    return known;
  }

 private:
  // Written as `n <= size - pos` so a large `n` cannot overflow. `pos_` never passes the size
  // because every advance follows a `have` check.
  bool have(std::size_t n) const { return n <= bytes_.size() - pos_; }
  std::uint16_t u16() {
    const auto value = static_cast<std::uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
    pos_ += 2;
    return value;
  }
  std::uint32_t u32() {
    const std::uint32_t value = load_u32(bytes_.data() + pos_);
    pos_ += 4;
    return value;
  }
  bool byte_set(ByteSet& set, const ByteSet* same_as = nullptr) {
    if (!have(1)) return false;
    const std::uint8_t tag = bytes_[pos_++];
    if (tag == 0) {
      set = ByteSet::all();
      return true;
    }
    // Tag 2 where no `same_as` is given falls through to the check below and fails.
    if (tag == 2 && same_as) {
      set = *same_as;
      return true;
    }
    if (tag != 1 || !have(32)) return false;
    std::array<std::uint64_t, 4> words;
    for (std::uint64_t& word : words) {
      word = load_u64(bytes_.data() + pos_);
      pos_ += 8;
    }
    set = ByteSet::from_words(words);
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_;
};

}  // namespace

// The tail loop packs the last 0 to 7 bytes little-endian, so "abc" gives 'c'<<16 | 'b'<<8 | 'a'.
// Seeding with the size keeps texts that differ only by trailing zero bytes apart.
std::uint64_t pattern_text_hash(std::string_view text) {
  // Eight bytes at a time: the texts run to kilobytes, and only the table's own
  // build and look-ups need to agree on it.
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t hash = 0xCBF29CE484222325ull ^ text.size();
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    hash = (hash ^ load_u64(reinterpret_cast<const std::uint8_t*>(text.data() + i))) * kMultiplier;
    hash ^= hash >> 29;
  }
  std::uint64_t tail = 0;
  for (std::size_t k = text.size(); k-- > i;) tail = tail << 8 | static_cast<unsigned char>(text[k]);
  hash = (hash ^ tail) * kMultiplier;
  hash ^= hash >> 32;
  return hash * kMultiplier ^ hash >> 29;
}

std::string write_pattern_facts_table(std::vector<std::pair<std::string, KnownPatternFacts>> patterns) {
  std::vector<std::pair<std::uint64_t, std::size_t>> order;
  order.reserve(patterns.size());
  for (std::size_t i = 0; i < patterns.size(); ++i) order.emplace_back(pattern_text_hash(patterns[i].first), i);
  // Pairs sort by hash, then by index, so equal hashes sit together.
  std::ranges::sort(order);
  // A text listed twice has one hash; so would two texts that collide, and neither is kept
  // then, since a look-up could not tell them apart.
  std::vector<std::pair<std::uint64_t, std::size_t>> kept;
  // Only the first entry of a group of equal hashes decides: it keeps itself when every text in
  // the group is identical, and later entries are skipped.
  for (std::size_t k = 0; k < order.size(); ++k) {
    const bool same_as_next = k + 1 < order.size() && order[k + 1].first == order[k].first;
    const bool same_as_last = k > 0 && order[k - 1].first == order[k].first;
    if (!same_as_last && !same_as_next) {
      kept.push_back(order[k]);
      continue;
    }
    if (same_as_last) continue;
    std::size_t end = k;
    bool one_text = true;
    while (end < order.size() && order[end].first == order[k].first) {
      one_text = one_text && patterns[order[end].second].first == patterns[order[k].second].first;
      ++end;
    }
    if (one_text) kept.push_back(order[k]);
  }
  // Records whose required count, alternative count or alternative length would not fit the one-
  // and two-byte fields are left out rather than written truncated.
  std::erase_if(kept, [&](const auto& entry) {
    for (const RequiredText& required : patterns[entry.second].second.facts.required) {
      if (required.alternatives.size() > 0xFFFF) return true;
      for (const std::string& text : required.alternatives) {
        if (text.empty() || text.size() > kMaxAlternativeLength) return true;
      }
    }
    return patterns[entry.second].second.facts.required.size() > 0xFF;
  });

  std::string records;
  std::vector<std::uint32_t> offsets;
  for (const auto& [hash, index] : kept) {
    // Offsets count from the start of the record area, not from the start of the table.
    offsets.push_back(static_cast<std::uint32_t>(records.size()));
    put_record(records, patterns[index].first, patterns[index].second);
  }
  std::string out(kMagic);
  put_integer(out, kept.size(), 4);
  // `kept` is still in hash order, which `find`'s binary search relies on.
  for (const auto& [hash, index] : kept) put_integer(out, hash, 8);
  for (std::uint32_t offset : offsets) put_integer(out, offset, 4);
  out += records;
  return out;
}

PatternFactsTable::PatternFactsTable(std::span<const std::uint8_t> bytes) {
  // Returning early leaves `count_` at zero, so every look-up reports nothing.
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0) return;
  const std::uint32_t count = load_u32(bytes.data() + 4);
  // Each entry needs 12 bytes (an 8-byte hash and a 4-byte offset); dividing avoids overflow, so
  // 100 bytes allow at most 7 entries.
  if (count > (bytes.size() - 8) / 12) return;
  bytes_ = bytes;
  count_ = count;
  records_ = 8 + std::size_t{count} * 12;
}

std::optional<KnownPatternFacts> PatternFactsTable::find(std::string_view text) const {
  if (count_ == 0) return std::nullopt;
  const std::uint64_t hash = pattern_text_hash(text);
  const std::uint8_t* hashes = bytes_.data() + 8;
  std::size_t low = 0;
  std::size_t high = count_;
  // A lower-bound search: `low` ends at the first hash not below the one sought.
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (load_u64(hashes + middle * 8) < hash) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == count_ || load_u64(hashes + low * 8) != hash) return std::nullopt;
  // Offsets follow the 8-byte header and `count_` eight-byte hashes.
  const std::uint32_t offset = load_u32(bytes_.data() + 8 + count_ * 8 + low * 4);
  if (offset > bytes_.size() - records_) return std::nullopt;
  RecordReader reader(bytes_, records_ + offset);
  // A length mismatch, or a length that cannot be read, rejects the entry; this catches some hash
  // collisions with other texts.
  if (reader.length() != text.size()) return std::nullopt;
  return reader.facts();
}

}  // namespace quillo::highlight::detail
