// Audio clips: assets with an identity and a length, described by a small JSON resource
// file ("Audio/Click.clip.json" holding {"length": 0.35}). No samples are decoded; the
// simulated players only need to know how long a clip lasts. Loaded through Resources
// (any thread); used on the main thread.
#pragma once

#include "engine/Object.h"
#include "engine/Resources.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class AudioClip : public Object {
 public:
  // REQUIRES: lengthSeconds is finite and not negative.
  AudioClip(std::string name, float lengthSeconds) : Object(std::move(name)), length_(lengthSeconds) {}

  // Seconds that one pass of the clip lasts at pitch 1.
  float Length() const { return length_; }
  std::string_view TypeName() const override { return "AudioClip"; }

 private:
  float length_;
};

// A clip file is a JSON object with a "length" in seconds (a finite number, not negative);
// other members are ignored. A file that is not such an object is logged naming the file
// and gives no clip.
template <>
struct ResourceKind<AudioClip> {
  static constexpr std::array<std::string_view, 1> kExtensions = {".clip.json"};
  static std::shared_ptr<AudioClip> Build(ResourceFile& file);
};

}  // namespace engine
