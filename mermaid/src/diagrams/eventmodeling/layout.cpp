// Event model geometry follows Mermaid's: swimlanes of at least 70 pixels stacked with 10-pixel
// gaps, boxes of at least 100x100 stepping right along the timeline (a box in another lane
// starts 80 pixels before the previous box's end), and an arrow from each frame's inferred or
// named source. Two departures keep the picture clean: boxes in one lane never overlap, and a
// box is as tall as its text rather than capped.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "../draw/page.hpp"
#include "../source/text_util.hpp"
#include "scene.hpp"

namespace quillo::mermaid::eventmodeling {
namespace {

constexpr double kLaneMinHeight = 70;
constexpr double kLanePadding = 15;
constexpr double kLaneGap = 10;
constexpr double kBoxPadding = 10;
constexpr double kBoxOverlap = 90;
constexpr double kBoxMinWidth = 80;
constexpr double kBoxMaxWidth = 450;
constexpr double kBoxMinHeight = 80;
constexpr double kContentStart = 250;
constexpr double kTextMaxWidth = kBoxMaxWidth - 2 * kBoxPadding;
// Mermaid measures the box text with its markup, which leaves about this much room round a name.
constexpr double kTextRoom = 40;
constexpr double kFontSize = 16;
constexpr double kNameLineHeight = 24;
constexpr double kDataLineHeight = 19.2;
// Advance of a monospace glyph, as a fraction of the font size (DejaVu and Liberation Mono).
constexpr double kMonoAdvance = 0.6;
constexpr double kLaneLabelX = 30;

struct Colours {
  std::string_view fill, stroke;
};

Colours colours_of(EntityType type) {
  switch (type) {
    case EntityType::Ui: return {"white", "#dbdada"};
    case EntityType::Processor: return {"#edb3f6", "#b88cbf"};
    case EntityType::ReadModel: return {"#d3f1a2", "#a3b732"};
    case EntityType::Command: return {"#bcd6fe", "#679ac3"};
    case EntityType::Event: return {"#ffb778", "#c19a0f"};
  }
  return {"white", "black"};
}

int group_of(EntityType type) {
  switch (type) {
    case EntityType::Ui:
    case EntityType::Processor: return 0;
    case EntityType::Command:
    case EntityType::ReadModel: return 1;
    case EntityType::Event: return 2;
  }
  return 2;
}

std::string lane_label(int group, const std::string& name_space) {
  static constexpr std::string_view kDefault[] = {"UI/Automation", "Command/Read Model", "Events"};
  static constexpr std::string_view kPrefix[] = {"UI/A: ", "C/RM: ", "Stream: "};
  return name_space.empty() ? std::string(kDefault[group]) : std::string(kPrefix[group]) + name_space;
}

// Splits `line` into pieces of at most `columns` code points, at blanks where it can.
std::vector<std::string> wrap_columns(std::string_view line, std::size_t columns) {
  std::vector<std::string> out;
  const std::string clean = drop_control_characters(line);
  std::string_view rest = clean;
  while (!rest.empty()) {
    std::size_t bytes = 0, count = 0, last_blank = std::string_view::npos;
    while (bytes < rest.size() && count < columns) {
      if (rest[bytes] == ' ') last_blank = bytes;
      ++bytes;
      while (bytes < rest.size() && (static_cast<unsigned char>(rest[bytes]) & 0xC0) == 0x80) ++bytes;
      ++count;
    }
    if (bytes < rest.size() && last_blank != std::string_view::npos && last_blank > 0) bytes = last_blank + 1;
    out.emplace_back(trim(rest.substr(0, bytes)));
    rest = rest.substr(bytes);
  }
  return out;
}

std::size_t columns_of(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

struct Lane {
  int group = 0;
  std::size_t created = 0;
  std::string label;
  double r = 0;  // right edge of its last box; 0 while empty
  double max_box_height = 0;
  double height = kLaneMinHeight;
  double y = 0;
};

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& /*config*/) {
  Scene scene;
  std::vector<Lane> lanes;
  std::unordered_map<std::string, std::size_t> lane_of_key;
  std::vector<std::size_t> box_lane;
  const auto mono_columns = std::size_t(kTextMaxWidth / (kMonoAdvance * kFontSize));

  // Lanes first, so the content can start right of the widest lane label.
  for (const Frame& frame : model.frames) {
    const int group = group_of(frame.type);
    const std::string key = std::to_string(group) + ':' + frame.name_space;
    if (lane_of_key.contains(key)) continue;
    lane_of_key.emplace(key, lanes.size());
    lanes.push_back({group, lanes.size(), lane_label(group, frame.name_space)});
  }
  double content_start = kContentStart;
  std::vector<Label> lane_labels;
  for (const Lane& lane : lanes) {
    lane_labels.push_back(measure_plain(lane.label, kFontSize, true));
    content_start = std::max(content_start, kLaneLabelX + lane_labels.back().width + 2 * kBoxPadding);
  }

  double max_r = 0;
  std::optional<std::size_t> previous_lane;
  for (const Frame& frame : model.frames) {
    const std::size_t lane_index = lane_of_key.at(std::to_string(group_of(frame.type)) + ':' + frame.name_space);
    Lane& lane = lanes[lane_index];
    BoxShape box;
    const Colours colours = colours_of(frame.type);
    box.fill = std::string(colours.fill);
    box.stroke = std::string(colours.stroke);
    box.name = measure_label({TextLine{{TextRun{drop_control_characters(frame.name), true}}}}, kTextMaxWidth, kFontSize);
    double content_width = box.name.width;
    for (const std::string& line : frame.data) {
      for (std::string& piece : wrap_columns(line, mono_columns)) {
        content_width = std::max(content_width, double(columns_of(piece)) * kMonoAdvance * kFontSize);
        box.data.push_back(std::move(piece));
      }
    }
    const double name_height = double(box.name.lines.size()) * kNameLineHeight;
    const double content_height =
        name_height + (frame.has_data ? kNameLineHeight + double(box.data.size()) * kDataLineHeight : 0);
    const double width = std::clamp(content_width + 2 * kBoxPadding + kTextRoom, kBoxMinWidth, kBoxMaxWidth) + 2 * kBoxPadding;
    const double height = std::max(kBoxMinHeight, content_height + 2 * kBoxPadding) + 2 * kBoxPadding;

    double x = content_start;
    if (previous_lane && *previous_lane == lane_index && lane.r > 0) {
      x = lane.r + kBoxPadding;
    } else if (!scene.boxes.empty()) {
      x = scene.boxes.back().box.x + scene.boxes.back().box.width + kBoxPadding - kBoxOverlap + kBoxPadding;
    }
    // A box never runs into the one before it in its own lane.
    if (lane.r > 0) x = std::max(x, lane.r + kBoxPadding);
    max_r = std::max(max_r, x + width + kBoxPadding);
    lane.r = x + width;
    lane.max_box_height = std::max(lane.max_box_height, height);
    lane.height = std::max(kLaneMinHeight, lane.max_box_height) + 2 * kLanePadding;
    box.box = {x, 0, width, height};
    scene.boxes.push_back(std::move(box));
    box_lane.push_back(lane_index);
    previous_lane = lane_index;
  }

  // Lanes stack in their group's order (UI, commands, events), each group in order of first use.
  std::vector<std::size_t> order(lanes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lanes[a].group < lanes[b].group; });
  double y = 0;
  for (std::size_t index : order) {
    Lane& lane = lanes[index];
    lane.y = y;
    y += lane.height + kLaneGap;
    LaneShape shape;
    shape.box = {0, lane.y, max_r + kLanePadding, lane.height};
    shape.label = lane_labels[index];
    shape.label_at = {kLaneLabelX, lane.y + 30};
    scene.lanes.push_back(std::move(shape));
  }

  for (std::size_t i = 0; i < scene.boxes.size(); ++i) {
    BoxShape& box = scene.boxes[i];
    box.box.y = lanes[box_lane[i]].y + kLanePadding;
    const double name_height = double(box.name.lines.size()) * kNameLineHeight;
    const bool has_data = model.frames[i].has_data;
    const double content_height = name_height + (has_data ? kNameLineHeight + double(box.data.size()) * kDataLineHeight : 0);
    const double top = box.box.y + kBoxPadding + (box.box.height - 2 * kBoxPadding - content_height) / 2;
    box.name_at = {box.box.center_x(), top + name_height / 2};
    box.data_at = {box.box.x + kBoxPadding, top + name_height + kNameLineHeight + kDataLineHeight * 0.78};
  }

  // Arrows: from each named source, else from the latest earlier frame in another lane.
  std::unordered_map<std::string, std::size_t> first_of_id;
  for (std::size_t i = 0; i < model.frames.size(); ++i) first_of_id.emplace(model.frames[i].id, i);
  const auto connect = [&](std::size_t from, std::size_t to) {
    const Box& source = scene.boxes[from].box;
    const Box& target = scene.boxes[to].box;
    const bool upwards = source.y > target.y;
    scene.arrows.push_back({{source.x + source.width * 2 / 3, upwards ? source.y : source.y + source.height},
                            {target.x + target.width / 3, upwards ? target.y + target.height : target.y}});
  };
  for (std::size_t i = 0; i < model.frames.size(); ++i) {
    const Frame& frame = model.frames[i];
    if (frame.reset || (i == 0 && frame.sources.empty())) continue;
    if (!frame.sources.empty()) {
      std::vector<std::size_t> sources;
      for (const std::string& id : frame.sources) {
        const auto found = first_of_id.find(id);
        // A source drawn later than its target has no box yet when Mermaid looks for it.
        if (found != first_of_id.end() && found->second <= i) sources.push_back(found->second);
      }
      std::sort(sources.begin(), sources.end());
      sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
      for (std::size_t source : sources) connect(source, i);
      continue;
    }
    for (std::size_t k = i; k-- > 0;) {
      if (box_lane[k] != box_lane[i]) {
        connect(k, i);
        break;
      }
    }
  }
  scene.width = max_r + kLanePadding;
  scene.height = y > 0 ? y - kLaneGap : 0;
  return scene;
}

}  // namespace quillo::mermaid::eventmodeling
