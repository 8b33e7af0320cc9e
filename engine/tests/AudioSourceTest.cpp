/*
 * Steps an AudioSource through frames of fixed length and checks where its playback stands, then
 * loads AudioClips from small JSON files through Resources. The playback tests take a stopped
 * source from the fixture, start it with Play and move it on with Step, so an expected position is
 * frames times frame length times pitch. The loading test uses no fixture: it writes its whole set
 * of files first and then loads them one at a time, each under a log sink of its own, so that a
 * message can be laid to one file.
 */
#include "engine/Application.h"
#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/Resources.h"
#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace engine {
namespace {

class AudioSourceTest : public testsupport::RuntimeTest {
 protected:
  // The source comes back with its clip, loop and pitch set but not started: each test calls Play
  // itself.
  AudioSource* MakeSource(float length, bool loop = false, float pitch = 1.0f) {
    auto* source = SceneNode::Create("Speaker")->AddComponent<AudioSource>();
    source->SetClip(std::make_shared<AudioClip>("Clip", length));
    source->SetLoop(loop);
    source->SetPitch(pitch);
    return source;
  }
};

TEST_F(AudioSourceTest, PlaybackAdvancesByRealTimeTimesPitchAndEndsUnlessLooping) {
  struct Case {
    const char* name;
    float length;
    bool loop;
    float pitch;
    int frames;  // of 0.25 s each
    bool playing;
    float time;
  };
  // The position is worked out per row: "loop wraps around" runs 5 x 0.25 s = 1.25 s through a 1 s
  // clip and lands at 0.25, while "double pitch ends early" covers 2 x 0.25 x 2 = 1 s, which is
  // the end, so it stops with its time back at 0.
  const Case cases[] = {
      {"midway", 1.0f, false, 1.0f, 2, true, 0.5f},
      {"reaches its end", 1.0f, false, 1.0f, 4, false, 0.0f},
      {"double pitch ends early", 1.0f, false, 2.0f, 2, false, 0.0f},
      {"half pitch", 1.0f, false, 0.5f, 4, true, 0.5f},
      {"loop wraps around", 1.0f, true, 1.0f, 5, true, 0.25f},
      {"negative pitch holds", 1.0f, false, -1.0f, 8, true, 0.0f},
      {"empty clip ends at once", 0.0f, false, 1.0f, 1, false, 0.0f},
      {"empty looping clip ends too", 0.0f, true, 1.0f, 1, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioSource* source = MakeSource(c.length, c.loop, c.pitch);
    source->Play();
    // This holds for the empty clips too: they count as playing after Play and end only when a
    // frame advances them.
    EXPECT_TRUE(source->IsPlaying());
    Step(c.frames, 0.25f);
    EXPECT_EQ(source->IsPlaying(), c.playing);
    EXPECT_FLOAT_EQ(source->Time(), c.time);
    Destroy(source->Node());
    Step();
  }
}

TEST_F(AudioSourceTest, TimeScaleDoesNotSlowPlayback) {
  AudioSource* source = MakeSource(1.0f);
  // With a scale of 0, scaled time would stand still and the position would stay 0; two frames of
  // 0.25 s must still give 0.5.
  Time::SetTimeScale(0.0f);
  source->Play();
  Step(2, 0.25f);
  EXPECT_FLOAT_EQ(source->Time(), 0.5f);
}

TEST_F(AudioSourceTest, PauseHoldsThePositionAndPlayRestarts) {
  AudioSource* source = MakeSource(1.0f);
  source->Pause();  // not playing: stays unpaused, so UnPause cannot start it
  source->UnPause();
  EXPECT_FALSE(source->IsPlaying());

  source->Play();
  Step(1, 0.25f);
  source->Pause();
  EXPECT_FALSE(source->IsPlaying());
  // Four frames are a full second, enough to run past the end from 0.25, so a pause that did not
  // hold could not read 0.25 afterwards.
  Step(4, 0.25f);
  EXPECT_FLOAT_EQ(source->Time(), 0.25f);
  source->UnPause();
  EXPECT_TRUE(source->IsPlaying());
  Step(1, 0.25f);
  EXPECT_FLOAT_EQ(source->Time(), 0.5f);

  // Play on a source already under way rewinds it at once, before another frame is stepped.
  source->Play();
  EXPECT_FLOAT_EQ(source->Time(), 0.0f);
  source->Stop();
  EXPECT_FALSE(source->IsPlaying());
  // Stop is not a pause: it leaves nothing for UnPause to resume.
  source->UnPause();
  EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioSourceTest, WithoutAClipNothingPlays) {
  auto* source = SceneNode::Create("Silent")->AddComponent<AudioSource>();
  source->Play();
  EXPECT_FALSE(source->IsPlaying());

  AudioSource* playing = MakeSource(1.0f);
  playing->Play();
  // Taking the clip away ends playback directly, with no frame in between.
  playing->SetClip(nullptr);
  EXPECT_FALSE(playing->IsPlaying());
}

TEST(AudioClipTest, LoadsFromAClipFileAndRejectsMalformedOnes) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    const char* content;
    float length;  // < 0: no clip
    const char* error;
  };
  const Case cases[] = {
      {"Good", R"({"length": 0.35, "channels": 2})", 0.35f, nullptr},
      {"Integer", "\xEF\xBB\xBF{\"length\": 2}", 2.0f, nullptr},
      {"Silence", R"({"length": 0})", 0.0f, nullptr},
      {"Broken", R"({"length": )", -1.0f, "Broken.clip.json"},
      {"List", R"([0.35])", -1.0f, "not a JSON object"},
      {"NoLength", R"({"frequency": 44100})", -1.0f, "\"length\" is missing"},
      {"Text", R"({"length": "long"})", -1.0f, "\"length\" is missing or not a number"},
      {"Negative", R"({"length": -1})", -1.0f, "must be between"},
      {"Huge", R"({"length": 1e300})", -1.0f, "must be between"},
  };
  std::filesystem::create_directories(dir / "Audio");
  for (const Case& c : cases) {
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before anything is loaded. Binary mode keeps the byte order mark of "Integer" as written.
    std::ofstream(dir / "Audio" / (std::string(c.name) + ".clip.json"), std::ios::binary) << c.content;
  }
  Resources resources(dir.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::CapturingLogSink sink(false);
    std::shared_ptr<AudioClip> clip = resources.Load<AudioClip>(std::string("Audio/") + c.name);
    if (c.length < 0) {
      EXPECT_EQ(clip, nullptr);
      EXPECT_TRUE(sink.Contains(LogType::Error, c.error));
      // The error has to name the file as well as the reason, or a bad clip among many could not
      // be found.
      EXPECT_TRUE(sink.Contains(LogType::Error, std::string(c.name) + ".clip.json"));
    } else {
      ASSERT_NE(clip, nullptr);
      // The clip is named by the last part of its path, without folder or extension: "Audio/Good"
      // gives "Good".
      EXPECT_EQ(clip->Name(), c.name);
      EXPECT_FLOAT_EQ(clip->Length(), c.length);
      EXPECT_TRUE(sink.Lines().empty());
    }
  }
  // One clip per resource while it is held: the identity players compare.
  EXPECT_EQ(resources.Load<AudioClip>("Audio/Good"), resources.Load<AudioClip>("Audio/Good"));
}

}  // namespace
}  // namespace engine
