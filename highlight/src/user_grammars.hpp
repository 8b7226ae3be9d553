#pragma once
// Grammars a user adds beside the built-in set: `*.tmLanguage.json` files in
// ~/.config/quillo/grammars (or $XDG_CONFIG_HOME/quillo/grammars) and in the folder named
// by QUILLO_GRAMMARS, read once when the highlighter loads its resources.

#include "grammar.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillo::highlight::detail {

/// A grammar file larger than this is skipped: the biggest built-in grammar is ~800 KB,
/// and the rule table has room for every rule a file this size can hold.
inline constexpr std::size_t kMaxUserGrammarBytes = 2 << 20;
/// Files read from one folder at most; the rest are skipped with a report.
inline constexpr std::size_t kMaxUserGrammarsPerFolder = 64;

/// One user grammar, read and checked.
struct UserGrammar {
  std::string name;                      ///< the file name without ".tmLanguage.json"
  std::string display_name;              ///< the grammar's `name`, else `name` above
  std::string scope;                     ///< its `scopeName`
  std::vector<std::string> extensions;   ///< `name` above and the grammar's `aliases`
  std::vector<std::string> file_types;   ///< its `fileTypes`, without leading dots
  Json raw;                              ///< as `parse_grammar` gives it
};

/// The folders searched, in load order: a later grammar wins over an earlier one that
/// claims the same scope or name, and every user grammar over a built-in one.
std::vector<std::filesystem::path> user_grammar_folders();

/// The grammar in `file`; the error names what is wrong with it.
std::expected<UserGrammar, std::string> read_user_grammar(const std::filesystem::path& file);

/// Every `*.tmLanguage.json` of `folder` in file-name order. A missing folder gives
/// nothing; each file that cannot be used goes to `skipped` as "PATH: REASON".
std::vector<UserGrammar> read_user_grammars(const std::filesystem::path& folder,
                                            const std::function<void(const std::string&)>& skipped);

}  // namespace quillo::highlight::detail
