// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::git {
namespace {

using namespace scene_json;

// An identity turn becomes JSON null, which keeps unshifted, unrotated text terse in the golden
// files; a rotation centre given with a zero angle and no shift is dropped with it. Otherwise the
// five numbers are listed as dx, dy, angle, cx, cy.
Json turn(const Turn& t) {
  if (t.identity()) return nullptr;
  return Json::array({rounded(t.dx), rounded(t.dy), rounded(t.angle), rounded(t.cx), rounded(t.cy)});
}

Json text(const Text& t) { return {{"text", label(t.label)}, {"start", point(t.start)}, {"turn", turn(t.turn)}}; }

// Normal breaks out of the switch to the shared return below, which also supplies a name should
// the switch match no case.
std::string_view glyph_name(CommitKind kind) {
  switch (kind) {
    case CommitKind::Reverse: return "reverse";
    case CommitKind::Highlight: return "highlight";
    case CommitKind::Merge: return "merge";
    case CommitKind::CherryPick: return "cherry-pick";
    case CommitKind::Normal: break;
  }
  return "normal";
}

}  // namespace

std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  json["offset"] = point(scene.offset);
  json["lane_colours"] = scene.palette.lane;
  // The title key appears only when there is a title, so diagrams without one keep it out of their
  // golden files.
  if (!scene.title.empty()) json["title"] = {{"text", label(scene.title)}, {"center", point(scene.title_at)}};
  // Lanes, links and commits are always written, as empty arrays when there is nothing in them, so
  // the JSON has the same keys whatever the diagram holds.
  json["lanes"] = Json::array();
  for (const Lane& lane : scene.lanes) {
    json["lanes"].push_back({{"name", text(lane.name)},
                             {"colour", lane.colour},
                             {"line", Json::array({point(lane.line_from), point(lane.line_to)})},
                             {"box", box(lane.box)}});
  }
  json["links"] = Json::array();
  for (const Link& link : scene.links) json["links"].push_back({{"d", link.path}, {"colour", link.colour}});
  json["commits"] = Json::array();
  for (const CommitShape& commit : scene.commits) {
    Json entry = {{"center", point(commit.center)}, {"glyph", glyph_name(commit.glyph)}, {"colour", commit.colour}};
    // Label text and box are written only for labelled commits, and tags only when there are some,
    // so plain commits stay one short object each.
    if (commit.labelled) {
      entry["label"] = text(commit.label);
      entry["label_box"] = box(commit.label_box);
    }
    if (!commit.tags.empty()) {
      Json tags = Json::array();
      for (const Tag& tag : commit.tags) {
        Json outline = Json::array();
        for (Point p : tag.outline) outline.push_back(point(p));
        tags.push_back({{"text", text(tag.text)}, {"outline", outline}, {"turn", turn(tag.turn)}});
      }
      entry["tags"] = tags;
    }
    json["commits"].push_back(entry);
  }
  return dump(json);
}

}  // namespace quillo::mermaid::git
