// Scene templates: the stored form of a node tree (names, placement, components with their
// serialised fields, children) parsed into plain data. Building live nodes from it is the
// caller's job. Parsing touches no shared state and may run on any thread.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One component of a template node: its registered type name and the raw JSON text of its
// serialised fields, exactly as written in the file ("{}" when the template gives none).
struct TemplateComponent {
  std::string type;
  std::string fieldsJson = "{}";
};

// One node of a template with its subtree.
struct TemplateNode {
  std::string name;
  bool active = true;
  int layer = 0;
  Vector3 position;
  Quaternion rotation;  // given as a quaternion or as Euler angles in degrees
  Vector3 scale = Vector3::One();
  std::vector<TemplateComponent> components;
  std::vector<TemplateNode> children;
};

// Templates nest at most this many node levels (the root is level 1).
inline constexpr int kMaxTemplateDepth = 64;

// Parses the JSON form of a template. The document is one node object:
//
//   {"name": "Main", "active": true, "layer": 0,
//    "position": [0, 0, 0],
//    "rotation": [0, 0, 0, 1]          (quaternion x, y, z, w)
//      or "euler": [0, 0, 0],          (degrees; Z, then X, then Y, as Quaternion::Euler)
//    "scale": [1, 1, 1],
//    "components": [{"type": "FrameBridge", "fields": {...}}, ...],
//    "children": [ <node>, ... ]}
//
// Every member is optional and takes the TemplateNode default when missing; unknown
// members are skipped. A component needs a non-empty "type"; its "fields", when given,
// must be an object. Layers are 0..31.
// On success returns the root node. On failure returns nullopt and sets `error` to a
// message naming the offending member path ("children[1].position: expected an array of
// 3 numbers"): malformed JSON (the whole document is validated, skipped members too), a
// root that is not an object, a member of the wrong type, both "rotation" and "euler" on
// one node, a zero-length rotation quaternion, a number outside float range, or nodes
// nested deeper than kMaxTemplateDepth.
[[nodiscard]] std::optional<TemplateNode> ParseSceneTemplate(std::string_view json, std::string& error);

// A loaded template (the resource kind that Resources loads from ".prefab.json" and
// ".prefab" files). Immutable once made; created and destroyed on the main thread.
class SceneTemplate : public Object {
 public:
  SceneTemplate(std::string name, TemplateNode root) : Object(std::move(name)), root_(std::move(root)) {}

  const TemplateNode& Root() const { return root_; }
  std::string_view TypeName() const override { return "SceneTemplate"; }

 private:
  TemplateNode root_;
};

}  // namespace engine
