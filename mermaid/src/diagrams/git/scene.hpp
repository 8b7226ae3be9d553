#pragma once
// A laid-out Git graph in Mermaid's own coordinates (the main lane at 0, labels left of or
// above it), shifted by `offset` into the picture: lanes, links, commit bullets, labels, tags.

#include <array>
#include <expected>
#include <string>
#include <vector>

#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::git {

inline constexpr std::size_t kLaneColours = 8;

/// The theme's Git colours with any `themeVariables` override applied.
struct Palette {
  std::array<std::string, kLaneColours> lane;          // git0..git7: bullets, links, label boxes
  std::array<std::string, kLaneColours> highlight;     // gitInv0..7: the HIGHLIGHT square's rim
  std::array<std::string, kLaneColours> branch_label;  // gitBranchLabel0..7: branch name text
  std::string inner;                                    // merge, reverse and highlight centres
  std::string lane_line;                                // the dotted branch lines
  std::string text;                                     // tag holes and the title
  std::string cherry_pick;
  std::string cherry_pick_mark;
  std::string commit_label;
  std::string commit_label_background;
  std::string tag_label;
  std::string tag_label_background;
  std::string tag_label_border;
  double commit_label_font_size = 10;
  double tag_label_font_size = 10;
};

/// `translate(dx, dy) rotate(angle, cx, cy)` as SVG applies it; the identity when `angle` is 0
/// and there is no shift.
struct Turn {
  double dx = 0, dy = 0, angle = 0, cx = 0, cy = 0;
  [[nodiscard]] bool identity() const { return dx == 0 && dy == 0 && angle == 0; }
  [[nodiscard]] Point apply(Point p) const;
};

struct Text {
  Label label;
  Point start;  // left end of the baseline
  Turn turn;
};

struct Lane {
  Text name;
  std::size_t colour = 0;
  Point line_from, line_to;
  Box box;
};

struct Link {
  std::string path;  // SVG path data with Mermaid's 10 and 20 pixel arcs
  std::size_t colour = 0;
};

struct Tag {
  Text text;
  std::vector<Point> outline;
  Point hole;
  Turn turn;  // of the outline and the hole
};

struct CommitShape {
  Point center;
  CommitKind glyph = CommitKind::Normal;
  std::size_t colour = 0;
  bool labelled = false;
  Text label;
  Box label_box;
  Turn label_turn;  // of the label's box (its text carries its own)
  std::vector<Tag> tags;
};

struct Scene {
  double width = 0;
  double height = 0;
  Point offset;
  Palette palette;
  std::vector<Lane> lanes;  // empty when branches are hidden
  std::vector<Link> links;
  std::vector<CommitShape> commits;
  Label title;
  Point title_at;  // centre of the title's baseline
};

/// Places lanes, commits and links of `model` as Mermaid does.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// The Git colours of `theme_name` with the overrides in `settings`.
Palette palette_for(const DiagramConfig& config);

/// Writes `scene` as an SVG document.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::git
