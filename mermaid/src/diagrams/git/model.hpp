#pragma once
// A Git graph as its commands build it: commits in the order they were made, each on a branch
// with its parents, and the branches in the order they are drawn.

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::git {

enum class CommitKind { Normal, Reverse, Highlight, Merge, CherryPick };

enum class Direction { LeftToRight, TopToBottom, BottomToTop };

struct Commit {
  std::string id;
  CommitKind kind = CommitKind::Normal;
  CommitKind glyph = CommitKind::Normal;  // how it is drawn: `type:` may restyle a merge
  bool custom_id = false;                 // a merge shows its label only when its id was given
  std::vector<std::string> tags;
  std::vector<std::size_t> parents;       // indexes into Model::commits; the first is on its own branch
  std::size_t branch = 0;                 // index into Model::branches
};

struct Branch {
  std::string name;
  double order = 0;  // lanes are drawn by ascending order, ties in order of creation
};

struct Options {
  bool show_branches = true;
  bool show_commit_label = true;
  bool rotate_commit_label = true;
  bool parallel_commits = false;
};

struct Model {
  Direction direction = Direction::LeftToRight;
  Options options;
  std::string title;
  std::vector<Commit> commits;    // in the order they were made
  std::vector<Branch> branches;   // in the order they were created; the main branch first
};

// Every commit is a bullet and a label, every rerouted link searches the lanes already taken:
// beyond these the drawing is unreadable and the layout's cost grows with their product.
inline constexpr std::size_t kMaxCommits = 2000;
inline constexpr std::size_t kMaxBranches = 100;
// Ids, tags and branch names are drawn on one line each.
inline constexpr std::size_t kMaxNameBytes = 500;
inline constexpr std::size_t kMaxTagsPerCommit = 20;
// A quoted string may run over this many lines (drawn on one, its line ends as blanks); one
// still open after them is unclosed, so no line is searched for more than one string.
inline constexpr std::size_t kMaxStringLines = 16;

/// Reads the Git graph after `preamble`'s header line, running its commands as Mermaid does.
/// Errors name the line and column: syntax, and commands Git would refuse (merging a branch
/// into itself, checking out a branch that does not exist, ...).
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::git
