#pragma once
// A state diagram as written: states (with composite states holding regions of their own),
// transitions, notes and styles.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../layout/graph_layout.hpp"
#include "../source/preamble.hpp"
#include "../source/style_map.hpp"

namespace quillo::mermaid::state {

enum class StateKind { Normal, Start, End, Fork, Join, Choice };

struct State {
  std::string id;
  std::string label;  // raw label text: the id, or its descriptions
  StateKind kind = StateKind::Normal;
  int parent = -1;    // the composite state holding this one, or -1 at the top
  int region = 0;     // which `--`-separated region of the parent
  int regions = 0;    // how many regions this state holds; 0 for a simple state
  std::optional<layout::Direction> direction;  // a composite state's own `direction`
  std::vector<std::string> css_classes;
  StyleMap style;
};

struct Transition {
  int from = 0;
  int to = 0;
  std::string label;
};

struct Note {
  int state = 0;
  bool left = false;
  std::string text;
};

struct Model {
  layout::Direction direction = layout::Direction::TopToBottom;
  std::vector<State> states;
  std::vector<Transition> transitions;
  std::vector<Note> notes;
  std::map<std::string, StyleMap> class_defs;
};

// Graph layout grows faster than linearly with the graph; a text past these limits is refused.
inline constexpr std::size_t kMaxStates = 2000;
inline constexpr std::size_t kMaxTransitions = 5000;
// Every level of nesting is a Graphviz cluster inside the last.
inline constexpr std::size_t kMaxNestingDepth = 30;

/// Reads the state diagram after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::state
