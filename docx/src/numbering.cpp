/*
 * Builds the numbering part from two shared abstract definitions, one for bullets and one for
 * ordered lists, plus one numbering instance per list. add_list appends an instance and returns
 * its id. xml wraps the definitions and every instance added so far, so it must run after the last
 * add_list.
 */
#include "numbering.hpp"

#include <algorithm>
#include <array>

namespace quillo::docx {
namespace {

// Abstract ids that instances point at; xml writes the two definitions in this order.
constexpr int kBulletAbstract = 0;
constexpr int kOrderedAbstract = 1;

// Word's ST_DecimalNumber is a signed 32-bit number.
constexpr std::uint64_t kMaxStart = 2147483647;

// Writes the nine levels 0..8. Formats and bullets cycle every three levels, so level 4 gets
// lowerLetter. Level 2 is indented 720 * 3 = 2160 twips, with its number hanging 360 twips to the
// left of that.
void append_levels(std::string& out, bool ordered) {
  static constexpr std::array<const char*, 3> bullets{"\xE2\x80\xA2", "\xE2\x97\xA6", "\xE2\x96\xAA"};  // • ◦ ▪
  static constexpr std::array<const char*, 3> formats{"decimal", "lowerLetter", "lowerRoman"};
  for (int level = 0; level <= kMaxListLevel; ++level) {
    const std::string indent = std::to_string(list_indent_twips(level));
    out += "<w:lvl w:ilvl=\"" + std::to_string(level) + "\"><w:start w:val=\"1\"/>";
    if (ordered) {
      out += "<w:numFmt w:val=\"";
      out += formats[level % 3];
      out += "\"/><w:lvlText w:val=\"%" + std::to_string(level + 1) + ".\"/>";
    } else {
      out += "<w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"";
      out += bullets[level % 3];
      out += "\"/>";
    }
    out += "<w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"" + indent + "\" w:hanging=\"360\"/></w:pPr>";
    out += "</w:lvl>";
  }
}

}  // namespace

// Ids start at 1 because count_ is incremented before use. Ordered starts above the
// ST_DecimalNumber limit are clamped, and bullet lists get 1. `level` is written unchecked, so
// callers keep it within 0..kMaxListLevel.
int Numbering::add_list(bool ordered, std::uint64_t start, int level) {
  const int id = ++count_;
  instances_ += "<w:num w:numId=\"" + std::to_string(id) + "\"><w:abstractNumId w:val=\"" +
                std::to_string(ordered ? kOrderedAbstract : kBulletAbstract) + "\"/>";
  // An instance serves one list, on one level: overriding that level's start restarts the count.
  const std::uint64_t first = ordered ? std::min(start, kMaxStart) : 1;
  instances_ += "<w:lvlOverride w:ilvl=\"" + std::to_string(level) + "\"><w:startOverride w:val=\"" +
                std::to_string(first) + "\"/></w:lvlOverride>";
  instances_ += "</w:num>";
  return id;
}

// The abstract definitions come before the instances, which is the order the schema requires.
std::string Numbering::xml() const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
  for (int abstract : {kBulletAbstract, kOrderedAbstract}) {
    out += "<w:abstractNum w:abstractNumId=\"" + std::to_string(abstract) + "\"><w:multiLevelType w:val=\"hybridMultilevel\"/>";
    append_levels(out, abstract == kOrderedAbstract);
    out += "</w:abstractNum>";
  }
  out += instances_;
  out += "</w:numbering>";
  return out;
}

}  // namespace quillo::docx
