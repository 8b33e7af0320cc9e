// The game's shared utilities: the path rules by resource kind (eResType), random draws
// from engine::Random (a range, a weighted choice, a local shuffle), a dictionary merge,
// the first letter upper-cased, animation timing, the screen-ratio tests, the version code
// of the asset settings, and small scene-object operations. Main thread, but for the pure
// path and text functions, which any thread may call.
#pragma once

#include "config/ConfigErrors.h"
#include "config/eResType.h"
#include "engine/Routine.h"
#include "engine/SceneNode.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class Animator;
}

class MainUtils {
 public:
  MainUtils() = delete;

  // ---- paths by resource kind -----------------------------------------------------------

  // The name part of the kind: a fixed word ("MainCamera", "Map", "Item", "ItemFly"),
  // "Group_" + name for DeviceGroup, or the name itself. Throws
  // BrindleCore::Config::ArgumentOutOfRangeError naming "t" for a value outside 0..10.
  static std::string ResGetName(eResType t, std::string_view name = {});
  // The file of the kind in the shared folders, through Wardline::UtilsProject::getPath:
  // "Prefabs/", "Guests/" or "UI/Prefabs/" + name part; a Role with a map other than -1 is
  // that map's guest ("Game/Games/Game4/Guests/Nurse"). Throws ArgumentOutOfRangeError
  // naming "t" for a kind that has no shared file (Map, Device, DeviceGroup, NurseItem,
  // UIUpgrade, a value outside the enumeration).
  static std::string ResGetFilePath(eResType t, std::string_view name = {}, std::int32_t mapID = -1);
  // The file of the kind in map `mapId`'s folder, through getPathMap: "Prefabs/" for Map,
  // Device, DeviceGroup, "NurseItem/" for NurseItem, "Upgrade/" for UIUpgrade. Throws
  // ArgumentOutOfRangeError naming "t" for any other kind.
  static std::string ResGetFilePathMap(std::int32_t mapId, eResType t, std::string_view name = {});

  // ---- random draws (engine::Random) --------------------------------------------------

  // A value in [min, max); `min` when they are equal. Throws ArgumentOutOfRangeError naming
  // "minValue" when min > max.
  static std::int32_t RandomRange(std::int32_t min, std::int32_t max);
  // An index chosen with a probability proportional to its weight; zero weights are never
  // chosen. The sum and the draw are 64-bit, so that large weights cannot wrap. -1 for an
  // empty list or when every weight is 0. Throws ArgumentOutOfRangeError naming "weights"
  // when the weights sum to a negative number.
  static std::int32_t RandomWeightIndex(std::span<const std::int32_t> weights);
  // The key chosen by RandomWeightIndex over the values of `weights` (pairs of key and
  // weight, in the container's order); -1 when none is chosen.
  template <class PairRange>
  static std::int32_t RandomWeight(const PairRange& weights) {
    std::vector<std::int32_t> keys;
    std::vector<std::int32_t> values;
    for (const auto& [key, weight] : weights) {
      keys.push_back(static_cast<std::int32_t>(key));
      values.push_back(static_cast<std::int32_t>(weight));
    }
    const std::int32_t index = RandomWeightIndex(values);
    return index < 0 ? -1 : keys[static_cast<std::size_t>(index)];
  }
  // Shuffles `data` locally, in place, and returns it: the first disorganize[0] (k)
  // elements stay where they are, the rest move by sort keys RandomRange(-d, d) + (i / 3)
  // * 10 with d = disorganize[1], sorted by an exchange sort that swaps only on a strictly
  // smaller key. Unchanged when k < 0. Throws BrindleCore::ArgumentError naming
  // "disorganize" when it holds fewer than two values, ArgumentOutOfRangeError naming it
  // when d < 0.
  template <class T>
  static std::vector<T>& Disorganize(std::vector<T>& data, std::span<const std::int32_t> disorganize) {
    std::vector<std::int64_t> keys;
    if (!DisorganizeKeys(data.size(), disorganize, keys)) return data;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
      for (std::size_t j = i + 1; j < keys.size(); ++j) {
        if (keys[j] < keys[i]) {
          std::swap(keys[i], keys[j]);
          std::swap(data[i], data[j]);
        }
      }
    }
    return data;
  }

  // ---- dictionaries and text ---------------------------------------------------------

  // Adds to `*first` each entry of `*second` whose key it lacks; keys present in both keep
  // the first map's value. Nothing when either is null.
  template <class Map>
  static void Merge(Map* first, const Map* second) {
    if (first == nullptr || second == nullptr) return;
    for (const auto& [key, value] : *second) first->try_emplace(key, value);
  }
  // The UTF-8 text with its first character upper-cased by the en-US rules (a one-to-one
  // mapping: "ß" stays); "" stays "".
  static std::string FirstCharToUpper(std::string_view str);

  // ---- animation and screen ----------------------------------------------------------

  // Seconds of the first clip of the animator's controller named exactly `playAnimName`;
  // 0 without an animator, a controller or such a clip. The start-up installs it behind
  // BrindleCore::MainUtilsHook.
  static float GetAnimTime(const engine::Animator* animator, std::string_view playAnimName);
  // Plays the state and calls `action` (when given) once its clip's length has passed in
  // game time; calls it at once without an animator; ends at once for an empty name
  // without an action.
  static engine::Routine PlayAnimationAsync(engine::Animator* animator, std::string playAnimName,
                                            std::function<void()> action);
  // Whether the screen's longer side over its shorter side (32-bit float) is at most 1.605.
  static bool IsLE_16_10();
  // Whether the screen's width over its height (32-bit float) is at most 1.5.
  static bool IsWideScreenDevice();

  // ---- versions and the device -------------------------------------------------------

  // The asset settings' VersionCode as a decimal integer (blanks and a sign allowed).
  // Throws std::runtime_error without the settings, BrindleCore::FormatError for a text
  // that is no number, std::overflow_error for one outside 32 bits.
  static std::int32_t GetVersionCode();
  // The Android API level the native bridge reports; its errors reach the caller.
  static std::int32_t GetAndroidSDKVersion();

  // ---- scene objects -------------------------------------------------------------------

  // The owner's T, added when it has none.
  template <class T>
  static T* GetOrCreateComponent(engine::SceneNode& owner) {
    if (T* found = owner.GetComponent<T>()) return found;
    return owner.AddComponent<T>();
  }
  // Destroys the object at the end of the frame; nothing for null.
  static void destroy(engine::SceneNode* go);

 private:
  // The sort keys of Disorganize for `count` elements; false when k < 0 (nothing to do).
  static bool DisorganizeKeys(std::size_t count, std::span<const std::int32_t> disorganize,
                              std::vector<std::int64_t>& keys);
};
