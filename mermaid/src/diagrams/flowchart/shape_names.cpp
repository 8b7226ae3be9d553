// The named shapes of the `@{ shape: ... }` form.
#include <algorithm>
#include <array>
#include <utility>

#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::flowchart {
namespace {

constexpr std::array<std::pair<std::string_view, Shape>, 70> kNamedShapes = {{
    {"rect", Shape::Rect}, {"rectangle", Shape::Rect}, {"proc", Shape::Rect}, {"process", Shape::Rect},
    {"rounded", Shape::Round}, {"event", Shape::Round},
    {"stadium", Shape::Stadium}, {"pill", Shape::Stadium}, {"terminal", Shape::Stadium},
    {"subproc", Shape::Subroutine}, {"subprocess", Shape::Subroutine}, {"subroutine", Shape::Subroutine},
    {"fr-rect", Shape::Subroutine}, {"framed-rectangle", Shape::Subroutine},
    {"cyl", Shape::Cylinder}, {"cylinder", Shape::Cylinder}, {"database", Shape::Cylinder}, {"db", Shape::Cylinder},
    {"das", Shape::HorizontalCylinder}, {"direct-access-storage", Shape::HorizontalCylinder}, {"h-cyl", Shape::HorizontalCylinder},
    {"lin-cyl", Shape::Cylinder}, {"disk", Shape::Cylinder}, {"lined-cylinder", Shape::Cylinder},
    {"circle", Shape::Circle}, {"circ", Shape::Circle},
    {"dbl-circ", Shape::DoubleCircle}, {"double-circle", Shape::DoubleCircle},
    {"sm-circ", Shape::SmallCircle}, {"small-circle", Shape::SmallCircle}, {"start", Shape::SmallCircle},
    {"fr-circ", Shape::FramedCircle}, {"framed-circle", Shape::FramedCircle}, {"stop", Shape::FramedCircle},
    {"f-circ", Shape::FilledCircle}, {"filled-circle", Shape::FilledCircle}, {"junction", Shape::FilledCircle},
    {"cross-circ", Shape::Circle}, {"crossed-circle", Shape::Circle}, {"summary", Shape::Circle},
    {"diam", Shape::Rhombus}, {"diamond", Shape::Rhombus}, {"decision", Shape::Rhombus}, {"question", Shape::Rhombus},
    {"hex", Shape::Hexagon}, {"hexagon", Shape::Hexagon}, {"prepare", Shape::Hexagon},
    {"lean-r", Shape::LeanRight}, {"lean-right", Shape::LeanRight}, {"in-out", Shape::LeanRight},
    {"lean-l", Shape::LeanLeft}, {"lean-left", Shape::LeanLeft}, {"out-in", Shape::LeanLeft},
    {"trap-b", Shape::Trapezoid}, {"trapezoid", Shape::Trapezoid}, {"priority", Shape::Trapezoid},
    {"trap-t", Shape::TrapezoidAlt}, {"inv-trapezoid", Shape::TrapezoidAlt}, {"manual", Shape::TrapezoidAlt},
    {"odd", Shape::Asymmetric},
    {"doc", Shape::Document}, {"document", Shape::Document}, {"docs", Shape::StackedDocument}, {"documents", Shape::StackedDocument},
    {"notch-rect", Shape::Card}, {"card", Shape::Card},
    {"text", Shape::Text}, {"delay", Shape::Delay}, {"bolt", Shape::Bolt}, {"flag", Shape::Flag},
}};

constexpr std::array<std::pair<std::string_view, Shape>, 26> kMoreNamedShapes = {{
    {"half-rounded-rectangle", Shape::Delay}, {"com-link", Shape::Bolt}, {"lightning-bolt", Shape::Bolt},
    {"paper-tape", Shape::Flag}, {"hourglass", Shape::Hourglass}, {"collate", Shape::Hourglass},
    {"tag-rect", Shape::TaggedRect}, {"tagged-rectangle", Shape::TaggedRect}, {"tag-proc", Shape::TaggedRect},
    {"tag-doc", Shape::Document}, {"tagged-document", Shape::Document}, {"lin-doc", Shape::Document},
    {"lined-document", Shape::Document}, {"st-doc", Shape::StackedDocument}, {"stacked-document", Shape::StackedDocument},
    {"st-rect", Shape::StackedRect}, {"stacked-rectangle", Shape::StackedRect}, {"processes", Shape::StackedRect},
    {"procs", Shape::StackedRect}, {"lin-rect", Shape::Rect}, {"lined-rectangle", Shape::Rect},
    {"div-rect", Shape::Rect}, {"divided-rectangle", Shape::Rect}, {"div-proc", Shape::Rect},
    {"win-pane", Shape::Rect}, {"internal-storage", Shape::Rect},
}};

constexpr std::array<std::pair<std::string_view, Shape>, 12> kAnnotationShapes = {{
    {"brace", Shape::Text}, {"brace-l", Shape::Text}, {"comment", Shape::Text}, {"brace-r", Shape::Text},
    {"braces", Shape::Text}, {"curv-trap", Shape::Rect}, {"curved-trapezoid", Shape::Rect},
    {"display", Shape::Rect}, {"sl-rect", Shape::SlopedRect}, {"sloped-rectangle", Shape::SlopedRect},
    {"manual-input", Shape::SlopedRect}, {"loop-limit", Shape::NotchedPentagon},
}};

}  // namespace

std::optional<Shape> shape_by_name(std::string_view name) {
  for (const auto& [known, shape] : kNamedShapes) if (known == name) return shape;
  for (const auto& [known, shape] : kMoreNamedShapes) if (known == name) return shape;
  for (const auto& [known, shape] : kAnnotationShapes) if (known == name) return shape;
  if (name == "fork" || name == "join") return Shape::ForkBar;
  if (name == "tri" || name == "extract" || name == "triangle") return Shape::Triangle;
  if (name == "flip" || name == "manual-file" || name == "flipped-triangle") return Shape::FlippedTriangle;
  if (name == "notch-pent" || name == "notched-pentagon") return Shape::NotchedPentagon;
  if (name == "bow-rect" || name == "stored-data" || name == "bow-tie-rectangle") return Shape::BowTieRect;
  if (name == "window-pane" || name == "divided-process" || name == "lin-proc" || name == "lined-process" ||
      name == "shaded-process" || name == "tagged-process" || name == "horizontal-cylinder") {
    return name == "horizontal-cylinder" ? Shape::HorizontalCylinder : Shape::Rect;
  }
  if (name == "cloud" || name == "bang") return Shape::Ellipse;
  if (name == "trap" || name == "odd") return Shape::Asymmetric;
  return std::nullopt;
}

}  // namespace quillo::mermaid::flowchart
