// Text measurement with Pango, set up to match how librsvg draws the same text.
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "label.hpp"
#include "theme.hpp"

namespace quillo::mermaid {
namespace {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
struct AttrListUnref {
  void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
struct FontDescriptionFree {
  void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
using AttrListPtr = std::unique_ptr<PangoAttrList, AttrListUnref>;
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

// One Pango layout for the process, used under a lock: building a font map per call costs
// milliseconds, and Pango objects must not be shared between threads unguarded.
class Measurer {
 public:
  Measurer() {
    font_map_.reset(pango_cairo_font_map_new());
    context_.reset(pango_font_map_create_context(font_map_.get()));
    // librsvg lays text out at 72 dpi in user units, without hinting and with fractional
    // glyph positions; measuring the same way keeps boxes within a pixel of the drawn text.
    pango_cairo_context_set_resolution(context_.get(), 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_.get(), options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context_.get(), FALSE);
    layout_.reset(pango_layout_new(context_.get()));
  }

  std::mutex mutex;

  void set_font(double font_size) {
    // Pango takes a bare comma-separated list; CSS quotes around names would become part of them.
    std::string family;
    for (char c : theme::kDefaultFontFamily) {
      if (c != '"' && !(c == ' ' && !family.empty() && family.back() == ',')) family += c;
    }
    FontDescriptionPtr description(pango_font_description_new());
    pango_font_description_set_family(description.get(), family.c_str());
    pango_font_description_set_absolute_size(description.get(), font_size * PANGO_SCALE);
    pango_layout_set_font_description(layout_.get(), description.get());
  }

  // Lays out `line` as one paragraph; returns its runs' concatenated text.
  std::string load(const TextLine& line, double wrap_width) {
    std::string text;
    AttrListPtr attributes(pango_attr_list_new());
    for (const TextRun& run : line.runs) {
      const auto start = guint(text.size());
      text += run.text;
      const auto end = guint(text.size());
      if (run.bold) insert(attributes.get(), pango_attr_weight_new(PANGO_WEIGHT_BOLD), start, end);
      if (run.italic) insert(attributes.get(), pango_attr_style_new(PANGO_STYLE_ITALIC), start, end);
    }
    pango_layout_set_text(layout_.get(), text.data(), int(text.size()));
    pango_layout_set_attributes(layout_.get(), attributes.get());
    pango_layout_set_width(layout_.get(), wrap_width > 0 ? int(wrap_width * PANGO_SCALE) : -1);
    pango_layout_set_wrap(layout_.get(), PANGO_WRAP_WORD_CHAR);
    return text;
  }

  double width() {
    PangoRectangle logical;
    pango_layout_get_extents(layout_.get(), nullptr, &logical);
    return double(logical.width) / PANGO_SCALE;
  }

  PangoLayout* layout() { return layout_.get(); }
  PangoContext* context() { return context_.get(); }

 private:
  static void insert(PangoAttrList* list, PangoAttribute* attribute, guint start, guint end) {
    attribute->start_index = start;
    attribute->end_index = end;
    pango_attr_list_insert(list, attribute);
  }

  std::unique_ptr<PangoFontMap, GObjectUnref> font_map_;
  std::unique_ptr<PangoContext, GObjectUnref> context_;
  std::unique_ptr<PangoLayout, GObjectUnref> layout_;
};

Measurer& measurer() {
  static Measurer instance;
  return instance;
}

// The runs of `line` that fall in the byte range [start, end) of its text, without the trailing
// blanks of a wrapped line unless `keep_blanks`.
TextLine slice(const TextLine& line, std::size_t start, std::size_t end, bool keep_blanks = false) {
  TextLine piece;
  std::size_t offset = 0;
  for (const TextRun& run : line.runs) {
    const std::size_t run_end = offset + run.text.size();
    const std::size_t from = std::max(start, offset), to = std::min(end, run_end);
    if (from < to) {
      TextRun part = run;
      part.text = run.text.substr(from - offset, to - from);
      piece.runs.push_back(std::move(part));
    }
    offset = run_end;
  }
  if (!piece.runs.empty() && !keep_blanks) {
    auto& last = piece.runs.back().text;
    last.erase(last.find_last_not_of(' ') + 1);
  }
  return piece;
}

using ByteRanges = std::vector<std::pair<std::size_t, std::size_t>>;

// Pango shapes the rest of a paragraph again for every line it breaks off, which is quadratic on
// a long label. Its breaks are greedy, so a line depends only on the text from its own start:
// a long paragraph is wrapped through a window a few lines long, keeping every line but the
// window's last (which the window's end may have cut short), and the next window starts there.
// Shorter paragraphs are wrapped whole.
constexpr std::size_t kWholeParagraphBytes = 1024;
constexpr std::size_t kFirstWindowBytes = 128;

// The byte ranges of the lines of `line`'s text `text` wrapped at `wrap_width`; the layout
// holds `line` unwrapped on entry.
ByteRanges line_ranges(Measurer& m, const TextLine& line, std::string_view text, double wrap_width) {
  ByteRanges ranges;
  const auto take_lines = [&](std::size_t offset, bool keep_last) {
    const GSList* lines = pango_layout_get_lines_readonly(m.layout());
    std::size_t next_start = offset;
    for (const GSList* item = lines; item != nullptr; item = item->next) {
      const auto* pango_line = static_cast<const PangoLayoutLine*>(item->data);
      next_start = offset + std::size_t(pango_line->start_index);
      if (item->next == nullptr && !keep_last) break;
      ranges.emplace_back(next_start, next_start + std::size_t(pango_line->length));
    }
    return next_start;
  };
  if (text.size() <= kWholeParagraphBytes) {
    m.load(line, wrap_width);
    take_lines(0, true);
    return ranges;
  }
  // A window starting mid-paragraph must keep the paragraph's direction, not find its own; the
  // layout still holds the whole paragraph, unwrapped, from measuring it.
  PangoLayout* layout = m.layout();
  const auto direction = PangoDirection(pango_layout_get_line_readonly(layout, 0)->resolved_dir);
  pango_context_set_base_dir(m.context(), direction);
  pango_layout_set_auto_dir(layout, FALSE);
  pango_layout_context_changed(layout);
  std::size_t start = 0, window = kFirstWindowBytes;
  while (start < text.size()) {
    std::size_t end = std::min(text.size(), start + window);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    m.load(slice(line, start, end, true), wrap_width);
    if (end == text.size()) {
      take_lines(start, true);
      break;
    }
    const std::size_t last_line_start = take_lines(start, false);
    if (last_line_start == start) {
      window *= 2;  // not one whole line in the window yet
    } else {
      start = last_line_start;
    }
  }
  pango_context_set_base_dir(m.context(), PANGO_DIRECTION_WEAK_LTR);
  pango_layout_set_auto_dir(layout, TRUE);
  pango_layout_context_changed(layout);
  return ranges;
}

void wrap_into(Measurer& m, const TextLine& line, double wrap_width, std::vector<TextLine>& out) {
  const std::string text = m.load(line, 0);
  if (wrap_width <= 0 || m.width() <= wrap_width) {
    TextLine whole = line;
    whole.width = m.width();
    out.push_back(std::move(whole));
    return;
  }
  for (const auto& [start, end] : line_ranges(m, line, text, wrap_width)) {
    TextLine piece = slice(line, start, end);
    m.load(piece, 0);
    piece.width = m.width();
    out.push_back(std::move(piece));
  }
}

}  // namespace

Label measure_label(std::vector<TextLine> lines, double wrap_width, double font_size) {
  Label label;
  label.font_size = font_size;
  Measurer& m = measurer();
  std::lock_guard lock(m.mutex);
  m.set_font(font_size);
  for (const TextLine& line : lines) wrap_into(m, line, wrap_width, label.lines);
  for (const TextLine& line : label.lines) label.width = std::max(label.width, line.width);
  label.height = double(label.lines.size()) * font_size * (theme::kLineHeight / theme::kFontSize);
  return label;
}

FontMetrics font_metrics(double font_size) {
  Measurer& m = measurer();
  std::lock_guard lock(m.mutex);
  m.set_font(font_size);
  PangoFontMetrics* metrics = pango_context_get_metrics(
      m.context(), pango_layout_get_font_description(m.layout()), nullptr);
  const FontMetrics result{double(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE,
                           double(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE};
  pango_font_metrics_unref(metrics);
  return result;
}

}  // namespace quillo::mermaid
