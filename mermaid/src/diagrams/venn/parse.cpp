// Venn syntax: `title`, `set ID["label"]:size`, `union A,B["label"]:size`, `text ID["label"]`
// (indented under the set or union it belongs to, or `text A,B ID` at the margin) and
// `style A,B fill:...,color:...`. Identifiers are bare words or quoted strings.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::venn {
namespace {

bool take_word(std::string_view& text, std::string_view word) { return take_keyword(text, word, WordEnd::Blank); }

// Reads one statement per body line into model_ and reports problems through LineParser's error
// and limit. current_area_ remembers the last set or union declared, so that indented text lines
// attach to it.
class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    // The preamble's config title comes first, and a later `title` statement overwrites it.
    model_.title = preamble_.config.title;
    expect_bare_header("expected the end of the line after 'venn-beta'");
    for_each_body_line([&](std::string_view line) { statement(line); });
    return finish(std::move(model_));
  }

 private:
  void statement(std::string_view line) {
    // Any line beginning with these prefixes is skipped whole, without checking what follows.
    if (line.starts_with("accTitle") || line.starts_with("accDescr")) return;
    std::string_view rest = line;
    if (take_word(rest, "title")) {
      model_.title = std::string(rest);
    } else if (take_word(rest, "set")) {
      area(line, rest, false);
    } else if (take_word(rest, "union")) {
      area(line, rest, true);
    } else if (take_word(rest, "text")) {
      // Indentation is judged by the first byte of the raw source line, not of the trimmed
      // statement.
      text(rest, is_blank(preamble_.lines[line_].front()));
    } else if (take_word(rest, "style")) {
      style(rest);
    } else {
      error(line_, line, "expected 'set', 'union', 'text', 'style' or 'title'");
    }
  }

  // An identifier: a quoted string or a word of letters, digits, '_' and '-'.
  std::optional<std::string> identifier(std::string_view& text) {
    // A quoted identifier runs to the next '"', with no escapes, and may hold blanks or commas.
    if (!text.empty() && text.front() == '"') {
      const std::size_t close = text.find('"', 1);
      if (close == std::string_view::npos) {
        error(line_, text, "unclosed '\"' in an identifier");
        return std::nullopt;
      }
      std::string id(text.substr(1, close - 1));
      text = trim(text.substr(close + 1));
      return id;
    }
    std::size_t end = 0;
    while (end < text.size() && (is_word_byte(text[end]) || text[end] == '-' || text[end] == '.')) ++end;
    if (end == 0) {
      // At the end of the text, the error is given an empty view at the end of the source line, so
      // it still points into that line.
      error(line_, text.empty() ? preamble_.lines[line_].substr(preamble_.lines[line_].size()) : text, "expected an identifier");
      return std::nullopt;
    }
    std::string id(text.substr(0, end));
    text = trim(text.substr(end));
    return id;
  }

  // Blanks around commas are allowed, since both identifier and this loop trim: `A , B` gives
  // {"A", "B"}. The list ends at the first identifier not followed by ','. Any identifier error
  // fails the whole list.
  std::optional<std::vector<std::string>> identifier_list(std::string_view& text) {
    std::vector<std::string> ids;
    while (true) {
      auto id = identifier(text);
      if (!id) return std::nullopt;
      ids.push_back(std::move(*id));
      if (!text.starts_with(',')) return ids;
      text = trim(text.substr(1));
    }
  }

  // `["label"]` or `[label]`, when present.
  std::optional<std::string> bracket_label(std::string_view& text, bool& failed) {
    // nullopt with `failed` still false means there is no label, while an unclosed '[' sets
    // `failed` so that callers can stop. The first ']' ends the label, and surrounding quotes are
    // dropped only when both are present.
    if (!text.starts_with('[')) return std::nullopt;
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      error(line_, text, "unclosed '[' in a label");
      failed = true;
      return std::nullopt;
    }
    std::string_view label = trim(text.substr(1, close - 1));
    if (label.size() >= 2 && label.front() == '"' && label.back() == '"') label = label.substr(1, label.size() - 2);
    text = trim(text.substr(close + 1));
    return std::string(label);
  }

  std::optional<std::size_t> set_index(const std::string& id, std::string_view at) {
    const auto found = std::find(model_.set_ids.begin(), model_.set_ids.end(), id);
    if (found == model_.set_ids.end()) {
      error(line_, at, "unknown set '" + id + "' (declare it with 'set' first)");
      return std::nullopt;
    }
    return std::size_t(found - model_.set_ids.begin());
  }

  // Checks run in this order: identifiers, optional label, optional ':size', nothing left over,
  // then the set or union rules, then the area limit. The first failure reports and returns.
  void area(std::string_view line, std::string_view rest, bool is_union) {
    const std::string_view ids_at = rest;
    auto ids = identifier_list(rest);
    if (!ids) return;
    bool failed = false;
    Area area;
    area.label = bracket_label(rest, failed).value_or("");
    if (failed) return;
    bool sized = false;
    if (rest.starts_with(':')) {
      rest = trim(rest.substr(1));
      double size = 0;
      // The number must take up the whole rest of the line and be finite: `:1e3` is read, while
      // `:3 px` and `:inf` fail.
      const auto [end, status] = std::from_chars(rest.data(), rest.data() + rest.size(), size);
      if (status != std::errc() || end != rest.data() + rest.size() || !std::isfinite(size)) {
        return error(line_, rest, "expected a number as the size");
      }
      if (size < 0 || (!is_union && size == 0)) {
        return error(line_, rest, is_union ? "union sizes must not be negative" : "set sizes must be above 0");
      }
      area.size = size;
      sized = true;
      rest = {};
    }
    if (!rest.empty()) return error(line_, rest, "expected '[label]' or ':size'");
    if (!is_union) {
      if (ids->size() != 1) return error(line_, ids_at, "a set has one identifier; use 'union' for overlaps");
      if (std::find(model_.set_ids.begin(), model_.set_ids.end(), ids->front()) != model_.set_ids.end()) {
        return error(line_, ids_at, "set '" + ids->front() + "' is declared twice");
      }
      if (model_.set_ids.size() == kMaxSets) return limit(line_, line, errors::too_many("sets", kMaxSets));
      model_.set_ids.push_back(ids->front());
      area.sets = {model_.set_ids.size() - 1};
    } else {
      if (ids->size() < 2) return error(line_, ids_at, "a union needs two or more sets");
      for (const std::string& id : *ids) {
        auto index = set_index(id, ids_at);
        if (!index) return;
        area.sets.push_back(*index);
      }
      // The sets are sorted and de-duplicated, so `union B,A,A` is stored as {A, B}. area_of and
      // the layout compare areas by this exact vector. A second union of the same sets is still
      // appended, and lookups find the first.
      std::sort(area.sets.begin(), area.sets.end());
      area.sets.erase(std::unique(area.sets.begin(), area.sets.end()), area.sets.end());
      if (area.sets.size() < 2) return error(line_, ids_at, "a union needs two or more different sets");
    }
    if (model_.areas.size() == kMaxAreas) return limit(line_, line, errors::too_many("sets and unions", kMaxAreas));
    // The default size is 10 / k² for k sets: 10 for a set, 2.5 for a pair and about 1.11 for
    // three.
    if (!sized) area.size = 10 / double(area.sets.size() * area.sets.size());
    model_.areas.push_back(std::move(area));
    model_.area_styles.emplace_back();
    // Each accepted set or union becomes the target of the indented text lines that follow it.
    current_area_ = model_.areas.size() - 1;
  }

  // This is an exact vector match, so callers must sort the set indexes first.
  std::optional<std::size_t> area_of(const std::vector<std::size_t>& sets) const {
    for (std::size_t i = 0; i < model_.areas.size(); ++i) {
      if (model_.areas[i].sets == sets) return i;
    }
    return std::nullopt;
  }

  void text(std::string_view rest, bool indented) {
    const std::string_view at = rest;
    std::optional<std::size_t> area;
    // An indented `text` that follows an earlier set or union skips the set list and joins that
    // area. Otherwise the line must name its sets, as in `text A,B ID`.
    if (indented && current_area_) {
      area = current_area_;
    } else {
      auto ids = identifier_list(rest);
      if (!ids) return;
      std::vector<std::size_t> sets;
      for (const std::string& id : *ids) {
        auto index = set_index(id, at);
        if (!index) return;
        sets.push_back(*index);
      }
      // The indexes are sorted but not de-duplicated, so `text A,A X` matches no area.
      std::sort(sets.begin(), sets.end());
      area = area_of(sets);
      if (!area) return error(line_, at, "no set or union of these sets is declared");
    }
    auto id = identifier(rest);
    if (!id) return;
    bool failed = false;
    // Without a bracket label, the text shows its own id.
    const std::string label = bracket_label(rest, failed).value_or(*id);
    if (failed) return;
    if (!rest.empty()) return error(line_, rest, "expected the end of the line after the text");
    if (model_.texts.size() == kMaxTexts) return limit(line_, at, errors::too_many("text nodes", kMaxTexts));
    model_.texts.push_back({std::move(*id), label, *area});
    model_.text_styles.emplace_back();
  }

  void style(std::string_view rest) {
    const std::string_view at = rest;
    auto ids = identifier_list(rest);
    if (!ids) return;
    // The declarations after the identifiers are parsed before deciding whether they style a text
    // node or an area.
    const StyleMap declared = parse_style_declarations(rest);
    // A single identifier is first tried as a text node id, and every text node with that id gets
    // the styles. Only when none matches is it read as a set.
    if (ids->size() == 1) {
      bool found = false;
      for (std::size_t i = 0; i < model_.texts.size(); ++i) {
        if (model_.texts[i].id == ids->front()) merge_style(model_.text_styles[i], declared), found = true;
      }
      if (found) return;
    }
    std::vector<std::size_t> sets;
    for (const std::string& id : *ids) {
      auto index = set_index(id, at);
      if (!index) return;
      sets.push_back(*index);
    }
    std::sort(sets.begin(), sets.end());
    const auto area = area_of(sets);
    if (!area) return error(line_, at, "no set or union of these sets is declared");
    merge_style(model_.area_styles[*area], declared);
  }

  Model model_;
  std::optional<std::size_t> current_area_;
};

}  // namespace

// A fresh Parser is made for each call, so no state is carried between diagrams.
std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::venn
