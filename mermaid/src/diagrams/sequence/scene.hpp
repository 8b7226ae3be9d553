#pragma once
// A laid-out sequence diagram: every box, line and label in pixels, ready to draw.

#include <optional>
#include <string>
#include <vector>

#include "../common/geometry.hpp"
#include "../common/label.hpp"
#include "../common/theme.hpp"
#include "model.hpp"

namespace quillo::mermaid::sequence {

inline constexpr double kFigureHeight = 48;  // stick figures and symbols above their label

/// Participants drawn as a symbol with the label below, rather than a shape around it.
inline bool is_figure(ParticipantKind kind) {
  return kind == ParticipantKind::Actor || kind == ParticipantKind::Boundary ||
         kind == ParticipantKind::Control || kind == ParticipantKind::Entity;
}

struct ActorShape {
  ParticipantKind kind = ParticipantKind::Participant;
  Box top;                 // the head drawn above the lifeline
  std::optional<Box> bottom;  // the mirrored foot, absent when the participant is destroyed
  Label label;
  double lifeline_top = 0;
  double lifeline_bottom = 0;
  bool destroyed = false;  // a cross marks the lifeline's end
};

struct MessageShape {
  BezierPath path;  // a straight segment, or a loop for a message to oneself
  LineStyle line = LineStyle::Solid;
  Head head = Head::None;
  bool both_ends = false;
  Point start;      // where the line leaves (the number sits here)
  Point tip;        // where the head points
  Point start_tip;  // where the second head points, for two-way messages
  Label text;
  Point text_center;
  int number = 0;
  std::vector<Point> central_dots;  // dots on the lifelines a central connection joins
};

inline constexpr double kCentralDotRadius = 5;

struct NoteShape {
  Box box;
  Label text;
};

struct Section {
  double y = 0;  // separator line; the first section has none
  Label condition;
};

struct FrameShape {
  BlockKind kind = BlockKind::Loop;
  Box box;
  Label title;  // "loop", "alt", ...
  std::vector<Section> sections;
};

struct FilledRect {
  Box box;
  std::string colour;
};

struct GroupShape {
  Box box;
  std::string colour;
  Label label;
};

struct Scene {
  double width = 0;
  double height = 0;
  Label title;
  Point title_center;
  std::vector<GroupShape> groups;
  std::vector<FilledRect> rects;
  std::vector<ActorShape> actors;
  std::vector<Box> activations;
  std::vector<MessageShape> messages;
  std::vector<NoteShape> notes;
  std::vector<FrameShape> frames;
};

/// Places participants in columns and statements in rows, as Mermaid's sequence layout does.
Scene lay_out(const Model& model);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

}  // namespace quillo::mermaid::sequence
