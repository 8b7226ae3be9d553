#pragma once
// A Wardley map as written and resolved: the evolution axis, anchors and components placed on
// the map, the links between them, evolution trends, pipelines and the map's furniture (notes,
// numbered annotations, accelerators). Coordinates are percentages of the map, 0 to 100, with
// x the evolution (left to right) and y the visibility (bottom to top).

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "../layout/geometry.hpp"
#include "../source/preamble.hpp"

namespace quillo::mermaid::wardley {

enum class NodeKind { Anchor, Component, PipelineComponent };
enum class Strategy { None, Build, Buy, Outsource, Market };
enum class Flow { None, Forward, Backward, Both };

struct Node {
  std::string label;
  NodeKind kind = NodeKind::Component;
  Point at;  // percent of the map
  std::optional<double> label_dx;  // pixels from the default label place, when given
  std::optional<double> label_dy;
  bool inertia = false;
  bool pipeline_parent = false;
  Strategy strategy = Strategy::None;
};

struct Link {
  std::size_t from = 0;  // indices into Model::nodes
  std::size_t to = 0;
  bool dashed = false;
  Flow flow = Flow::None;
  std::string label;
};

struct Trend {
  std::size_t node = 0;
  double target_x = 0;  // percent of the map
};

struct Pipeline {
  std::size_t parent = 0;
  std::vector<std::size_t> components;
};

struct Annotation {
  long number = 0;
  Point at;
  std::string text;
};

struct Note {
  std::string text;
  Point at;
};

struct Force {
  std::string name;
  Point at;
  bool accelerates = true;  // an accelerator points right, a deaccelerator left
};

struct Model {
  std::string title;
  std::optional<double> width;  // `size [width, height]`, pixels
  std::optional<double> height;
  std::vector<std::string> stages;       // empty for the default four
  std::vector<double> stage_boundaries;  // right edge of each stage, 0 to 1, when all are given
  std::vector<Node> nodes;
  std::vector<Link> links;
  std::vector<Trend> trends;
  std::vector<Pipeline> pipelines;
  std::vector<Annotation> annotations;
  std::optional<Point> annotations_box;  // percent of the map
  std::vector<Note> notes;
  std::vector<Force> forces;
};

// Every statement draws something; beyond this many of one kind no map is readable, and the
// bound keeps the picture's element count in proportion to the source.
inline constexpr std::size_t kMaxElements = 5000;
// Evolution stages are columns across the map.
inline constexpr std::size_t kMaxStages = 100;
// `size [w, h]`: the canvas in pixels, room for the 48-pixel margins at the small end; at the
// large end a raster that still takes well under a second (a 10000-pixel square takes many).
inline constexpr double kMinCanvas = 200;
inline constexpr double kMaxCanvas = 3000;
// `label [dx, dy]` moves a label at most this many pixels.
inline constexpr double kMaxLabelOffset = 10000;

/// Reads the map after `preamble`'s header line and resolves names, pipelines and trends.
/// Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::wardley
