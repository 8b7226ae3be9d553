#pragma once
// The document properties a YAML front matter block gives: `title` and `author`.

#include <string>
#include <string_view>

namespace quillo::docx {

struct FrontMatter {
  std::string title;
  std::string author;  ///< several authors (a YAML list) joined by "; "
};

/// Reads the top-level `title:` and `author:` keys of a front matter block: plain, single- or
/// double-quoted scalars, and for `author` also a block list (`- name` lines) or a flow list
/// (`[a, b]`). Everything else is ignored; this is not a YAML parser.
FrontMatter read_front_matter(std::string_view block);

}  // namespace quillo::docx
