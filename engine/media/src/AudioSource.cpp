/*
 * Keeps a playback position that Update moves on each frame; Play, Stop and Pause change only the
 * flags and the position it reads.
 */
#include "engine/AudioSource.h"

#include "engine/Application.h"

#include <algorithm>
#include <cmath>

namespace engine {

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  Stop();
  clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) { volume_ = std::clamp(volume, 0.0f, 1.0f); }
void AudioSource::SetSpatialBlend(float blend) { spatialBlend_ = std::clamp(blend, 0.0f, 1.0f); }
void AudioSource::SetMinDistance(float distance) { minDistance_ = std::max(distance, 0.0f); }
void AudioSource::SetMaxDistance(float distance) { maxDistance_ = std::max(distance, 0.0f); }

void AudioSource::Play() {
  time_ = 0.0f;
  paused_ = false;
  playing_ = clip_ != nullptr;
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  time_ = 0.0f;
}

void AudioSource::Pause() {
  if (IsPlaying()) paused_ = true;
}

// Needs no check, since paused_ is only set while playing.
void AudioSource::UnPause() { paused_ = false; }

void AudioSource::Update() {
  if (!IsPlaying()) return;
  time_ += engine::Time::UnscaledDeltaTime() * std::max(pitch_, 0.0f);
  const float length = clip_->Length();
  if (time_ < length) return;
  if (loop_ && length > 0.0f) {
    // Carries the overshoot into the next pass: 2.3 in a 2 second clip becomes 0.3. A zero length
    // would have no remainder, so it stops instead.
    time_ = std::fmod(time_, length);
    return;
  }
  Stop();
}

}  // namespace engine
