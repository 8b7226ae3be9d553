// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::class_diagram {

using namespace scene_json;

std::string scene_to_json(const Scene& scene) {
  Json json;
  // Numbers go through rounded() so tiny layout noise does not change the golden files.
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  if (!scene.title.empty()) json["title"] = label(scene.title);
  // The lists are always written, even when empty, so every scene has the same keys.
  json["namespaces"] = Json::array();
  for (const NamespaceShape& n : scene.namespaces) json["namespaces"].push_back({{"box", box(n.box)}, {"title", label(n.title)}});
  json["classes"] = Json::array();
  for (const ClassShape& c : scene.classes) {
    json["classes"].push_back({{"box", box(c.box)},
                               {"annotations", labels(c.annotations)},
                               {"name", label(c.name)},
                               {"attributes", labels(c.attributes)},
                               {"methods", labels(c.methods)},
                               {"dividers", Json::array({rounded(c.header_bottom), rounded(c.attributes_bottom)})},
                               {"style", style(c.style)}});
  }
  json["relations"] = Json::array();
  for (const RelationShape& r : scene.relations) {
    // End kinds are written as End's integer value, so reordering End changes every golden file.
    Json relation = {{"path", path(r.path)}, {"dashed", r.dashed},
                     {"from_end", {{"kind", int(r.from_end)}, {"tip", point(r.from_tip)}, {"base", point(r.from_base)}}},
                     {"to_end", {{"kind", int(r.to_end)}, {"tip", point(r.to_tip)}, {"base", point(r.to_base)}}}};
    // The label and each cardinality are written only when non-empty, and their positions only
    // with them.
    if (!r.label.empty()) relation["label"] = {{"text", label(r.label)}, {"center", point(r.label_center)}};
    if (!r.from_cardinality.empty()) {
      relation["from_cardinality"] = {{"text", label(r.from_cardinality)}, {"at", point(r.from_cardinality_at)}};
    }
    if (!r.to_cardinality.empty()) {
      relation["to_cardinality"] = {{"text", label(r.to_cardinality)}, {"at", point(r.to_cardinality_at)}};
    }
    json["relations"].push_back(relation);
  }
  json["notes"] = Json::array();
  for (const NoteShape& n : scene.notes) {
    json["notes"].push_back({{"box", box(n.box)}, {"text", label(n.text)}, {"link", path(n.link)}});
  }
  return dump(json);
}

}  // namespace quillo::mermaid::class_diagram
