#pragma once
// A ZenUML diagram as written: participants in order of appearance and a tree of statements
// (messages, nested calls, returns, creations and fragments with their branches).

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::zenuml {

// The implicit caller of top-level calls that name no source, drawn as a nameless actor.
inline constexpr int kStarter = -1;

struct Participant {
  std::string name;        // the identifier messages use
  std::string label;       // the text on the box (the alias when one is given)
  std::string annotation;  // "Actor", "Database", ... without the '@'; empty for a plain box
  bool created = false;    // introduced by `new`, so its box stands where it is created
};

enum class StatementKind {
  Call,      // sync `A.m()`, possibly with a block of nested statements
  Async,     // `A->B: text`
  Create,    // `new A(args)`
  Return,    // `return x` or a message marked `@return`
  Fragment,  // if/else, loops, try/catch/finally, opt, par, critical
};

struct Statement;

struct Branch {
  std::string condition;  // "is_sick", "else", "catch(e)"; empty when none was written
  std::vector<Statement> body;
};

struct Statement {
  StatementKind kind = StatementKind::Call;
  int from = kStarter;  // participant index
  int to = kStarter;
  std::string text;     // the label on the arrow
  std::string comment;  // the `//` lines just above it
  std::string fragment; // "Alt", "Loop", "Try", "Opt", "Par", "Critical"
  std::vector<Branch> branches;  // a fragment's branches
  std::vector<Statement> body;   // a call's nested statements
};

struct Model {
  std::string title;
  bool uses_starter = false;
  std::vector<Participant> participants;
  std::vector<Statement> statements;
};

// Each participant is a column of the drawing; beyond this it is unreadable anyway.
inline constexpr std::size_t kMaxParticipants = 200;
// Every statement is a row; bounds the drawing's height and the layout's work.
inline constexpr std::size_t kMaxStatements = 5000;
// A message, comment or name longer than this is no label but pasted data; it also bounds the
// text measurement's work.
inline constexpr std::size_t kMaxTextBytes = 8192;
// Blocks nest through recursion in the layout; this bounds its stack.
inline constexpr std::size_t kMaxNesting = 40;

/// Reads the ZenUML diagram after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::zenuml
