// The game logic's small helpers: scene-tree operations (clone under a parent, a new empty
// node, a child by name, children destroyed), angles and vector conversions, text helpers,
// folder and file operations through the runtime's file system, the local time of a Unix
// time stamp and duration texts. Main thread for the scene and file operations; the pure
// ones from any thread.
#pragma once

#include "core/DateTime.h"
#include "engine/Component.h"
#include "engine/Json.h"
#include "engine/Math.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class SceneNode;
}

// A behaviour without state, so that the game logic may put it on a node; every operation
// is static.
class myHelp : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "myHelp"; }

  // ---- scene tree ----------------------------------------------------------------------

  // A clone of CloneTarget made at world `position` and rotation `Q`, moved under `parent`
  // keeping its world placement, then given local scale `scale` and local position
  // `position`. REQUIRES: CloneTarget is not null.
  static engine::SceneNode* CloneAndSetParent(const engine::SceneNode* CloneTarget, engine::SceneNode* parent,
                                              engine::Vector3 position, engine::Quaternion Q, engine::Vector3 scale);
  // A clone made directly under `parent` with its own local placement; null when either
  // is null.
  static engine::SceneNode* CloneAndSetParent(const engine::SceneNode* CloneTarget, engine::SceneNode* parent);
  // A new empty node named `name` under `par` (the top level for null) at local zero,
  // unrotated, unit scale.
  static engine::SceneNode* createSceneNode(std::string_view name, engine::SceneNode* par);
  // The first direct child named `childObjName`, in child order; null when none (or for a
  // null parent).
  static engine::SceneNode* GetChildObjWithName(const engine::SceneNode* pareOjb, std::string_view childObjName);
  // Destroys every direct child at the end of the frame; nothing for null.
  static void DelAllChild(engine::SceneNode* targetObj);
  // Destroys every direct child at once; nothing for null.
  static void ClearChildsImmediate(engine::SceneNode* obj);

  // ---- angles and vectors ------------------------------------------------------------

  // Radians: acos((B.z - A.z) / distance(A, B)) of the world positions, 2 pi minus that
  // when B lies at a smaller x.
  static float angleAB(const engine::SceneNode& A, const engine::SceneNode& B);
  // Degrees on the ground plane (x/z) from a to b: 90 for an equal z.
  static float GetAngleY(engine::Vector3 a, engine::Vector3 b);
  // Degrees from startPos to endPos: 0 straight ahead along +z, 180 straight back.
  static float GetAngle(engine::Vector3 startPos, engine::Vector3 endPos);
  static engine::Vector2 Vec3ToVec2(engine::Vector3 a) { return {a.x, a.z}; }
  static engine::Vector3 Vec2ToVec3(engine::Vector2 a) { return {a.x, 0, a.y}; }

  // ---- text ------------------------------------------------------------------------------

  // Part `z` of `x` split at every "_" (`y` has no effect). Throws std::out_of_range when
  // there is no such part.
  static std::string SplitString(std::string_view x, std::int32_t y, std::int32_t z);
  // The text as a 32-bit integer (blanks around it and a sign allowed); 0 for nullopt; on
  // failure logs the error and returns 0. Never throws.
  static std::int32_t StrToInt(std::optional<std::string_view> str);
  // The first occurrence of each distinct element, in the input's order.
  template <class T>
  static std::vector<T> ClearRepetition(const std::vector<T>& listData) {
    std::vector<T> out;
    for (const T& item : listData) {
      if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
    }
    return out;
  }
  // Fills the members of *obj from the JSON object `str` (engine::JsonReadOptions::fill: a
  // null member leaves its member unchanged). Nothing for an empty text or a null object.
  // Throws std::invalid_argument for text that does not read, leaving *obj unchanged.
  template <class T>
  static void SetJsonStrToObj(std::string_view str, T* obj) {
    if (str.empty() || obj == nullptr) return;
    T filled = *obj;
    engine::JsonReadOptions options;
    options.fill = true;
    if (const engine::Status status = engine::ReadJson(str, filled, options); !status) {
      throw std::invalid_argument(status.Message());
    }
    *obj = std::move(filled);
  }

  // ---- folders and files (the runtime's file system) -------------------------------------

  // Deletes everything inside the folder, leaving the folder; a link inside is removed, not
  // what it points to. Refuses an empty path or a file-system root. Every failure, the
  // refusal included, is logged and thrown (std::invalid_argument for the refusal,
  // std::system_error for the file system's error).
  static void DelectDir(std::string_view srcPath);
  // Writes `info` and a line break as path + "/" + the lower-cased filename, crash-safely,
  // creating the folder; logs "Version path=" + the file's path. Throws std::system_error.
  static void CreateFile(std::string_view path, std::string_view filename, std::string_view info);
  // The lines of the UTF-8 text file joined with nothing between them. Throws
  // std::system_error.
  static std::string ReadTxt(std::string_view filePath);

  // ---- time ------------------------------------------------------------------------------

  // The local time (the runtime's zone) of the instant `unixTimeStamp` milliseconds after
  // 1970-01-01 00:00 UTC, with that instant's offset. Throws std::out_of_range beyond the
  // year 9999.
  static BrindleCore::DateTime UnixTimeToDateTime(std::uint64_t unixTimeStamp);
  // Total hours and the minutes, two digits each at least ("26:05", "24:00", "00:59"):
  // "00:00" under a minute either way, "" for a negative duration of a minute or more.
  static std::string TimeSpanToString(BrindleCore::TimeSpan ts);
  static std::string TimeSpanToString1(BrindleCore::TimeSpan ts) { return TimeSpanToString(ts); }
};
