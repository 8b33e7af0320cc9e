// The game's music and sound effects: a static facade over one behaviour that lives on its
// own scene node ("AudioManager", surviving scene loads) and ticks every playing entry once
// a frame. Music fades and cross-fades; sounds start and stop at once unless told
// otherwise. Main thread only: nothing here is locked.
#pragma once

#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/Component.h"
#include "engine/Delegate.h"
#include "engine/Object.h"
#include "engine/Scene.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class SceneNode;
}

namespace BrindleCore::Audio {

using ClipPtr = std::shared_ptr<engine::AudioClip>;

// One playing or paused clip. Created and owned by AudioManager; a pointer to it stays
// valid until the manager drops the entry (when it has finished, on a scene load, or when
// the manager is destroyed), so callers keep ids, not pointers, across frames.
class Audio {
 public:
  enum class AudioType { Music = 0, Sound = 1 };

  // Takes the next id, adds an audio source for `clip` to `sourceTransform` (null: the
  // manager's own node; any other node gets a fully positioned source) and starts it,
  // fading up from volume 0 to `volume`.
  Audio(AudioType audioType, ClipPtr clip, bool loop, bool persist, float volume, float fadeInValue,
        float fadeOutValue, engine::SceneNode* sourceTransform);
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // The id of the next entry; counts up from 0 for music and sounds together.
  static inline std::int32_t audioCounter = 0;

  std::int32_t audioID() const { return audioID_; }
  engine::AudioSource* audioSource() const { return audioSource_.Get(); }
  bool paused() const { return paused_; }
  bool stopping() const { return stopping_; }
  bool activated() const { return activated_; }
  // The clip of the audio source, or the clip given at creation while there is no source.
  ClipPtr clip() const;

  AudioType audioType;
  ClipPtr initClip;
  // The node that carries the source; empty once that node is destroyed.
  engine::Handle<engine::SceneNode> sourceTransform;
  float volume = 0.0f;
  float targetVolume = 0.0f;
  float initTargetVolume = 0.0f;
  float onFadeStartVolume = 0.0f;
  float fadeInterpolater = 0.0f;
  float tempFadeSeconds = -1.0f;
  float fadeInSeconds = 0.0f;
  float fadeOutSeconds = 0.0f;
  bool loop = false;
  bool persist = false;
  bool playing = false;

  void Play() { Play(initTargetVolume); }
  // Creates the source if it is missing, starts it and fades from the current volume to
  // `volume`. A replay also cancels a stop in progress.
  void Play(float volume);
  // Fades to 0 over the fade-out time and then stops the source.
  void Stop();
  void Pause();
  void UnPause();
  void Resume() { UnPause(); }
  // Each form fades to `volume` clamped to 0..1: over the fade-in time when it is above the
  // current target, else the fade-out time; over `fadeSeconds`; or from `startVolume`.
  void SetVolume(float volume);
  void SetVolume(float volume, float fadeSeconds);
  void SetVolume(float volume, float fadeSeconds, float startVolume);
  // Nothing while there is no source.
  void SetPitch(float _pitch);
  void Set3DMinDistance(float min);
  void Set3DMaxDistance(float max);
  void Set3DDistances(float min, float max);
  // One tick: advances the fade by the frame's real time, applies the global volumes,
  // completes a stop, and follows the source's playing state while the app has focus.
  void Update();

 private:
  friend class AudioManager;

  void CreateAudiosource(const ClipPtr& clip, bool loop);
  // Destroys the audio source (at the end of the frame).
  void DestroySource();

  std::int32_t audioID_;
  engine::Handle<engine::AudioSource> audioSource_;
  bool paused_ = false;
  bool stopping_ = false;
  bool activated_ = false;
};

// Every operation is static and first makes sure the instance exists (creating it on the
// main thread) and that Init ran. Ids of entries never repeat within a process run.
class AudioManager : public engine::Behaviour {
 public:
  // The node of the manager instance, created when needed.
  static engine::SceneNode* scenenode();

  // Fades out the current music (over `currentMusicfadeOutSeconds` when above 0, else each
  // entry's own fade-out time) and starts `clip`; returns the new entry's id. With
  // ignoreDuplicateMusic set and `clip` already held by a music entry, returns that
  // entry's id instead. With music switched off the new entry starts paused. An empty clip
  // is logged and still gives an entry, which the first tick drops.
  static std::int32_t PlayMusic(const ClipPtr& clip, float volume = 1.0f, bool loop = false, bool persist = false,
                                float fadeInSeconds = 1.0f, float fadeOutSeconds = 1.0f,
                                float currentMusicfadeOutSeconds = -1.0f, engine::SceneNode* sourceTransform = nullptr);
  // Starts a sound at full volume at once; returns its id, or -1 (nothing created) while
  // sounds are switched off. With ignoreDuplicateSounds set and `clip` already held by a
  // sound entry, returns that entry's id.
  static std::int32_t PlaySound(const ClipPtr& clip, float volume = 1.0f, bool loop = false,
                                engine::SceneNode* sourceTransform = nullptr, float pitch = 1.0f);
  static std::int32_t PlaySound(const ClipPtr& clip, bool loop) { return PlaySound(clip, 1.0f, loop); }
  static std::int32_t PlaySound(const ClipPtr& clip, bool loop, float pitch) {
    return PlaySound(clip, 1.0f, loop, nullptr, pitch);
  }
  // Loads the clip `soundName` from the built-in resources at every call and plays it; a
  // clip that cannot be loaded is treated as an empty one.
  static std::int32_t PlaySound(const std::string& soundName);

  static void StopAllMusic(float fadeOutSeconds = -1.0f);
  static void StopAllSounds();
  // Searches the sound entries only; nothing for a negative or unknown id.
  static void StopSoundById(std::int32_t soundId);
  static void StopAll(float fadeOutSeconds = -1.0f);
  static void PauseAllMusic();
  static void PauseAllSounds();
  static void PauseAll();
  // Nothing while music is switched off.
  static void ResumeAllMusic();
  static void ResumeAllSounds();
  static void ResumeAll();

  // True pauses all music; false resumes it.
  static bool MusicClose();
  static void SetMusicClose(bool close);
  // True stops all sounds; false only lets new sounds play.
  static bool SoundClose();
  static void SetSoundClose(bool close);
  static bool ignoreDuplicateMusic();
  static void SetignoreDuplicateMusic(bool ignore);
  static bool ignoreDuplicateSounds();
  static void SetignoreDuplicateSounds(bool ignore);
  // Stored as given; each entry applies them at its next tick.
  static float globalVolume();
  static void SetglobalVolume(float volume);
  static float globalMusicVolume();
  static void SetglobalMusicVolume(float volume);
  static float globalSoundsVolume();
  static void SetglobalSoundsVolume(float volume);

  // Ticks the music entries in id order (each tick advances its fade once more) and
  // returns true at the first one that is playing.
  static bool AnyMusicPlaying();

  // The entry, or null. Valid until the manager drops it.
  static Audio* GetAudio(std::int32_t audioID);
  static Audio* GetMusicAudio(std::int32_t audioID);
  static Audio* GetSoundAudio(std::int32_t audioID);
  // The first entry, in id order, whose clip is `audioClip` (music before sounds).
  static Audio* GetAudio(const ClipPtr& audioClip);
  static Audio* GetMusicAudio(const ClipPtr& audioClip);
  static Audio* GetSoundAudio(const ClipPtr& audioClip);

  std::string_view TypeName() const override { return "AudioManager"; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  // The entries' sources die with the runtime: the entries go with the instance, and the
  // next instance initialises afresh (the id counters keep counting).
  void OnDestroy() override;

 private:
  friend class Audio;
  friend struct AudioManagerTestAccess;
  using AudioMap = std::map<std::int32_t, std::unique_ptr<Audio>>;

  static AudioManager* Instance();
  void Init();
  void OnSceneLoaded(engine::Scene& scene, engine::LoadSceneMode mode);
  // -100, -101, ...: ids for audio played outside the manager.
  static std::int32_t GetNativeAudioId();
  static Audio* FindById(const AudioMap& map, std::int32_t audioID);
  static Audio* FindByClip(const AudioMap& map, const ClipPtr& clip);
  // The entry whose source holds `clip`, for the duplicate switches.
  static Audio* FindBySourceClip(const AudioMap& map, const ClipPtr& clip);
  static std::vector<std::int32_t> IdsOf(const AudioMap& map);
  // Ticks every entry and drops those neither playing nor paused.
  static void TickAndDrop(AudioMap& map);

  static inline engine::Handle<AudioManager> _instance;
  static inline float vol = 1.0f;
  static inline float musicVol = 1.0f;
  static inline float soundsVol = 1.0f;
  static inline AudioMap musicAudio;
  static inline AudioMap soundsAudio;
  static inline std::int32_t nativeAudioInitID = -100;
  static inline bool musicClose = false;
  static inline bool soundClose = false;
  static inline bool initialized = false;
  static inline std::vector<std::int32_t> _toBeRemoved;
  static inline bool ignoreDuplicateMusic_ = false;
  static inline bool ignoreDuplicateSounds_ = false;

  engine::Delegate<void(engine::Scene&, engine::LoadSceneMode)>::Token sceneLoadedToken_;
};

}  // namespace BrindleCore::Audio
