#pragma once
// A railroad (syntax) diagram as written: one track per grammar rule, each an expression tree
// of terminals, non-terminals, sequences, choices, optionals and repetitions. Four dialects
// write the same trees: the function-call form of `railroad-beta`, EBNF, ABNF and PEG.

#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::railroad {

enum class Dialect { Calls, Ebnf, Abnf, Peg };

enum class NodeKind { Terminal, NonTerminal, Special, Skip, Sequence, Choice, Optional, ZeroOrMore, OneOrMore };

struct Node {
  NodeKind kind = NodeKind::Skip;
  std::string text;                   // Terminal, NonTerminal, Special
  std::vector<std::size_t> children;  // indices into Model::nodes
};

struct Rule {
  std::string name;
  std::size_t body = 0;  // index into Model::nodes
};

struct Model {
  Dialect dialect = Dialect::Calls;
  std::string title;
  std::vector<Rule> rules;
  std::vector<Node> nodes;
};

// Every rule is a row of the picture.
inline constexpr std::size_t kMaxRules = 500;
// Every node is a box or a branch; ABNF's exact repetitions (`3DIGIT`) copy their element, so
// this also bounds what a short text can expand to.
inline constexpr std::size_t kMaxNodes = 20000;
// Groups, calls and repetitions nest; the parser and the layout recurse once per level.
inline constexpr std::size_t kMaxDepth = 64;
// `4element` is drawn as that many copies; larger counts are drawn as one-or-more.
inline constexpr std::size_t kMaxCopies = 8;

/// The dialect a header keyword names (`railroad-ebnf-beta` is EBNF, and so on).
Dialect dialect_of(std::string_view keyword);

/// Reads the diagram after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::railroad
