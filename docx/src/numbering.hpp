#pragma once
// The numbering part: every Markdown list becomes a numbering instance of its own, so each
// ordered list starts at its own number and a list never continues another's count.

#include <cstdint>
#include <string>

namespace quillo::docx {

/// Word numbers lists on nine levels (0..8); deeper lists share the last one.
inline constexpr int kMaxListLevel = 8;

/// Left indent of list level `level` in twentieths of a point; a level takes half an inch.
inline constexpr int list_indent_twips(int level) { return 720 * (level + 1); }

class Numbering {
 public:
  /// A new numbering instance for a list whose items sit on `level`; `start` is the first
  /// number of an ordered list. Returns its id (from 1).
  int add_list(bool ordered, std::uint64_t start, int level);

  /// The whole `word/numbering.xml` part.
  std::string xml() const;

 private:
  std::string instances_;
  int count_ = 0;
};

}  // namespace quillo::docx
