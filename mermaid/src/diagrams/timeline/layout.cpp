// Timeline geometry follows Mermaid's renderer: fixed-width boxes 200 pixels apart, text
// wrapped at 150 pixels, every period as tall as the tallest, events stacked below the axis
// and a dashed line from each period through its events.
#include <algorithm>

#include "../draw/page.hpp"
#include "../draw/section_colours.hpp"
#include "../draw/word_wrap.hpp"
#include "scene.hpp"

namespace quillo::mermaid::timeline {
namespace {

// 16 px text gives kTextExtra = 16 × 1.1 × 0.5 = 8.8 pixels.
constexpr double kFontSize = 16;
constexpr double kTitleFontSize = 32;
// Mermaid adds half a line (at 1.1em) and the padding to the text's height.
constexpr double kTextExtra = kFontSize * 1.1 * 0.5;
// Events render through a CSS `brightness(120%)` filter.
constexpr double kEventBrightness = 1.2;

// Left to right.
constexpr double kLeft = 100;
constexpr double kTop = 50;
// Each period takes a 200-pixel column, and its 190-pixel box leaves a 10-pixel gap to the next.
constexpr double kColumn = 200;
constexpr double kBoxWidth = 190;
constexpr double kWrap = 150;
constexpr double kPadding = 20;
constexpr double kEventMinHeight = 50;
constexpr double kEventGap = 10;

// Top down.
constexpr double kVerticalPadding = 5;
constexpr double kVerticalPeriodWidth = 210;
constexpr double kVerticalEventWidth = 310;
// The vertical axis sits at 100 + 210 + 20 = 330, and event boxes start 50 further right, at 380.
constexpr double kVerticalAxisX = kLeft + kVerticalPeriodWidth + 20;
constexpr double kVerticalEventX = kVerticalAxisX + 50;
constexpr double kVerticalSectionWidth = 590;
constexpr double kVerticalGap = 30;
constexpr double kSectionGap = 20;

struct Measured {
  Label label;
  double height = 0;  // the box height the text asks for
};

class Builder {
 public:
  // The first line's height is ascent plus descent at 16 px. Each later line adds kLineStep.
  Builder(const Model& model, const DiagramConfig& config) : model_(model), config_(config) {
    const FontMetrics metrics = font_metrics(kFontSize);
    first_line_height_ = metrics.ascent + metrics.descent;
  }

  // `content_right_` is set by the layout step and read by `place_title`. `fit_page` runs last so
  // it can shift the title together with everything else.
  Scene run() {
    if (model_.vertical) {
      lay_out_vertical();
    } else {
      lay_out_horizontal();
    }
    place_title();
    fit_page();
    return std::move(scene_);
  }

 private:
  // Height = first line + (lines − 1) × kLineStep + 8.8 + padding. Two lines with padding 20 give
  // first line + kLineStep + 28.8; empty text gives 8.8 + padding.
  Measured measure(std::string_view text, double wrap, double padding) const {
    Measured m{measure_wrapped(text, LabelSyntax::Html, kFontSize, wrap), 0};
    const double text_height =
        m.label.lines.empty() ? 0 : first_line_height_ + double(m.label.lines.size() - 1) * kLineStep;
    m.height = text_height + kTextExtra + padding;
    return m;
  }

  // The periods of each drawn group: a section's periods, or all of them when there are no
  // sections. Periods written before the first section form a group without a heading.
  std::vector<std::pair<int, std::vector<const Period*>>> groups() const {
    std::vector<std::pair<int, std::vector<const Period*>>> out;
    // With no sections, all periods form one group without a heading, in their written order.
    if (model_.sections.empty()) {
      out.emplace_back(-1, std::vector<const Period*>{});
      for (const Period& p : model_.periods) out.back().second.push_back(&p);
      return out;
    }
    // Periods outside any section come first, as a group without a heading.
    std::vector<const Period*> loose;
    for (const Period& p : model_.periods) {
      if (p.section < 0) loose.push_back(&p);
    }
    if (!loose.empty()) out.emplace_back(-1, std::move(loose));
    // Every section gets a group, even one with no periods, so its heading is still drawn.
    for (std::size_t s = 0; s < model_.sections.size(); ++s) {
      out.emplace_back(int(s), std::vector<const Period*>{});
      for (const Period& p : model_.periods) {
        if (p.section == int(s)) out.back().second.push_back(&p);
      }
    }
    return out;
  }

  // `first_line_y` is the baseline of the first text line: the box top plus half the padding plus
  // the font size. Event boxes get their fill, text and underline colours brightened by 1.2.
  NodeBox node(BoxKind kind, Box box, Measured text, std::size_t colour, double padding) const {
    ConfiguredSectionColours colours = section_colours(config_, colour);
    NodeBox n{kind, box, std::move(text.label), box.y + padding / 2 + kFontSize,
              std::move(colours.fill), std::move(colours.label), std::move(colours.inverse)};
    if (kind == BoxKind::Event) {
      n.fill = brightened(n.fill, kEventBrightness);
      n.text_colour = brightened(n.text_colour, kEventBrightness);
      n.underline = brightened(n.underline, kEventBrightness);
    }
    return n;
  }

  // A first pass finds the tallest section, period and event stack so that every period box and
  // every dashed line matches. The second pass places columns left to right.
  void lay_out_horizontal() {
    const bool has_sections = !model_.sections.empty();
    double section_height = 0, period_height = 0, event_stack = 0;
    // Section and period heights get 20 pixels on top of the measured height. Event heights use
    // the measured height as it is.
    for (const std::string& s : model_.sections) section_height = std::max(section_height, measure(s, kWrap, kPadding).height + 20);
    for (const Period& p : model_.periods) {
      period_height = std::max(period_height, measure(p.text, kWrap, kPadding).height + 20);
      double stack = 0;
      for (const std::string& e : p.events) stack += measure(e, kWrap, kPadding).height;
      if (!p.events.empty()) stack += double(p.events.size() - 1) * kEventGap;
      event_stack = std::max(event_stack, stack);
    }
    // The period row sits 50 pixels below the section row. A 70-pixel section row puts the periods
    // at 50 + 70 + 50 = 170.
    const double period_top = has_sections ? kTop + section_height + 50 : kTop;
    double x = kLeft;
    std::size_t colour = 0;
    for (const auto& [section, periods] : groups()) {
      if (section >= 0) {
        colour = std::size_t(section);
        // A section spans the columns of its periods, or one column when it has none. With 3
        // periods the width is 600, the box 590 and the wrap width 550.
        const double width = kColumn * double(std::max<std::size_t>(periods.size(), 1));
        Measured text = measure(model_.sections[std::size_t(section)], width - 50, kPadding);
        const Box box{x, kTop, width - 10, std::max(text.height, section_height)};
        scene_.boxes.push_back(node(BoxKind::Section, box, std::move(text), colour, kPadding));
      }
      const double group_left = x;
      for (const Period* p : periods) {
        Measured text = measure(p->text, kWrap, kPadding);
        scene_.boxes.push_back(node(BoxKind::Period, {x, period_top, kBoxWidth, std::max(text.height, period_height)},
                                    std::move(text), colour, kPadding));
        // Events start 200 pixels below the top of the period row. Each is at least 50 pixels
        // tall, with 10 between them.
        double y = period_top + 200;
        for (const std::string& e : p->events) {
          Measured event = measure(e, kWrap, kPadding);
          const double height = std::max(event.height, kEventMinHeight);
          scene_.boxes.push_back(node(BoxKind::Event, {x, y, kBoxWidth, height}, std::move(event), colour, kPadding));
          y += height + kEventGap;
        }
        const double line_x = x + kBoxWidth / 2;
        // Every dashed line runs from the bottom of the period row to the depth of the tallest
        // event stack, so all lines have the same length.
        scene_.connectors.push_back({{line_x, period_top + period_height},
                                     {line_x, period_top + period_height + 200 + event_stack}, 2, true});
        x += kColumn;
        // Periods outside sections each take the next colour unless multicolor is disabled.
        // Periods inside a section all keep the section's colour.
        if (section < 0 && !config_.disable_multicolor) ++colour;
      }
      // An empty section has placed no period, so x is moved past its one column here.
      if (section >= 0 && periods.empty()) x = group_left + kColumn;
    }
    // With no sections and an 80-pixel period row, the axis lies at y = 180.
    const double axis_y = has_sections ? section_height + period_height + 150 : period_height + 100;
    // Mermaid runs the axis well past the last period, to the drawing's measured width.
    scene_.connectors.insert(scene_.connectors.begin(), Connector{{50, axis_y}, {x + 240, axis_y}, 4, false});
    // The x after the last column; `place_title` centres the horizontal title from it.
    content_right_ = x;
  }

  void lay_out_vertical() {
    double section_height = 0, period_height = 0, event_stack = 0;
    for (const std::string& s : model_.sections) {
      section_height = std::max(section_height, measure(s, kVerticalSectionWidth - 10, kVerticalPadding).height);
    }
    for (const Period& p : model_.periods) {
      period_height = std::max(period_height, measure(p.text, kVerticalPeriodWidth - 10, kVerticalPadding).height);
      double stack = 0;
      for (const std::string& e : p.events) stack += measure(e, kVerticalEventWidth - 10, kVerticalPadding).height;
      if (!p.events.empty()) stack += double(p.events.size() - 1) * kEventGap;
      event_stack = std::max(event_stack, stack);
    }
    // Every period row is as tall as the tallest period box or event stack, whichever is larger,
    // so rows line up.
    const double block = std::max(period_height, event_stack);
    double y = kTop;
    std::size_t colour = 0;
    for (const auto& [section, periods] : groups()) {
      if (section >= 0) {
        colour = std::size_t(section);
        Measured text = measure(model_.sections[std::size_t(section)], kVerticalSectionWidth - 10, kVerticalPadding);
        const Box box{kLeft, y, kVerticalSectionWidth, std::max(text.height, section_height)};
        y += box.height + kSectionGap;
        scene_.boxes.push_back(node(BoxKind::Section, box, std::move(text), colour, kVerticalPadding));
      }
      for (const Period* p : periods) {
        Measured text = measure(p->text, kVerticalPeriodWidth - 10, kVerticalPadding);
        // The period box ends 20 pixels left of the axis: 330 − 20 − 210 = 100, which is kLeft.
        const Box box{kVerticalAxisX - 20 - kVerticalPeriodWidth, y, kVerticalPeriodWidth,
                      std::max(text.height, period_height)};
        scene_.boxes.push_back(node(BoxKind::Period, box, std::move(text), colour, kVerticalPadding));
        double event_y = y;
        for (const std::string& e : p->events) {
          Measured event = measure(e, kVerticalEventWidth - 10, kVerticalPadding);
          const double height = event.height;
          // A short connector runs from the axis to the middle height of each event box.
          scene_.connectors.push_back(
              {{kVerticalAxisX, event_y + height / 2}, {kVerticalEventX, event_y + height / 2}, 2, true, false});
          scene_.boxes.push_back(node(BoxKind::Event, {kVerticalEventX, event_y, kVerticalEventWidth, height},
                                      std::move(event), colour, kVerticalPadding));
          event_y += height + kEventGap;
        }
        y += block + kVerticalGap;
        if (section < 0 && !config_.disable_multicolor) ++colour;
      }
      // The next section starts below this one's tallest event stack.
      if (!periods.empty()) y -= kVerticalGap - kSectionGap;
    }
    double bottom = y;
    // The axis reaches 28 pixels past the lowest box and starts 32 pixels above kTop.
    for (const NodeBox& b : scene_.boxes) bottom = std::max(bottom, b.box.y + b.box.height);
    // Inserted at the front: `place_title` treats the first connector as the axis.
    scene_.connectors.insert(scene_.connectors.begin(),
                             Connector{{kVerticalAxisX, kTop - 2 * kFontSize}, {kVerticalAxisX, bottom + 28}, 4, false, false});
    // 380 + 310 = 690, the right edge of the event boxes.
    content_right_ = kVerticalEventX + kVerticalEventWidth;
  }

  // The title is set in bold at 32 px. It is placed only when it measures as non-empty.
  void place_title() {
    if (model_.title.empty()) return;
    std::vector<TextLine> lines = parse_label(model_.title, LabelSyntax::Html);
    for (TextLine& line : lines) {
      for (TextRun& run : line.runs) run.bold = true;
    }
    scene_.title = measure_label(std::move(lines), 0, kTitleFontSize);
    if (scene_.title.empty()) return;
    const FontMetrics metrics = font_metrics(kTitleFontSize);
    // Mermaid sets the title's baseline 20 pixels from the top of the content.
    const double center_y = 20 - (metrics.ascent - metrics.descent) / 2 + (scene_.title.height - 48) / 2;
    // The vertical title starts 50 pixels left of kLeft. The horizontal one is centred by formula:
    // a `content_right_` of 700 gives (700 + 90) / 2 − 90 = 305.
    const double center_x = model_.vertical ? kLeft - 50 + scene_.title.width / 2 : (content_right_ + 90) / 2 - 90;
    scene_.title_at = {center_x, center_y};
    if (model_.vertical) {
      // Keep the axis clear of the title.
      Connector& axis = scene_.connectors.front();
      // Moves the top of the axis down to 4 pixels below the title when it would otherwise reach
      // into it.
      axis.from.y = std::max(axis.from.y, center_y + scene_.title.height / 2 + 4);
    }
  }

  // Finds the extent of boxes, connectors and title, shifts everything so that extent starts 50
  // pixels from the top-left, and sizes the page to the extent plus 50 on each side.
  void fit_page() {
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    const auto cover = [&](double x0, double y0, double x1, double y1) {
      left = std::min(left, x0);
      top = std::min(top, y0);
      right = std::max(right, x1);
      bottom = std::max(bottom, y1);
    };
    for (const NodeBox& b : scene_.boxes) cover(b.box.x, b.box.y, b.box.x + b.box.width, b.box.y + b.box.height);
    for (const Connector& c : scene_.connectors) {
      // The arrowhead reaches past the line's end.
      const double head = c.arrow ? c.width * 2 : 0;
      cover(std::min(c.from.x, c.to.x) - head, std::min(c.from.y, c.to.y) - head, std::max(c.from.x, c.to.x) + head,
            std::max(c.from.y, c.to.y) + head);
    }
    if (!scene_.title.empty()) {
      cover(scene_.title_at.x - scene_.title.width / 2, scene_.title_at.y - scene_.title.height / 2,
            scene_.title_at.x + scene_.title.width / 2, scene_.title_at.y + scene_.title.height / 2);
    }
    // Nothing drawn leaves the bounds at their start values. They are zeroed, so the page is 100 ×
    // 100.
    if (left > right) left = right = top = bottom = 0;
    constexpr double kMargin = 50;
    const double dx = kMargin - left, dy = kMargin - top;
    for (NodeBox& b : scene_.boxes) {
      b.box.x += dx;
      b.box.y += dy;
      // The baseline moves with its box so the text stays inside it.
      b.first_line_y += dy;
    }
    for (Connector& c : scene_.connectors) {
      c.from = {c.from.x + dx, c.from.y + dy};
      c.to = {c.to.x + dx, c.to.y + dy};
    }
    scene_.title_at = {scene_.title_at.x + dx, scene_.title_at.y + dy};
    scene_.width = right - left + 2 * kMargin;
    scene_.height = bottom - top + 2 * kMargin;
    // Lines take the label colour of the last section colour slot.
    scene_.line_colour = std::string(section_colours(config_, kSectionColourCount - 1).label);
  }

  const Model& model_;
  const DiagramConfig& config_;
  double first_line_height_ = 0;
  double content_right_ = 0;
  Scene scene_;
};

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  return Builder(model, config).run();
}

}  // namespace quillo::mermaid::timeline
