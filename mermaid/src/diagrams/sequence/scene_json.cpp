// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::sequence {

using namespace scene_json;

// Every shape list is written even when it is empty, so each golden file has the same top-level
// keys. Optional fields (title, bottom box, destroyed, start_tip, text, number) appear only when
// set, so a missing key means unset.
std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  if (!scene.title.empty()) json["title"] = {{"text", label(scene.title)}, {"center", point(scene.title_center)}};
  json["groups"] = Json::array();
  for (const GroupShape& g : scene.groups) {
    json["groups"].push_back({{"box", box(g.box)}, {"colour", g.colour}, {"label", label(g.label)}});
  }
  json["rects"] = Json::array();
  for (const FilledRect& r : scene.rects) json["rects"].push_back({{"box", box(r.box)}, {"colour", r.colour}});
  json["actors"] = Json::array();
  for (const ActorShape& a : scene.actors) {
    // Enum members are written as their integer values, so reordering ParticipantKind, LineStyle,
    // Head or the frame kinds changes every golden file that uses them.
    Json actor = {{"kind", int(a.kind)}, {"top", box(a.top)}, {"label", label(a.label)},
                  {"lifeline", Json::array({rounded(a.lifeline_top), rounded(a.lifeline_bottom)})}};
    if (a.bottom) actor["bottom"] = box(*a.bottom);
    if (a.destroyed) actor["destroyed"] = true;
    json["actors"].push_back(actor);
  }
  json["activations"] = Json::array();
  for (const Box& b : scene.activations) json["activations"].push_back(box(b));
  json["messages"] = Json::array();
  for (const MessageShape& m : scene.messages) {
    Json message = {{"line", int(m.line)}, {"head", int(m.head)}, {"path", path(m.path)},
                    {"start", point(m.start)}, {"tip", point(m.tip)}};
    if (m.both_ends) message["start_tip"] = point(m.start_tip);
    if (!m.text.empty()) message["text"] = {{"lines", label(m.text)}, {"center", point(m.text_center)}};
    // Zero means the message is unnumbered, and only positive numbers are written.
    if (m.number > 0) message["number"] = m.number;
    json["messages"].push_back(message);
  }
  json["notes"] = Json::array();
  for (const NoteShape& n : scene.notes) json["notes"].push_back({{"box", box(n.box)}, {"text", label(n.text)}});
  json["frames"] = Json::array();
  for (const FrameShape& f : scene.frames) {
    Json sections = Json::array();
    for (const Section& s : f.sections) sections.push_back({{"y", rounded(s.y)}, {"condition", label(s.condition)}});
    json["frames"].push_back({{"kind", int(f.kind)}, {"box", box(f.box)}, {"title", label(f.title)}, {"sections", sections}});
  }
  return dump(json);
}

}  // namespace quillo::mermaid::sequence
