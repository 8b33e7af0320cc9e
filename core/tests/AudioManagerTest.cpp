/*
 * Checks music and sound entries by stepping frames of fixed length and reading each entry's
 * volume, play state and position. A play call returns an id, which the tests use to look the
 * entry up again; a null result means that the manager has dropped it. Fades, stops and volume
 * changes are applied by ticks, so a test makes its call, ticks, and then looks. SetUp resets
 * switches and volumes but not the id counters, so ids are compared with ids handed out earlier in
 * the same test.
 */
#include "core/AudioManager.h"
#include "engine/Application.h"
#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace BrindleCore::Audio {

// Forwards to GetNativeAudioId for the id test. It stands outside the unnamed namespace, where
// another file can name it, as a friend declaration would have to.
struct AudioManagerTestAccess {
  static std::int32_t GetNativeAudioId() { return AudioManager::GetNativeAudioId(); }
};

namespace {

using engine::AudioClip;
using engine::AudioSource;

// Frames of a quarter second: fades of 1 s take exactly four ticks.
constexpr float kTick = 0.25f;

class AudioManagerTest : public testsupport::RuntimeTest {
 protected:
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = RuntimeTest::MakeOptions();
    options.resourcesRoot = Temp() / "resources";
    std::filesystem::create_directories(options.resourcesRoot / "Audio");
    // The one clip that can be loaded by path, as "Audio/Click". The temporary stream closes at
    // the end of the statement, so the file is complete before the options are returned.
    std::ofstream(options.resourcesRoot / "Audio" / "Click.clip.json") << R"({"length": 0.5})";
    return options;
  }
  void SetUp() override {
    RuntimeTest::SetUp();
    // The switches and volumes are process-wide; every test starts from the defaults.
    AudioManager::SetMusicClose(false);
    AudioManager::SetSoundClose(false);
    AudioManager::SetglobalVolume(1.0f);
    AudioManager::SetglobalMusicVolume(1.0f);
    AudioManager::SetglobalSoundsVolume(1.0f);
  }

  // Each call makes a new clip, even for the same name. A test about duplicates therefore keeps
  // the pointer and passes it twice.
  static ClipPtr Clip(const char* name, float length = 10.0f) { return std::make_shared<AudioClip>(name, length); }
  void Tick(int frames = 1) { Step(frames, kTick); }
  // The volume the entry's source plays at, or -1 when the entry is gone.
  static float SourceVolume(std::int32_t id) {
    Audio* audio = AudioManager::GetAudio(id);
    // -1 is no possible volume, so a silent entry (0) and a dropped one cannot be confused.
    return audio != nullptr && audio->audioSource() != nullptr ? audio->audioSource()->Volume() : -1.0f;
  }
};

TEST_F(AudioManagerTest, NewMusicCrossFadesWithTheCurrentOne) {
  const std::int32_t a = AudioManager::PlayMusic(Clip("a"));
  // Two ticks are 0.5 s, half of the one second fade-in.
  Tick(2);
  EXPECT_FLOAT_EQ(SourceVolume(a), 0.5f);
  Tick(2);
  EXPECT_FLOAT_EQ(SourceVolume(a), 1.0f);

  const std::int32_t b = AudioManager::PlayMusic(Clip("b"));
  EXPECT_EQ(b, a + 1);
  // Both fades run over the same half second: the old music falls from 1 to 0.5 while the new one
  // climbs from 0 to 0.5.
  Tick(2);
  EXPECT_FLOAT_EQ(SourceVolume(a), 0.5f);
  EXPECT_FLOAT_EQ(SourceVolume(b), 0.5f);
  EXPECT_TRUE(AudioManager::GetAudio(a)->audioSource()->IsPlaying());
  EXPECT_TRUE(AudioManager::GetAudio(b)->audioSource()->IsPlaying());
  Tick(2);
  // Reaching silence ends the old entry, so it is gone and not merely at volume 0.
  EXPECT_EQ(AudioManager::GetAudio(a), nullptr);
  EXPECT_FLOAT_EQ(SourceVolume(b), 1.0f);
  Tick();  // the dropped entry's source is destroyed at the end of its frame
  EXPECT_EQ(AudioManager::scenenode()->GetComponents<AudioSource>().size(), 1u);
  EXPECT_EQ(AudioManager::scenenode()->Name(), "AudioManager");
}

TEST_F(AudioManagerTest, StopAllMusicFadesOverTheGivenTimeOrEachEntrysOwn) {
  struct Case {
    float fadeOutSeconds;
    int ticksToSilence;
  };
  // A positive time replaces the fade: 2 s are 8 ticks. Both -1 and 0 fall back on the entry's own
  // second, 4 ticks; 0 does not mean an immediate stop.
  for (const Case& c : {Case{2.0f, 8}, Case{-1.0f, 4}, Case{0.0f, 4}}) {
    SCOPED_TRACE(c.fadeOutSeconds);
    const std::int32_t id = AudioManager::PlayMusic(Clip("m"));
    Tick(4);
    AudioManager::StopAllMusic(c.fadeOutSeconds);
    // One tick before the end something must still be audible: at 2 s, 7 of 8 ticks leave 0.125.
    // An entry dropped too early gives -1 and fails as well.
    Tick(c.ticksToSilence - 1);
    EXPECT_GT(SourceVolume(id), 0.0f);
    Tick();
    EXPECT_EQ(AudioManager::GetAudio(id), nullptr);
  }
}

TEST_F(AudioManagerTest, DuplicateMusicIsNotRestartedWhenIgnored) {
  AudioManager::SetignoreDuplicateMusic(true);
  const ClipPtr a = Clip("a");
  const std::int32_t first = AudioManager::PlayMusic(a);
  Tick(2);
  EXPECT_EQ(AudioManager::PlayMusic(a), first);
  EXPECT_FALSE(AudioManager::GetAudio(first)->stopping());
  // Two ticks of 0.25 s were played without a break; a restart would have put the position back to
  // 0.
  EXPECT_FLOAT_EQ(AudioManager::GetAudio(first)->audioSource()->Time(), 0.5f);
  // The fade-in goes on from where it was, so two more ticks complete it.
  Tick(2);
  EXPECT_FLOAT_EQ(SourceVolume(first), 1.0f);
  // The setting spares only the clip that is already playing; a different one still replaces it.
  EXPECT_NE(AudioManager::PlayMusic(Clip("b")), first);
  EXPECT_TRUE(AudioManager::GetAudio(first)->stopping());
}

TEST_F(AudioManagerTest, MusicSwitchedOffStartsPausedAndResumesWhenSwitchedOn) {
  AudioManager::SetMusicClose(true);
  const std::int32_t id = AudioManager::PlayMusic(Clip("m"));
  // Unlike a sound, music is accepted while switched off: it gets a valid id and waits in the
  // paused state.
  ASSERT_GE(id, 0);
  Tick(8);
  Audio* audio = AudioManager::GetAudio(id);
  ASSERT_NE(audio, nullptr);
  EXPECT_TRUE(audio->paused());
  EXPECT_FALSE(audio->audioSource()->IsPlaying());
  AudioManager::ResumeAllMusic();  // refused while music is off
  EXPECT_TRUE(audio->paused());
  EXPECT_FALSE(AudioManager::AnyMusicPlaying());

  // Switching music on resumes the entry by itself, without a call of ResumeAllMusic.
  AudioManager::SetMusicClose(false);
  EXPECT_FALSE(audio->paused());
  Tick();
  EXPECT_TRUE(audio->playing);
  EXPECT_TRUE(AudioManager::AnyMusicPlaying());
  // The position is one tick, so the eight ticks spent paused did not count as playing time.
  EXPECT_FLOAT_EQ(audio->audioSource()->Time(), kTick);
}

TEST_F(AudioManagerTest, SoundSwitchStopsSoundsAndRefusesNewOnesUntilSwitchedOn) {
  const std::int32_t first = AudioManager::PlaySound(Clip("s1"), true);
  const std::int32_t second = AudioManager::PlaySound(Clip("s2"));
  Tick();
  AudioManager::SetSoundClose(true);
  EXPECT_EQ(AudioManager::PlaySound(Clip("s3")), -1);
  // The switch only marks the sounds for stopping; this tick removes them, the looping one
  // included.
  Tick();
  EXPECT_EQ(AudioManager::GetAudio(first), nullptr);
  EXPECT_EQ(AudioManager::GetAudio(second), nullptr);
  EXPECT_EQ(AudioManager::GetAudio(second + 1), nullptr);  // -1 created nothing

  // Opening the switch again does not bring the stopped sounds back.
  AudioManager::SetSoundClose(false);
  Tick();
  EXPECT_EQ(AudioManager::GetAudio(first), nullptr);
  const std::int32_t third = AudioManager::PlaySound(Clip("s3"));
  // The refused call used up no id, so the next sound follows directly on the second.
  EXPECT_EQ(third, second + 1);
}

TEST_F(AudioManagerTest, SoundReachesFullVolumeAtOnceAndStopsInTheTickAfterStop) {
  const std::int32_t music = AudioManager::PlayMusic(Clip("m"));
  const std::int32_t sound = AudioManager::PlaySound(Clip("s"), true);
  EXPECT_EQ(sound, music + 1);
  Tick();
  EXPECT_FLOAT_EQ(SourceVolume(sound), 1.0f);

  struct Case {
    const char* name;
    std::int32_t id;
  };
  // None of these ids names a sound, so each call must leave both entries alone, even where the id
  // belongs to music.
  for (const Case& c : {Case{"music id", music}, Case{"negative id", -100}, Case{"unknown id", sound + 50}}) {
    SCOPED_TRACE(c.name);
    AudioManager::StopSoundById(c.id);
    Tick();
    EXPECT_NE(AudioManager::GetAudio(music), nullptr);
    EXPECT_FLOAT_EQ(SourceVolume(sound), 1.0f);
  }
  // Music fades out over a second, so a wrongly stopped entry would still exist in the loop above;
  // this flag would show it.
  EXPECT_FALSE(AudioManager::GetAudio(music)->stopping());

  AudioManager::StopSoundById(sound);
  // The stop is only requested here. The entry can still be looked up until the next tick.
  EXPECT_NE(AudioManager::GetAudio(sound), nullptr);
  Tick();
  EXPECT_EQ(AudioManager::GetAudio(sound), nullptr);
}

// The entry remembers its node by handle: once the node is gone, playing again builds no
// source on freed memory.
TEST_F(AudioManagerTest, ASourceNodeDestroyedMeanwhileGetsNoNewSource) {
  engine::SceneNode* node = engine::SceneNode::Create("Speaker");
  const std::int32_t id = AudioManager::PlaySound(Clip("s"), 1.0f, true, node);
  Tick();
  // Makes sure that there was a source to lose, otherwise the check at the end would prove
  // nothing.
  ASSERT_NE(SourceVolume(id), -1.0f);
  engine::Destroy(node);
  // A frame of zero length runs the pending destruction without moving fades or playback on.
  Step(1, 0.0f);  // the node and its source go at the end of this frame
  Audio* audio = AudioManager::GetAudio(id);
  ASSERT_NE(audio, nullptr);
  // The handle turns false by itself once its node is gone, which is what Play has to test before
  // it adds a source.
  EXPECT_FALSE(audio->sourceTransform);
  audio->Play(1.0f);
  EXPECT_EQ(audio->audioSource(), nullptr);
}

TEST_F(AudioManagerTest, GlobalVolumesScaleFromTheNextTick) {
  struct Case {
    float global, music, sounds;
    float expectedMusic, expectedSound;
  };
  // The expected factor is the global volume times that of the entry's own group: 0.5 * 0.5 = 0.25
  // for music in the first row, 0.5 * 1 = 0.5 for the sound.
  const Case cases[] = {
      {0.5f, 0.5f, 1.0f, 0.25f, 0.5f},
      {1.0f, 0.0f, 0.5f, 0.0f, 0.5f},
      {0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
  };
  const std::int32_t music = AudioManager::PlayMusic(Clip("m"), 0.8f, true);
  const std::int32_t sound = AudioManager::PlaySound(Clip("s"), true);
  // Lets the music finish its fade-in, so that later changes come from the global volumes alone.
  Tick(4);
  ASSERT_FLOAT_EQ(SourceVolume(music), 0.8f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.global << " " << c.music << " " << c.sounds);
    const float before = SourceVolume(music);
    AudioManager::SetglobalVolume(c.global);
    AudioManager::SetglobalMusicVolume(c.music);
    AudioManager::SetglobalSoundsVolume(c.sounds);
    // Setting the volumes leaves the source untouched until the tick below.
    EXPECT_FLOAT_EQ(SourceVolume(music), before);
    Tick();
    EXPECT_FLOAT_EQ(SourceVolume(music), 0.8f * c.expectedMusic);
    EXPECT_FLOAT_EQ(SourceVolume(sound), c.expectedSound);
    // The entry keeps its own 0.8 whatever the source plays at, so the factors do not pile up from
    // one case to the next.
    EXPECT_FLOAT_EQ(AudioManager::GetAudio(music)->volume, 0.8f);
  }
}

TEST_F(AudioManagerTest, SceneLoadKeepsPersistentOrUntickedMusicAndDropsTheRest) {
  engine::SceneNode* speaker = engine::SceneNode::Create("Speaker");
  const std::int32_t plain = AudioManager::PlayMusic(Clip("plain"));
  // This tick matters: music not yet ticked would survive the scene load, and the first entry is
  // meant to be dropped.
  Tick();
  // The last argument makes this music persistent; it is what lets the entry outlive the load.
  const std::int32_t kept = AudioManager::PlayMusic(Clip("kept"), 1.0f, true, true);
  const std::int32_t local = AudioManager::PlaySound(Clip("s"), 1.0f, true, speaker);
  const std::int32_t central = AudioManager::PlaySound(Clip("s"), true);
  // A sound given a node plays from that node's position (blend 1), one without a node plays flat
  // (blend 0).
  EXPECT_FLOAT_EQ(AudioManager::GetAudio(local)->audioSource()->SpatialBlend(), 1.0f);
  EXPECT_FLOAT_EQ(AudioManager::GetAudio(central)->audioSource()->SpatialBlend(), 0.0f);
  Tick();
  Runtime().LoadScene("Next");
  EXPECT_EQ(AudioManager::GetAudio(plain), nullptr);
  EXPECT_EQ(AudioManager::GetAudio(local), nullptr);
  EXPECT_EQ(AudioManager::GetAudio(central), nullptr);
  ASSERT_NE(AudioManager::GetAudio(kept), nullptr);
  // Enough ticks to complete the fade-in, which shows that the kept entry still works after the
  // load and does not merely exist.
  Tick(4);
  EXPECT_TRUE(AudioManager::GetAudio(kept)->playing);
  EXPECT_FLOAT_EQ(SourceVolume(kept), 1.0f);

  // Music that has not been ticked yet survives the load.
  const std::int32_t fresh = AudioManager::PlayMusic(Clip("fresh"));
  Runtime().LoadScene("Other");
  EXPECT_NE(AudioManager::GetAudio(fresh), nullptr);
}

TEST_F(AudioManagerTest, EmptyClipsAreLoggedAndDroppedByTheFirstTick) {
  testsupport::CapturingLogSink sink(false);
  const std::int32_t current = AudioManager::PlayMusic(Clip("m"));
  Tick();
  // Even a null clip gets an entry and an id, and the call still sends the current music into its
  // fade-out, as checked below.
  const std::int32_t music = AudioManager::PlayMusic(nullptr);
  const std::int32_t sound = AudioManager::PlaySound(ClipPtr());
  // A path that leads to no clip ends up like a null clip.
  const std::int32_t missing = AudioManager::PlaySound(std::string("Audio/Missing"));
  EXPECT_TRUE(sink.Contains(engine::LogType::Warning, "Sound Manager: Audio clip is null, cannot play music"));
  EXPECT_TRUE(sink.Contains(engine::LogType::Warning, "cannot play sound"));
  EXPECT_TRUE(AudioManager::GetAudio(current)->stopping());
  // The ids are valid until the manager's next tick finds that the entries have nothing to play.
  for (std::int32_t id : {music, sound, missing}) ASSERT_NE(AudioManager::GetAudio(id), nullptr);
  Tick();
  for (std::int32_t id : {music, sound, missing}) EXPECT_EQ(AudioManager::GetAudio(id), nullptr);
}

TEST_F(AudioManagerTest, FinishedClipIsDroppedButNotWhileInTheBackground) {
  const std::int32_t once = AudioManager::PlaySound(std::string("Audio/Click"));  // 0.5 s
  const std::int32_t looping = AudioManager::PlaySound(Clip("loop", 0.5f), true);
  ASSERT_NE(AudioManager::GetAudio(once), nullptr);
  EXPECT_EQ(AudioManager::GetAudio(once)->clip()->Name(), "Click");

  Runtime().SetFocused(false);
  // Six ticks are 1.5 s, three times the length of the clip, so only the lost focus can be keeping
  // the entry.
  Tick(6);
  ASSERT_NE(AudioManager::GetAudio(once), nullptr);
  EXPECT_FALSE(AudioManager::GetAudio(once)->audioSource()->IsPlaying());
  EXPECT_TRUE(AudioManager::GetAudio(once)->playing);  // an interruption is not an end

  Runtime().SetFocused(true);
  // With the focus back, the first tick takes the silent source for a finished one and drops it;
  // the looping clip of the same length stays.
  Tick();
  EXPECT_EQ(AudioManager::GetAudio(once), nullptr);
  EXPECT_NE(AudioManager::GetAudio(looping), nullptr);
}

TEST_F(AudioManagerTest, PausedEntriesAreKeptAndNotCountedAsPlaying) {
  const std::int32_t music = AudioManager::PlayMusic(Clip("m", 0.5f));
  const std::int32_t sound = AudioManager::PlaySound(Clip("s", 0.5f));
  // Half of each 0.5 s clip has played when the pause begins.
  Tick();
  EXPECT_TRUE(AudioManager::AnyMusicPlaying());
  AudioManager::PauseAll();
  // 2.5 s would be far beyond the end of both clips if paused entries were treated as finished.
  Tick(10);
  EXPECT_FALSE(AudioManager::AnyMusicPlaying());
  ASSERT_NE(AudioManager::GetAudio(music), nullptr);
  ASSERT_NE(AudioManager::GetAudio(sound), nullptr);
  AudioManager::ResumeAll();
  Tick(4);  // the rest of both clips plays out
  EXPECT_EQ(AudioManager::GetAudio(music), nullptr);
  EXPECT_EQ(AudioManager::GetAudio(sound), nullptr);
  EXPECT_FALSE(AudioManager::AnyMusicPlaying());
}

TEST_F(AudioManagerTest, LookUpByClipPrefersMusicInIdOrder) {
  const ClipPtr shared = Clip("shared");
  const std::int32_t sound = AudioManager::PlaySound(shared, true);
  EXPECT_EQ(AudioManager::GetAudio(shared)->audioID(), sound);
  const std::int32_t music = AudioManager::PlayMusic(shared);
  // The sound has the lower id, yet the music is found: music is searched before sounds, and id
  // order counts only within each group.
  EXPECT_EQ(AudioManager::GetAudio(shared)->audioID(), music);
  EXPECT_EQ(AudioManager::GetSoundAudio(shared)->audioID(), sound);
  // The typed lookups do not cross over: an id of the other group gives null although the entry
  // exists.
  EXPECT_EQ(AudioManager::GetMusicAudio(sound), nullptr);
  EXPECT_EQ(AudioManager::GetSoundAudio(music), nullptr);
  EXPECT_EQ(AudioManager::GetAudio(Clip("other")), nullptr);
}

TEST_F(AudioManagerTest, NativeAudioIdsCountDownFromMinusOneHundred) {
  const std::int32_t first = AudioManagerTestAccess::GetNativeAudioId();
  // An upper limit, not an exact value, as the counter is shared by the whole process and may have
  // moved already. From -100 the next two ids would be -101 and -102, well away from the -1 of a
  // refused sound.
  EXPECT_LE(first, -100);
  EXPECT_EQ(AudioManagerTestAccess::GetNativeAudioId(), first - 1);
  EXPECT_EQ(AudioManagerTestAccess::GetNativeAudioId(), first - 2);
}

}  // namespace
}  // namespace BrindleCore::Audio
