#pragma once
// A sequence diagram as written: participants in order of appearance, boxes grouping them, and
// the statements (messages, notes, blocks, activations) in the order they are drawn.

#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "../common/preamble.hpp"

namespace quillo::mermaid::sequence {

enum class ParticipantKind { Participant, Actor, Boundary, Control, Entity, Database, Collections, Queue };

struct Participant {
  std::string id;
  std::string label;  // raw label text (may hold <br>)
  ParticipantKind kind = ParticipantKind::Participant;
  int group = -1;            // index into Model::groups, or -1
  bool created = false;      // drawn where the message after `create` reaches it
  bool destroyed = false;    // its lifeline ends at the message after `destroy`
};

struct Group {
  std::string label;
  std::string colour;  // CSS colour, empty for none
};

enum class LineStyle { Solid, Dotted };
enum class Head { None, Filled, Cross, Open };

struct Message {
  int from = 0;
  int to = 0;
  LineStyle line = LineStyle::Solid;
  Head head = Head::None;
  bool both_ends = false;         // <<->> and <<-->>
  std::string text;
  bool activate_target = false;   // `+` before the target
  bool deactivate_source = false; // `-` before the target
  int number = 0;                 // autonumber value, 0 when not numbered
  bool central_from = false;      // `A()->>B`: the line leaves from a dot on A's lifeline
  bool central_to = false;        // `A->>()B`: the line ends at a dot on B's lifeline
  bool creates_target = false;    // the first message to a participant declared with `create`
  bool destroys_participant = false;
  int destroyed = -1;             // which participant ends here when destroys_participant
};

enum class NotePlacement { LeftOf, RightOf, Over };

struct Note {
  NotePlacement placement = NotePlacement::Over;
  int first = 0;
  int last = 0;  // equals first unless over two participants
  std::string text;
};

enum class BlockKind { Loop, Alt, Opt, Par, Critical, Break, Rect };

struct BlockStart {
  BlockKind kind = BlockKind::Loop;
  std::string label;  // the condition, or the colour of a `rect`
};
struct BlockSection {
  std::string label;  // the text after else/and/option
};
struct BlockEnd {};
struct Activation {
  int participant = 0;
  bool on = true;
};

using Statement = std::variant<Message, Note, BlockStart, BlockSection, BlockEnd, Activation>;

struct Model {
  std::string title;
  std::vector<Participant> participants;
  std::vector<Group> groups;
  std::vector<Statement> statements;
  bool mirror_actors = true;  // participants drawn again below the lifelines
};

// Each participant is a column at least 200 pixels wide; far beyond this no image can hold them.
inline constexpr std::size_t kMaxParticipants = 2000;
// Statements are laid out in one pass, but every one becomes SVG elements.
inline constexpr std::size_t kMaxStatements = 50000;
// Open blocks form a stack; frames inside frames deeper than this are unreadable.
inline constexpr std::size_t kMaxBlockDepth = 100;

/// Reads the sequence diagram after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::sequence
