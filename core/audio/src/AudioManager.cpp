/*
 * Plays music and sound effects through engine audio sources and fades their volume over time.
 * Each Audio drives one source: Play, Stop and SetVolume set a target volume, and Update moves the
 * current volume toward it. AudioManager owns the Audio objects in two maps by id, music and
 * sounds, ticks them from its own Update and erases those that have ended. Calls from outside
 * first reach Instance(), which finds or creates the manager and runs Init if needed, so the maps
 * are ready before use.
 */
#include "core/AudioManager.h"

#include "core/DebugUtil.h"
#include "engine/Application.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"

#include <algorithm>

namespace BrindleCore::Audio {

// --- Audio ---

Audio::Audio(AudioType audioType, ClipPtr clip, bool loop, bool persist, float volume, float fadeInValue,
             float fadeOutValue, engine::SceneNode* sourceTransform)
    : audioType(audioType),
      initClip(std::move(clip)),
      sourceTransform(sourceTransform != nullptr ? sourceTransform : AudioManager::scenenode()),
      targetVolume(volume),
      initTargetVolume(volume),
      fadeInSeconds(fadeInValue),
      fadeOutSeconds(fadeOutValue),
      loop(loop),
      persist(persist),
      audioID_(audioCounter++) {
  // The parameter clip has been moved from by now, so the member initClip is passed on.
  CreateAudiosource(initClip, loop);
  Play(initTargetVolume);
}

ClipPtr Audio::clip() const {
  engine::AudioSource* source = audioSource();
  return source != nullptr ? source->Clip() : initClip;
}

// Does nothing when the node is gone, which can leave audioSource() null; code that uses the
// source checks for that.
void Audio::CreateAudiosource(const ClipPtr& clip, bool loop) {
  engine::SceneNode* node = sourceTransform.Get();
  if (!engine::IsAlive(node)) return;
  engine::AudioSource* source = node->AddComponent<engine::AudioSource>();
  source->SetClip(clip);
  source->SetLoop(loop);
  // Silent until Update applies the faded volume; otherwise a clip with a fade-in could be heard
  // at full level first.
  source->SetVolume(0.0f);
  // A source away from the manager is heard from where it is.
  if (node != AudioManager::scenenode()) source->SetSpatialBlend(1.0f);
  audioSource_ = engine::Handle<engine::AudioSource>(source);
}

void Audio::DestroySource() {
  if (engine::AudioSource* source = audioSource()) engine::Destroy(source);
  audioSource_.Reset();
}

void Audio::Play(float volume) {
  if (audioSource() == nullptr) CreateAudiosource(initClip, loop);
  if (engine::AudioSource* source = audioSource()) source->Play();
  playing = true;
  paused_ = false;
  stopping_ = false;
  targetVolume = std::clamp(volume, 0.0f, 1.0f);
  onFadeStartVolume = this->volume;
  fadeInterpolater = 0.0f;
}

// Begins a fade to zero and leaves the source running; Update stops it when the volume gets there.
// From 0.8 with fadeOutSeconds at 2, the volume is 0.4 after one second and the source stops after
// two.
void Audio::Stop() {
  stopping_ = true;
  targetVolume = 0.0f;
  onFadeStartVolume = volume;
  fadeInterpolater = 0.0f;
  // The stop fades over the fade-out time (which StopAllMusic may just have set), not over
  // whatever one-off duration a volume change left in force.
  tempFadeSeconds = -1.0f;
}

void Audio::Pause() {
  if (engine::AudioSource* source = audioSource()) source->Pause();
  paused_ = true;
}

void Audio::UnPause() {
  if (engine::AudioSource* source = audioSource()) source->UnPause();
  paused_ = false;
}

// The direction is judged against the target, not the momentary volume: with a target of 0.5, a
// new value of 0.8 uses the fade-in time and 0.3 the fade-out time.
void Audio::SetVolume(float volume) {
  const float clamped = std::clamp(volume, 0.0f, 1.0f);
  SetVolume(clamped, clamped > targetVolume ? fadeInSeconds : fadeOutSeconds);
}

void Audio::SetVolume(float volume, float fadeSeconds) { SetVolume(volume, fadeSeconds, this->volume); }

// The duration given here overrides both configured fade times until the volume reaches its
// target; Update then sets it back to -1, which means no override.
void Audio::SetVolume(float volume, float fadeSeconds, float startVolume) {
  targetVolume = std::clamp(volume, 0.0f, 1.0f);
  fadeInterpolater = 0.0f;
  onFadeStartVolume = startVolume;
  tempFadeSeconds = fadeSeconds;
}

void Audio::SetPitch(float _pitch) {
  if (engine::AudioSource* source = audioSource()) source->SetPitch(_pitch);
}

void Audio::Set3DMinDistance(float min) {
  if (engine::AudioSource* source = audioSource()) source->SetMinDistance(min);
}

void Audio::Set3DMaxDistance(float max) {
  if (engine::AudioSource* source = audioSource()) source->SetMaxDistance(max);
}

void Audio::Set3DDistances(float min, float max) {
  Set3DMinDistance(min);
  Set3DMaxDistance(max);
}

void Audio::Update() {
  engine::AudioSource* source = audioSource();
  if (source == nullptr) return;
  activated_ = true;

  if (volume != targetVolume) {
    // Unscaled time lets a fade run on while game time is slowed or stopped.
    fadeInterpolater += engine::Time::UnscaledDeltaTime();
    float duration = tempFadeSeconds;
    if (duration == -1.0f) duration = volume > targetVolume ? fadeOutSeconds : fadeInSeconds;
    // A zero duration jumps straight to the target and avoids a division by zero. From 0.2 to 1.0
    // over 2 seconds, 0.5 seconds give a progress of 0.25 and a volume of 0.2 + 0.8 * 0.25 = 0.4.
    const float progress = duration > 0.0f ? fadeInterpolater / duration : 1.0f;
    // The end of a fade lands on the target exactly, so the comparison above settles.
    volume = progress >= 1.0f ? targetVolume
                              : std::clamp(onFadeStartVolume + (targetVolume - onFadeStartVolume) * progress, 0.0f, 1.0f);
  } else if (tempFadeSeconds != -1.0f) {
    tempFadeSeconds = -1.0f;
  }

  const float kindVolume = audioType == AudioType::Music ? AudioManager::musicVol : AudioManager::soundsVol;
  // The global factors are not stored in volume, so a changed setting is heard at the next tick
  // without disturbing a fade. For instance 0.8 * 0.5 * 0.5 gives 0.2.
  source->SetVolume(volume * kindVolume * AudioManager::vol);

  // Zero volume alone does not end playback: a track faded to zero through SetVolume keeps running
  // silently. Clearing playing and paused_ here lets TickAndDrop drop the entry in the same pass.
  if (volume == 0.0f && stopping_) {
    source->Stop();
    stopping_ = false;
    playing = false;
    paused_ = false;
  }
  // In the background the system may have interrupted the clip; that is not its end.
  if (source->IsPlaying() != playing && engine::Application::IsFocused()) playing = source->IsPlaying();
}

// --- AudioManager: the instance ---

AudioManager* AudioManager::Instance() {
  AudioManager* instance = _instance.Get();
  if (instance == nullptr) {
    instance = engine::Runtime::Current()->FindFirstObjectOfType<AudioManager>();
    if (instance == nullptr) instance = engine::SceneNode::Create("AudioManager")->AddComponent<AudioManager>();
    _instance = engine::Handle<AudioManager>(instance);
  }
  // OnDestroy clears initialized, so a manager that replaces a destroyed one is set up again with
  // empty maps.
  if (!initialized) instance->Init();
  return instance;
}

void AudioManager::Init() {
  musicAudio.clear();
  soundsAudio.clear();
  ignoreDuplicateMusic_ = false;
  ignoreDuplicateSounds_ = false;
  initialized = true;
  Node()->DontDestroyOnLoad();
}

engine::SceneNode* AudioManager::scenenode() { return Instance()->Node(); }

void AudioManager::OnEnable() {
  sceneLoadedToken_ = engine::SceneManager::SceneLoaded().Add(
      [this](engine::Scene& scene, engine::LoadSceneMode mode) { OnSceneLoaded(scene, mode); });
}

void AudioManager::OnDisable() {
  if (sceneLoadedToken_) engine::SceneManager::SceneLoaded().Remove(sceneLoadedToken_);
  sceneLoadedToken_ = {};
}

void AudioManager::OnDestroy() {
  // A surplus manager being destroyed must not wipe the state of the registered one.
  if (_instance.Get() != this && _instance.Get() != nullptr) return;
  _instance.Reset();
  musicAudio.clear();
  soundsAudio.clear();
  _toBeRemoved.clear();
  initialized = false;
}

// Ended ids are collected first and erased after the loop, because erasing inside it would
// invalidate the iterator in use. A paused entry is kept even if its source reports that it is not
// playing, so that it can be resumed.
void AudioManager::TickAndDrop(AudioMap& map) {
  for (auto& [id, audio] : map) {
    audio->Update();
    if (!audio->playing && !audio->paused()) {
      audio->DestroySource();
      _toBeRemoved.push_back(id);
    }
  }
  for (std::int32_t id : _toBeRemoved) map.erase(id);
  _toBeRemoved.clear();
}

void AudioManager::Update() {
  if (_instance.Get() != this) return;
  TickAndDrop(musicAudio);
  TickAndDrop(soundsAudio);
}

void AudioManager::OnSceneLoaded(engine::Scene& /*scene*/, engine::LoadSceneMode /*mode*/) {
  if (_instance.Get() != this) return;
  for (std::int32_t id : IdsOf(musicAudio)) {
    auto it = musicAudio.find(id);
    if (it == musicAudio.end()) continue;
    // Music that no tick has reached yet is kept even without persist, so a track started just
    // before the load event survives it.
    if (!it->second->persist && it->second->activated()) {
      it->second->DestroySource();
      musicAudio.erase(it);
    }
  }
  for (std::int32_t id : IdsOf(soundsAudio)) {
    auto it = soundsAudio.find(id);
    if (it == soundsAudio.end()) continue;
    it->second->DestroySource();
    soundsAudio.erase(it);
  }
}

std::int32_t AudioManager::GetNativeAudioId() {
  Instance();
  return nativeAudioInitID--;
}

// A snapshot of the ids lets callers erase entries while they loop; they look each id up again in
// case it has gone.
std::vector<std::int32_t> AudioManager::IdsOf(const AudioMap& map) {
  std::vector<std::int32_t> ids;
  ids.reserve(map.size());
  for (const auto& entry : map) ids.push_back(entry.first);
  return ids;
}

Audio* AudioManager::FindById(const AudioMap& map, std::int32_t audioID) {
  auto it = map.find(audioID);
  return it != map.end() ? it->second.get() : nullptr;
}

Audio* AudioManager::FindByClip(const AudioMap& map, const ClipPtr& clip) {
  for (const auto& entry : map) {
    if (entry.second->clip() == clip) return entry.second.get();
  }
  return nullptr;
}

Audio* AudioManager::FindBySourceClip(const AudioMap& map, const ClipPtr& clip) {
  for (const auto& entry : map) {
    engine::AudioSource* source = entry.second->audioSource();
    if (source != nullptr && source->Clip() == clip) return entry.second.get();
  }
  return nullptr;
}

// --- AudioManager: playing ---

std::int32_t AudioManager::PlayMusic(const ClipPtr& clip, float volume, bool loop, bool persist,
                                     float fadeInSeconds, float fadeOutSeconds, float currentMusicfadeOutSeconds,
                                     engine::SceneNode* sourceTransform) {
  Instance();
  if (clip == nullptr) DebugUtil::LogWarning("Sound Manager: Audio clip is null, cannot play music", "null");
  // This check precedes StopAllMusic so that a matching track plays on undisturbed; the new volume
  // and fade arguments are then ignored.
  if (ignoreDuplicateMusic_) {
    if (Audio* existing = FindBySourceClip(musicAudio, clip)) return existing->audioID();
  }
  // Must run before the new entry is added, or it would be stopped too. The old tracks stay in the
  // map and fade out while the new one fades in.
  StopAllMusic(currentMusicfadeOutSeconds);
  auto audio = std::make_unique<Audio>(Audio::AudioType::Music, clip, loop, persist, volume, fadeInSeconds,
                                       fadeOutSeconds, sourceTransform);
  const std::int32_t id = audio->audioID();
  Audio& entry = *audio;
  musicAudio.emplace(id, std::move(audio));
  // With music switched off the track is still registered, but paused, so SetMusicClose(false) can
  // bring it in.
  if (musicClose) entry.Pause();
  return id;
}

std::int32_t AudioManager::PlaySound(const ClipPtr& clip, float volume, bool loop, engine::SceneNode* sourceTransform,
                                     float pitch) {
  Instance();
  if (clip == nullptr) DebugUtil::LogWarning("Sound Manager: Audio clip is null, cannot play sound", "null");
  // Sounds are dropped rather than held back while switched off; StopSoundById ignores the -1.
  if (soundClose) return -1;
  if (ignoreDuplicateSounds_) {
    if (Audio* existing = FindBySourceClip(soundsAudio, clip)) return existing->audioID();
  }
  auto audio =
      std::make_unique<Audio>(Audio::AudioType::Sound, clip, loop, false, volume, 0.0f, 0.0f, sourceTransform);
  audio->SetPitch(pitch);
  const std::int32_t id = audio->audioID();
  soundsAudio.emplace(id, std::move(audio));
  return id;
}

std::int32_t AudioManager::PlaySound(const std::string& soundName) {
  Instance();
  return PlaySound(engine::BuiltinResources().Load<engine::AudioClip>(soundName));
}

// --- AudioManager: stopping, pausing, resuming ---

void AudioManager::StopAllMusic(float fadeOutSeconds) {
  Instance();
  for (std::int32_t id : IdsOf(musicAudio)) {
    Audio* audio = FindById(musicAudio, id);
    if (audio == nullptr) continue;
    // Zero or a negative value keeps each track's own fade-out time.
    if (fadeOutSeconds > 0.0f) audio->fadeOutSeconds = fadeOutSeconds;
    audio->Stop();
  }
}

void AudioManager::StopAllSounds() {
  Instance();
  for (std::int32_t id : IdsOf(soundsAudio)) {
    if (Audio* audio = FindById(soundsAudio, id)) audio->Stop();
  }
}

void AudioManager::StopSoundById(std::int32_t soundId) {
  Instance();
  if (soundId < 0) return;
  if (Audio* audio = FindById(soundsAudio, soundId)) audio->Stop();
}

void AudioManager::StopAll(float fadeOutSeconds) {
  StopAllMusic(fadeOutSeconds);
  StopAllSounds();
}

void AudioManager::PauseAllMusic() {
  Instance();
  for (std::int32_t id : IdsOf(musicAudio)) {
    if (Audio* audio = FindById(musicAudio, id)) audio->Pause();
  }
}

void AudioManager::PauseAllSounds() {
  Instance();
  for (std::int32_t id : IdsOf(soundsAudio)) {
    if (Audio* audio = FindById(soundsAudio, id)) audio->Pause();
  }
}

void AudioManager::PauseAll() {
  PauseAllMusic();
  PauseAllSounds();
}

void AudioManager::ResumeAllMusic() {
  Instance();
  // The switch outranks a resume request; SetMusicClose therefore clears it before calling this.
  if (musicClose) return;
  for (std::int32_t id : IdsOf(musicAudio)) {
    if (Audio* audio = FindById(musicAudio, id)) audio->Resume();
  }
}

void AudioManager::ResumeAllSounds() {
  Instance();
  for (std::int32_t id : IdsOf(soundsAudio)) {
    if (Audio* audio = FindById(soundsAudio, id)) audio->Resume();
  }
}

void AudioManager::ResumeAll() {
  ResumeAllMusic();
  ResumeAllSounds();
}

// --- AudioManager: switches and volumes ---

bool AudioManager::MusicClose() {
  Instance();
  return musicClose;
}

void AudioManager::SetMusicClose(bool close) {
  Instance();
  musicClose = close;
  if (close) {
    PauseAllMusic();
  } else {
    ResumeAllMusic();
  }
}

bool AudioManager::SoundClose() {
  Instance();
  return soundClose;
}

void AudioManager::SetSoundClose(bool close) {
  Instance();
  soundClose = close;
  // Switching sounds back on restarts nothing, unlike music, which is paused and resumed.
  if (close) StopAllSounds();
}

bool AudioManager::ignoreDuplicateMusic() {
  Instance();
  return ignoreDuplicateMusic_;
}
void AudioManager::SetignoreDuplicateMusic(bool ignore) {
  Instance();
  ignoreDuplicateMusic_ = ignore;
}
bool AudioManager::ignoreDuplicateSounds() {
  Instance();
  return ignoreDuplicateSounds_;
}
void AudioManager::SetignoreDuplicateSounds(bool ignore) {
  Instance();
  ignoreDuplicateSounds_ = ignore;
}

float AudioManager::globalVolume() {
  Instance();
  return vol;
}
void AudioManager::SetglobalVolume(float volume) {
  Instance();
  vol = volume;
}
float AudioManager::globalMusicVolume() {
  Instance();
  return musicVol;
}
void AudioManager::SetglobalMusicVolume(float volume) {
  Instance();
  musicVol = volume;
}
float AudioManager::globalSoundsVolume() {
  Instance();
  return soundsVol;
}
void AudioManager::SetglobalSoundsVolume(float volume) {
  Instance();
  soundsVol = volume;
}

// --- AudioManager: queries ---

bool AudioManager::AnyMusicPlaying() {
  Instance();
  for (auto& entry : musicAudio) {
    entry.second->Update();
    if (entry.second->playing) return true;
  }
  return false;
}

// The map owns the object, and a later tick or scene load may erase it, so callers should hold on
// to the id rather than the pointer.
Audio* AudioManager::GetAudio(std::int32_t audioID) {
  Instance();
  if (Audio* music = FindById(musicAudio, audioID)) return music;
  return FindById(soundsAudio, audioID);
}

Audio* AudioManager::GetMusicAudio(std::int32_t audioID) {
  Instance();
  return FindById(musicAudio, audioID);
}

Audio* AudioManager::GetSoundAudio(std::int32_t audioID) {
  Instance();
  return FindById(soundsAudio, audioID);
}

Audio* AudioManager::GetAudio(const ClipPtr& audioClip) {
  Instance();
  // The same clip can be in both maps; music wins.
  if (Audio* music = FindByClip(musicAudio, audioClip)) return music;
  return FindByClip(soundsAudio, audioClip);
}

Audio* AudioManager::GetMusicAudio(const ClipPtr& audioClip) {
  Instance();
  return FindByClip(musicAudio, audioClip);
}

Audio* AudioManager::GetSoundAudio(const ClipPtr& audioClip) {
  Instance();
  return FindByClip(soundsAudio, audioClip);
}

}  // namespace BrindleCore::Audio
