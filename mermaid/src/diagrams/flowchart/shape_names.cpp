// The named shapes of the `@{ shape: ... }` form.
#include <utility>

#include "model.hpp"

namespace quillo::mermaid::flowchart {
namespace {

// Every name and alias Mermaid's flowchart accepts in `@{ shape: ... }`. Its internal names
// (camelCase or with '_') are refused there, so they are not listed.
constexpr std::pair<std::string_view, Shape> kNamedShapes[] = {
    {"rect", Shape::Rect}, {"proc", Shape::Rect}, {"process", Shape::Rect}, {"rectangle", Shape::Rect},
   
    {"rounded", Shape::Round}, {"event", Shape::Round},
    {"stadium", Shape::Stadium}, {"terminal", Shape::Stadium}, {"pill", Shape::Stadium},
    {"fr-rect", Shape::Subroutine}, {"subprocess", Shape::Subroutine}, {"subproc", Shape::Subroutine},
    {"framed-rectangle", Shape::Subroutine}, {"subroutine", Shape::Subroutine},
    {"cyl", Shape::Cylinder}, {"db", Shape::Cylinder}, {"database", Shape::Cylinder}, {"cylinder", Shape::Cylinder},
    {"datastore", Shape::DataStore}, {"data-store", Shape::DataStore},
    {"circle", Shape::Circle}, {"circ", Shape::Circle},
    {"bang", Shape::Bang}, {"cloud", Shape::Cloud},
    {"diam", Shape::Rhombus}, {"decision", Shape::Rhombus}, {"diamond", Shape::Rhombus}, {"question", Shape::Rhombus},
    {"hex", Shape::Hexagon}, {"hexagon", Shape::Hexagon}, {"prepare", Shape::Hexagon},
    {"lean-r", Shape::LeanRight}, {"lean-right", Shape::LeanRight}, {"in-out", Shape::LeanRight},
    {"lean-l", Shape::LeanLeft}, {"lean-left", Shape::LeanLeft}, {"out-in", Shape::LeanLeft},
    {"trap-b", Shape::Trapezoid}, {"priority", Shape::Trapezoid}, {"trapezoid-bottom", Shape::Trapezoid},
    {"trapezoid", Shape::Trapezoid},
    {"trap-t", Shape::TrapezoidAlt}, {"manual", Shape::TrapezoidAlt}, {"trapezoid-top", Shape::TrapezoidAlt},
    {"inv-trapezoid", Shape::TrapezoidAlt},
    {"dbl-circ", Shape::DoubleCircle}, {"double-circle", Shape::DoubleCircle}, {"doublecircle", Shape::DoubleCircle},
    {"text", Shape::Text},
    {"notch-rect", Shape::Card}, {"card", Shape::Card}, {"notched-rectangle", Shape::Card},
    {"lin-rect", Shape::LinedRect}, {"lined-rectangle", Shape::LinedRect}, {"lined-process", Shape::LinedRect},
    {"lin-proc", Shape::LinedRect}, {"shaded-process", Shape::LinedRect},
    {"sm-circ", Shape::SmallCircle}, {"start", Shape::SmallCircle}, {"small-circle", Shape::SmallCircle},
   
    {"fr-circ", Shape::FramedCircle}, {"stop", Shape::FramedCircle}, {"framed-circle", Shape::FramedCircle},
   
    {"fork", Shape::ForkBar}, {"join", Shape::ForkBar},
    {"hourglass", Shape::Hourglass}, {"collate", Shape::Hourglass},
    {"brace", Shape::BraceLeft}, {"comment", Shape::BraceLeft}, {"brace-l", Shape::BraceLeft},
    {"brace-r", Shape::BraceRight}, {"braces", Shape::Braces},
    {"bolt", Shape::Bolt}, {"com-link", Shape::Bolt}, {"lightning-bolt", Shape::Bolt},
    {"doc", Shape::Document}, {"document", Shape::Document},
    {"delay", Shape::Delay}, {"half-rounded-rectangle", Shape::Delay},
    {"h-cyl", Shape::HorizontalCylinder}, {"das", Shape::HorizontalCylinder}, {"horizontal-cylinder", Shape::HorizontalCylinder},
    {"lin-cyl", Shape::LinedCylinder}, {"disk", Shape::LinedCylinder}, {"lined-cylinder", Shape::LinedCylinder},
    {"curv-trap", Shape::CurvedTrapezoid}, {"curved-trapezoid", Shape::CurvedTrapezoid}, {"display", Shape::CurvedTrapezoid},
    {"div-rect", Shape::DividedRect}, {"div-proc", Shape::DividedRect}, {"divided-rectangle", Shape::DividedRect},
    {"divided-process", Shape::DividedRect},
    {"tri", Shape::Triangle}, {"extract", Shape::Triangle}, {"triangle", Shape::Triangle},
    {"win-pane", Shape::WindowPane}, {"internal-storage", Shape::WindowPane}, {"window-pane", Shape::WindowPane},
    {"f-circ", Shape::FilledCircle}, {"junction", Shape::FilledCircle}, {"filled-circle", Shape::FilledCircle},
    {"notch-pent", Shape::NotchedPentagon}, {"loop-limit", Shape::NotchedPentagon}, {"notched-pentagon", Shape::NotchedPentagon},
    {"flip-tri", Shape::FlippedTriangle}, {"manual-file", Shape::FlippedTriangle}, {"flipped-triangle", Shape::FlippedTriangle},
    {"sl-rect", Shape::SlopedRect}, {"manual-input", Shape::SlopedRect}, {"sloped-rectangle", Shape::SlopedRect},
    {"docs", Shape::StackedDocument}, {"documents", Shape::StackedDocument}, {"st-doc", Shape::StackedDocument},
    {"stacked-document", Shape::StackedDocument},
    {"st-rect", Shape::StackedRect}, {"procs", Shape::StackedRect}, {"processes", Shape::StackedRect},
    {"stacked-rectangle", Shape::StackedRect},
    {"bow-rect", Shape::BowTieRect}, {"stored-data", Shape::BowTieRect}, {"bow-tie-rectangle", Shape::BowTieRect},
    {"cross-circ", Shape::CrossedCircle}, {"summary", Shape::CrossedCircle}, {"crossed-circle", Shape::CrossedCircle},
    {"tag-doc", Shape::TaggedDocument}, {"tagged-document", Shape::TaggedDocument},
    {"tag-rect", Shape::TaggedRect}, {"tagged-rectangle", Shape::TaggedRect}, {"tag-proc", Shape::TaggedRect},
    {"tagged-process", Shape::TaggedRect},
    {"flag", Shape::Flag}, {"paper-tape", Shape::Flag},
    {"odd", Shape::Asymmetric},
    {"lin-doc", Shape::LinedDocument}, {"lined-document", Shape::LinedDocument},
    // Shapes of other diagram types that Mermaid also accepts here, drawn as their nearest kin.
    {"state", Shape::Round}, {"choice", Shape::Rhombus}, {"note", Shape::Rect},   
};

}  // namespace

// A linear scan over the table that compares whole names byte for byte, so the match is
// case-sensitive: "cylinder" gives Shape::Cylinder, but "Cylinder" matches nothing. The table maps
// many aliases to one shape: "cyl", "db", "database" and "cylinder" all give Cylinder, and
// "trapezoid" gives Trapezoid while "inv-trapezoid" gives TrapezoidAlt.
std::optional<Shape> shape_by_name(std::string_view name) {
  // The first entry whose name equals `name` decides the result, so the table's order matters only
  // if a name were listed twice.
  for (const auto& [known, shape] : kNamedShapes) {
    // Shapes borrowed from other diagram types resolve like any other entry: "state" gives Round,
    // "choice" gives Rhombus and "note" gives Rect.
    if (known == name) return shape;
  }
  // A name missing from the table gives no shape rather than a default; deciding how to report it
  // is left to the caller.
  return std::nullopt;
}

}  // namespace quillo::mermaid::flowchart
