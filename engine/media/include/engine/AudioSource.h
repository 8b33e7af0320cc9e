// The simulated player of an audio clip: a behaviour that keeps a playback position and
// advances it by the frame's real (unscaled) time × pitch while it plays, as a sound
// device keeps playing whatever the game's time scale. Nothing is heard; volume and the
// spatial settings are stored for those who read them. Main thread only.
#pragma once

#include "engine/AudioClip.h"
#include "engine/Component.h"

#include <memory>
#include <string_view>

namespace engine {

class AudioSource : public Behaviour {
 public:
  // The clip is shared with the resource cache and with every other source that plays it.
  const std::shared_ptr<AudioClip>& Clip() const { return clip_; }
  // Changing the clip stops playback.
  void SetClip(std::shared_ptr<AudioClip> clip);

  bool Loop() const { return loop_; }
  void SetLoop(bool loop) { loop_ = loop; }
  // Clamped to 0..1.
  float Volume() const { return volume_; }
  void SetVolume(float volume);
  // Playback speed; values below 0 hold the position still.
  float Pitch() const { return pitch_; }
  void SetPitch(float pitch) { pitch_ = pitch; }
  bool Mute() const { return mute_; }
  void SetMute(bool mute) { mute_ = mute; }
  // 0: heard the same everywhere (2D); 1: fully positioned (3D). Clamped to 0..1.
  float SpatialBlend() const { return spatialBlend_; }
  void SetSpatialBlend(float blend);
  // Distances of 3D attenuation; a negative value is taken as 0.
  float MinDistance() const { return minDistance_; }
  void SetMinDistance(float distance);
  float MaxDistance() const { return maxDistance_; }
  void SetMaxDistance(float distance);

  // Starts the clip from its beginning (also when paused or already playing). Without a
  // clip nothing starts and IsPlaying stays false.
  void Play();
  // Ends playback and rewinds to the beginning.
  void Stop();
  // Holds a playing clip at its position; nothing when it is not playing.
  void Pause();
  // Continues a paused clip from where it was held; nothing when it is not paused.
  void UnPause();

  // True while the clip plays: started, not paused, and not past its end. A non-looping
  // clip reads false from the frame its position reaches its length.
  bool IsPlaying() const { return playing_ && !paused_; }
  // Seconds into the clip.
  float Time() const { return time_; }

  std::string_view TypeName() const override { return "AudioSource"; }

 protected:
  void Update() override;

 private:
  std::shared_ptr<AudioClip> clip_;
  bool loop_ = false;
  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  bool mute_ = false;
  float spatialBlend_ = 0.0f;
  float minDistance_ = 1.0f;
  float maxDistance_ = 500.0f;
  bool playing_ = false;
  bool paused_ = false;
  float time_ = 0.0f;
};

}  // namespace engine
