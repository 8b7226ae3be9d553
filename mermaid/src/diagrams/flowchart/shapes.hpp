#pragma once
// Node shapes: how big each is around its label, and how it is drawn.

#include "../layout/graph_layout.hpp"
#include "../draw/svg_writer.hpp"
#include "model.hpp"

namespace quillo::mermaid::flowchart {

struct ShapeSize {
  double width = 0;
  double height = 0;
  layout::Outline outline = layout::Outline::Box;
};

/// The size of `shape` around a label of `label_width` x `label_height` pixels.
ShapeSize shape_size(Shape shape, double label_width, double label_height);

/// Writes the outline of `shape` filling `box`. `paint` holds the fill and stroke attributes.
void draw_shape(SvgWriter& svg, Shape shape, const Box& box, const StyleMap& paint);

}  // namespace quillo::mermaid::flowchart
