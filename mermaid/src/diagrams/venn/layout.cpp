// Venn geometry in the manner of venn.js, which Mermaid draws with: each circle's area is its
// set's size, each pair of circles is as far apart as makes their lens the size of their union,
// the whole is scaled into an 800 x 450 page, and each label sits at the point of its region
// farthest from the region's edges.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "../draw/page.hpp"
#include "colour.hpp"
#include "scene.hpp"

namespace quillo::mermaid::venn {
namespace {

constexpr double kWidth = 800;
constexpr double kHeight = 450;
constexpr double kPadding = 15;
// Mermaid's sizes are given for a 1600-pixel reference page; this page is half of that.
constexpr double kScale = kWidth / 1600;
constexpr double kTitleHeight = 48 * kScale;
constexpr double kTitleFontSize = 32;
constexpr double kLabelFontSize = 48 * kScale;
constexpr double kTextFontSize = 40 * kScale;
constexpr std::string_view kTextColour = "#333";
// Mermaid's venn1..venn8: the primary, secondary and tertiary colours darkened, then hue turns.
constexpr std::array<std::string_view, 8> kPalette = {"#5353ff", "#ffff45", "#b5ff20", "#ff53ff",
                                                      "#53ffff", "#45ff45", "#ff5353", "#45ffff"};

// Area of the lens where circles of radii `r1` and `r2` at distance `d` overlap.
double lens_area(double r1, double r2, double d) {
  if (d >= r1 + r2) return 0;
  if (d <= std::abs(r1 - r2)) return std::numbers::pi * std::pow(std::min(r1, r2), 2);
  const auto segment = [d](double r, double other) {
    const double x = (d * d + r * r - other * other) / (2 * d);
    return r * r * std::acos(std::clamp(x / r, -1.0, 1.0)) - x * std::sqrt(std::max(0.0, r * r - x * x));
  };
  return segment(r1, r2) + segment(r2, r1);
}

// The distance at which two circles overlap by `overlap`, by bisection (the lens shrinks as
// they part). Disjoint sets get a small gap.
double distance_for(double r1, double r2, double overlap) {
  if (overlap <= 0) return (r1 + r2) * 1.05;
  double low = std::abs(r1 - r2), high = r1 + r2;
  for (int i = 0; i < 60; ++i) {
    const double mid = (low + high) / 2;
    (lens_area(r1, r2, mid) > overlap ? low : high) = mid;
  }
  return (low + high) / 2;
}

// Positions whose pairwise distances approach `target`: exact for two and three circles
// (a triangle, when the three distances make one), a stress descent beyond.
std::vector<Point> place(const std::vector<std::vector<double>>& target, const std::vector<std::size_t>& order) {
  const std::size_t n = target.size();
  std::vector<Point> at(n);
  if (n >= 2) at[order[1]] = {target[order[0]][order[1]], 0};
  if (n >= 3) {
    const double a = target[order[0]][order[1]], b = target[order[0]][order[2]], c = target[order[1]][order[2]];
    const double x = a > 0 ? (a * a + b * b - c * c) / (2 * a) : 0;
    const double clamped = std::clamp(x, -b, b);
    // Drawn above the first two, as venn.js turns its solutions.
    at[order[2]] = {clamped, -std::sqrt(std::max(0.0, b * b - clamped * clamped))};
  }
  for (std::size_t k = 3; k < n; ++k) {
    const double angle = 2 * std::numbers::pi * double(k) / double(n);
    at[order[k]] = {std::cos(angle) * target[order[0]][order[k]], std::sin(angle) * target[order[0]][order[k]]};
  }
  if (n > 3) {
    for (int round = 0; round < 500; ++round) {
      for (std::size_t i = 0; i < n; ++i) {
        Point push{};
        for (std::size_t j = 0; j < n; ++j) {
          if (i == j) continue;
          const double dx = at[i].x - at[j].x, dy = at[i].y - at[j].y;
          const double d = std::max(std::hypot(dx, dy), 1e-9);
          const double error = (d - target[i][j]) / d;
          push.x -= dx * error / double(n);
          push.y -= dy * error / double(n);
        }
        at[i].x += push.x;
        at[i].y += push.y;
      }
    }
  }
  return at;
}

struct Region {
  Point center;
  double margin = -1;  // distance to the nearest edge; negative when the region was not found
};

// The point of the region inside every circle of `inside` and outside the others that lies
// farthest from all their edges, searched on a grid and then refined around the best cell.
Region region_centre(const std::vector<Circle>& circles, const std::vector<std::size_t>& inside) {
  const auto margin_at = [&](Point p) {
    double margin = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < circles.size(); ++i) {
      const double d = std::hypot(p.x - circles[i].center.x, p.y - circles[i].center.y);
      const bool in = std::find(inside.begin(), inside.end(), i) != inside.end();
      margin = std::min(margin, in ? circles[i].radius - d : d - circles[i].radius);
    }
    return margin;
  };
  const Circle& first = circles[inside.front()];
  Box box{first.center.x - first.radius, first.center.y - first.radius, 2 * first.radius, 2 * first.radius};
  Region best;
  best.margin = -std::numeric_limits<double>::infinity();
  constexpr int kSteps = 48;
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = 0; i <= kSteps; ++i) {
      for (int j = 0; j <= kSteps; ++j) {
        const Point p{box.x + box.width * i / kSteps, box.y + box.height * j / kSteps};
        const double margin = margin_at(p);
        if (margin > best.margin) best = {p, margin};
      }
    }
    const double w = box.width / kSteps * 2, h = box.height / kSteps * 2;
    box = {best.center.x - w / 2, best.center.y - h / 2, w, h};
  }
  return best;
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& /*config*/) {
  Scene scene;
  scene.width = kWidth;
  scene.height = kHeight;
  if (!model.title.empty()) {
    scene.title = measure_plain(model.title, kTitleFontSize);
    scene.title_at = {kWidth / 2, 32 * kScale};
  }
  const std::size_t n = model.set_ids.size();
  if (n == 0) return scene;

  // Sizes relative to the largest, so that 1e308 and 1e-300 alike stay in range.
  double largest = 0;
  for (const Area& area : model.areas) largest = std::max(largest, area.size);
  std::vector<double> radius(n, 0);
  for (const Area& area : model.areas) {
    if (area.sets.size() == 1) radius[area.sets[0]] = std::sqrt(area.size / largest / std::numbers::pi);
  }
  std::vector<std::vector<double>> target(n, std::vector<double>(n, 0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      double overlap = 0;
      for (const Area& area : model.areas) {
        if (area.sets == std::vector<std::size_t>{i, j}) overlap = area.size / largest;
      }
      const double most = std::numbers::pi * std::pow(std::min(radius[i], radius[j]), 2);
      target[i][j] = target[j][i] = distance_for(radius[i], radius[j], std::min(overlap, most));
    }
  }
  // The largest circle first, then the others by size, as venn.js orders them.
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return radius[a] > radius[b]; });
  const std::vector<Point> at = place(target, order);

  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (std::size_t i = 0; i < n; ++i) {
    min_x = std::min(min_x, at[i].x - radius[i]);
    max_x = std::max(max_x, at[i].x + radius[i]);
    min_y = std::min(min_y, at[i].y - radius[i]);
    max_y = std::max(max_y, at[i].y + radius[i]);
  }
  const double top = model.title.empty() ? 0 : kTitleHeight;
  const double room_w = kWidth - 2 * kPadding, room_h = kHeight - top - 2 * kPadding;
  const double span_w = std::max(max_x - min_x, 1e-12), span_h = std::max(max_y - min_y, 1e-12);
  const double scale = std::min(room_w / span_w, room_h / span_h);
  const Point offset{kPadding + (room_w - span_w * scale) / 2 - min_x * scale,
                     top + kPadding + (room_h - span_h * scale) / 2 - min_y * scale};

  for (std::size_t i = 0; i < n; ++i) {
    Circle circle;
    circle.center = {offset.x + at[i].x * scale, offset.y + at[i].y * scale};
    circle.radius = radius[i] * scale;
    scene.circles.push_back(std::move(circle));
  }
  for (std::size_t a = 0; a < model.areas.size(); ++a) {
    const Area& area = model.areas[a];
    const StyleMap& style = model.area_styles[a];
    if (area.sets.size() == 1) {
      Circle& circle = scene.circles[area.sets[0]];
      circle.fill = std::string(style_or(style, "fill", kPalette[area.sets[0] % kPalette.size()]));
      circle.stroke = std::string(style_or(style, "stroke", circle.fill));
      circle.fill_opacity = std::string(style_or(style, "fill-opacity", "0.1"));
      circle.stroke_width = std::string(style_or(style, "stroke-width", "2.5"));
    } else if (style.contains("fill")) {
      scene.filled.push_back({area.sets, style.at("fill")});
    }
  }

  std::vector<Region> regions;
  for (std::size_t a = 0; a < model.areas.size(); ++a) {
    const Area& area = model.areas[a];
    regions.push_back(region_centre(scene.circles, area.sets));
    if (area.label.empty() && area.sets.size() > 1) continue;
    std::string colour(kTextColour);
    if (area.sets.size() == 1) colour = darkened(scene.circles[area.sets[0]].fill, 30).value_or(std::string(kTextColour));
    colour = std::string(style_or(model.area_styles[a], "color", colour));
    const std::string& text = area.label.empty() ? model.set_ids[area.sets[0]] : area.label;
    scene.labels.push_back({measure_plain(text, kLabelFontSize), regions.back().center, colour});
  }

  // Text nodes fill a grid inside the largest circle around their region's centre, below its
  // label, as Mermaid lays them out.
  for (std::size_t a = 0; a < model.areas.size(); ++a) {
    std::vector<std::size_t> nodes;
    for (std::size_t t = 0; t < model.texts.size(); ++t) {
      if (model.texts[t].area == a) nodes.push_back(t);
    }
    if (nodes.empty()) continue;
    const Point c = regions[a].center;
    double inner = INFINITY, smallest = INFINITY;
    for (std::size_t s : model.areas[a].sets) {
      const Circle& circle = scene.circles[s];
      inner = std::min(inner, circle.radius - std::hypot(c.x - circle.center.x, c.y - circle.center.y));
      smallest = std::min(smallest, circle.radius);
    }
    inner = std::max(0.0, inner);
    if (inner == 0) inner = smallest * 0.6;
    const double inner_w = std::max(80 * kScale, inner * 2 * 0.95), inner_h = std::max(60 * kScale, inner * 2 * 0.95);
    const bool labelled = !model.areas[a].label.empty() || model.areas[a].sets.size() == 1;
    const double label_offset = (labelled ? std::min(32 * kScale, inner * 0.25) : 0) + (nodes.size() <= 2 ? 30 * kScale : 0);
    const std::size_t cols = std::max<std::size_t>(1, std::size_t(std::ceil(std::sqrt(double(nodes.size())))));
    const std::size_t rows = (nodes.size() + cols - 1) / cols;
    const double cell_w = inner_w / double(cols), cell_h = inner_h / double(rows);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const TextNode& node = model.texts[nodes[k]];
      const Point at_cell{c.x - inner_w / 2 + cell_w * (double(k % cols) + 0.5),
                          c.y - inner_h / 2 + label_offset + cell_h * (double(k / cols) + 0.5)};
      const std::string colour(style_or(model.text_styles[nodes[k]], "color", kTextColour));
      // Like Mermaid's text boxes, lines wrap between words but never inside one.
      double widest_word = 0;
      for (const TextLine& line : measure_text(node.label, kTextFontSize).lines) {
        for (const TextRun& run : line.runs) {
          std::size_t start = 0;
          while (start <= run.text.size()) {
            const std::size_t end = std::min(run.text.find(' ', start), run.text.size());
            widest_word = std::max(widest_word, measure_plain(run.text.substr(start, end - start), kTextFontSize).width);
            start = end + 1;
          }
        }
      }
      scene.texts.push_back({measure_text(node.label, kTextFontSize, std::max(cell_w * 0.9, widest_word + 1)), at_cell, colour});
    }
  }
  return scene;
}

}  // namespace quillo::mermaid::venn
