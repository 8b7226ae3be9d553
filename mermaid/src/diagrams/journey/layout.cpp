// Journey geometry follows Mermaid's: 150-pixel task boxes 50 pixels apart to the right of a
// 150-pixel legend margin, section bands above them, the time arrow below, and each task's face
// 30 pixels lower for every point its score falls short of 5.
#include <algorithm>
#include <array>
#include <set>

#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::journey {
namespace {

constexpr double kTop = 25;  // Mermaid's picture starts 25 pixels above its own origin
constexpr double kLeftMargin = 150;
constexpr double kTaskWidth = 150;
constexpr double kTaskHeight = 50;
constexpr double kTaskGap = 50;
constexpr double kSectionY = 50;
constexpr double kTaskY = 2 * kTaskHeight + 10;
constexpr double kArrowY = 4 * kTaskHeight;
constexpr double kFaceBase = 300;
constexpr double kFaceStep = 30;
constexpr double kLineBottom = 300 + 5 * 30;
constexpr double kTextFontSize = 14;
constexpr double kLegendFontSize = 14;
constexpr double kTitleFontSize = 32;
constexpr std::array<std::string_view, 6> kActorColours = {"#8FBC8F", "#7CFC00", "#00FFFF",
                                                           "#20B2AA", "#B0E0E6", "#FFFFE0"};
// Mermaid's fillType0..7: the primary and secondary colours and their hue turns.
constexpr std::array<std::string_view, 8> kSectionFills = {"#ececff", "#ffffde", "#ffecfe", "#deffe0",
                                                           "#ecfffe", "#ffdee0", "#ffeeec", "#defbff"};
// Faces of scores far outside 1 to 5 stay on the page, at the edge of the range drawn.
constexpr double kLowestScore = -5;
constexpr double kHighestScore = 10;

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& /*config*/) {
  Scene scene;
  // Actors are listed in name order, each with its colour.
  std::set<std::string> names;
  for (const Task& task : model.tasks) names.insert(task.actors.begin(), task.actors.end());
  std::vector<std::string> actors(names.begin(), names.end());
  const auto colour_of = [&](const std::string& actor) {
    const auto at = std::lower_bound(actors.begin(), actors.end(), actor) - actors.begin();
    return std::string(kActorColours[std::size_t(at) % kActorColours.size()]);
  };
  double widest_name = 0;
  double y = 60;
  for (const std::string& actor : actors) {
    LegendRow row;
    row.dot = {20, kTop + y};
    row.colour = colour_of(actor);
    row.name = measure_text(actor, kLegendFontSize, 360);
    row.name_at = {40 + row.name.width / 2, kTop + y + row.name.height / 2 - 7};
    widest_name = std::max(widest_name, row.name.width);
    y += std::max(20.0, row.name.height);
    scene.legend.push_back(std::move(row));
  }
  // Mermaid widens the margin only for names wider than half of it.
  const double left = kLeftMargin + (widest_name > kLeftMargin / 2 ? widest_name : 0);

  for (std::size_t i = 0; i < model.tasks.size(); ++i) {
    const Task& task = model.tasks[i];
    const double x = left + double(i) * (kTaskWidth + kTaskGap);
    const std::string fill(kSectionFills[task.section % kSectionFills.size()]);
    if (i == 0 || model.tasks[i - 1].section != task.section) {
      std::size_t count = 0;
      while (i + count < model.tasks.size() && model.tasks[i + count].section == task.section) ++count;
      Band band;
      band.box = {x, kTop + kSectionY, kTaskWidth * double(count) + kTaskGap * double(count - 1), kTaskHeight};
      band.fill = fill;
      band.label = measure_text(model.sections[task.section], kTextFontSize, band.box.width - 10);
      scene.sections.push_back(std::move(band));
    }
    TaskShape shape;
    shape.box = {x, kTop + kTaskY, kTaskWidth, kTaskHeight};
    shape.fill = fill;
    shape.label = measure_text(task.name, kTextFontSize, kTaskWidth - 10);
    double dot_x = x + 14;
    for (const std::string& actor : task.actors) {
      shape.dots.emplace_back(Point{dot_x, shape.box.y}, colour_of(actor));
      dot_x += 10;
    }
    const double score = std::clamp(task.score, kLowestScore, kHighestScore);
    shape.face = {x + kTaskWidth / 2, kTop + kFaceBase + (5 - score) * kFaceStep};
    shape.mood = task.score > 3 ? Mood::Happy : task.score < 3 ? Mood::Sad : Mood::Neutral;
    shape.line_bottom = kTop + kLineBottom;
    scene.tasks.push_back(std::move(shape));
  }
  const double tasks_right = model.tasks.empty() ? left : scene.tasks.back().box.x + kTaskWidth;
  scene.arrow_from = {left, kTop + kArrowY};
  scene.arrow_to = {tasks_right + kTaskGap, kTop + kArrowY};
  if (!model.title.empty()) {
    scene.title = measure_plain(model.title, kTitleFontSize, true);
    scene.title_at = {left, kTop + 25 - kTitleFontSize * 0.35};
  }
  double bottom = kTop + kLineBottom;
  for (const TaskShape& task : scene.tasks) bottom = std::max(bottom, task.face.y + 15);
  if (!scene.legend.empty()) bottom = std::max(bottom, scene.legend.back().dot.y + 20);
  scene.width = std::max(scene.arrow_to.x + 20, left + scene.title.width + 20);
  scene.height = bottom + 20;
  return scene;
}

}  // namespace quillo::mermaid::journey
