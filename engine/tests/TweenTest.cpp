// Tweens under virtual time: the value kinds, the eases, scaled time and delays,
// sequences, killing with and without completing, targets, and the shortcuts.
#include "engine/Application.h"
#include "engine/Runtime.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Tween.h"
#include "testsupport/UiTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using engine::Ease;
using engine::Tweens;
using engine::Vector2;

class TweenTest : public testsupport::UiTest {
 protected:
  // Runs frames of 0.25 s and records `read()` after each.
  template <class T, class Read>
  std::vector<T> Quarters(int count, Read read) {
    // The value is read after each step, so entry k belongs to the time (k + 1) * 0.25 s.
    std::vector<T> values;
    for (int i = 0; i < count; ++i) {
      Step(1, 0.25f);
      values.push_back(read());
    }
    return values;
  }
};

// Tweens a variable over one second at constant speed, so after 0.25 s it has covered a quarter of
// the way. The getter and setter keep a reference, so the variable must outlive the tween.
template <class T>
engine::TweenHandle Linear(T& value, T end) {
  return Tweens::To<T>([&value] { return value; }, [&value](T v) { value = v; }, end, 1.0f).SetEase(Ease::Linear);
}

TEST_F(TweenTest, EveryValueKindMovesFromItsStartToItsEnd) {
  float f = 0;
  int i = 0;
  Vector2 v{0, 0};
  engine::Color c{0, 0, 0, 1};
  engine::Rect r{0, 0, 0, 0};
  engine::RectOffset o{0, 0, 0, 0};
  std::string s = "----";
  bool b = false;
  std::any object = std::string("start");
  Linear(f, 8.0f);
  Linear(i, 3);
  Linear(v, Vector2{4, -4});
  Linear(c, engine::Color{1, 0.5f, 0, 1});
  Linear(r, engine::Rect{0, 0, 100, 40});
  Linear(o, engine::RectOffset{4, 8, 0, 2});
  Linear(s, std::string("abcd"));
  Linear(b, true);
  Linear(object, std::any(std::string("end")));

  // Each frame adds one line with all the values. The int goes 0.75, 1.5, 2.25, 3 and is rounded
  // to 1, 2, 2, 3; the string is overwritten from the left, one character per quarter; the bool
  // and the std::any cannot be blended and switch only at the end.
  std::vector<std::string> seen;
  for (int k = 0; k < 4; ++k) {
    Step(1, 0.25f);
    seen.push_back(std::to_string(f) + " " + std::to_string(i) + " " + std::to_string(v.x) + " " + std::to_string(c.g) +
                   " " + std::to_string(r.width) + " " + std::to_string(o.right) + " " + s + " " + (b ? "T" : "F") +
                   " " + std::any_cast<std::string>(object));
  }
  EXPECT_THAT(seen, ElementsAre("2.000000 1 1.000000 0.125000 25.000000 2 a--- F start",
                                "4.000000 2 2.000000 0.250000 50.000000 4 ab-- F start",
                                "6.000000 2 3.000000 0.375000 75.000000 6 abc- F start",
                                "8.000000 3 4.000000 0.500000 100.000000 8 abcd T end"));
  EXPECT_EQ(Tweens::Instance().ActiveCount(), 0u);
}

TEST_F(TweenTest, EasesShapeTheProgress) {
  struct Case {
    Ease ease;
    float at25, at50;
  };
  // OutQuad is 1 - (1 - t)^2: at 0.25 that is 1 - 0.5625 = 0.4375, at 0.5 it is 0.75.
  const Case cases[] = {
      {Ease::Linear, 0.25f, 0.5f},
      {Ease::InSine, 1 - std::cos(0.25f * 3.14159265f / 2), 1 - std::cos(0.5f * 3.14159265f / 2)},
      {Ease::OutQuad, 0.4375f, 0.75f},
      {Ease::Unset, 0.4375f, 0.75f},  // the default is OutQuad
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ease));
    EXPECT_NEAR(engine::Evaluate(c.ease, 0.25f), c.at25, 1e-5f);
    EXPECT_NEAR(engine::Evaluate(c.ease, 0.5f), c.at50, 1e-5f);
    // The ends are compared exactly, so that a tween starts and finishes on its given values
    // without a rounding error.
    EXPECT_EQ(engine::Evaluate(c.ease, 0), 0.0f);
    EXPECT_EQ(engine::Evaluate(c.ease, 1), 1.0f);
  }
}

TEST_F(TweenTest, TweensRunInScaledTimeAfterTheirDelayAndReportUpdatesAndCompletion) {
  float value = 0;
  int updates = 0;
  int completions = 0;
  engine::TweenHandle tween = Linear(value, 10.0f).SetDelay(0.5f).OnUpdate([&] { ++updates; }).OnComplete([&] { ++completions; });
  engine::Time::SetTimeScale(0.5f);
  // Frames of 0.25 s at half speed: 0.125 s of game time each; the fourth ends the delay.
  EXPECT_THAT(Quarters<float>(5, [&] { return value; }), ElementsAre(0, 0, 0, 0, 1.25f));
  EXPECT_TRUE(tween.IsPlaying());
  EXPECT_EQ(completions, 0);
  // With the fifth frame above, these seven make 8 * 0.125 = 1 s of game time, the tween's full
  // length.
  Step(7, 0.25f);
  EXPECT_FLOAT_EQ(value, 10);
  EXPECT_EQ(completions, 1);
  // Eight frames move the value; the ninth update is the fourth frame, which ends the delay with
  // the value still at 0.
  EXPECT_EQ(updates, 9);
  EXPECT_FALSE(tween.IsActive());
}

TEST_F(TweenTest, SequencesAppendJoinAndPause) {
  float a = 0, b = 0, c = 0;
  std::vector<std::string> events;
  engine::SequenceHandle sequence = Tweens::Sequence();
  // Append starts a child where the sequence ends so far, Join together with the child appended
  // last. So a runs from 0 to 1 s, b from 0 to 0.5 s, the pause lasts until 1.5 s and c ends at
  // 2.5 s.
  sequence.Append(Linear(a, 1.0f).OnComplete([&] { events.push_back("a"); }))
      .Join(Tweens::To<float>([&] { return b; }, [&](float v) { b = v; }, 1.0f, 0.5f)
                .SetEase(Ease::Linear)
                .OnComplete([&] { events.push_back("b"); }))
      .AppendInterval(0.5f)
      .Append(Linear(c, 1.0f).OnComplete([&] { events.push_back("c"); }));
  sequence.OnComplete([&] { events.push_back("sequence"); });
  EXPECT_FLOAT_EQ(sequence.Duration(), 2.5f);
  EXPECT_EQ(Tweens::Instance().ActiveCount(), 1u);  // the children run inside it
  Step(2, 0.25f);
  EXPECT_FLOAT_EQ(a, 0.5f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  EXPECT_THAT(events, ElementsAre("b"));
  Step(4, 0.25f);  // 1.5 s: a done, the pause over, c about to start
  EXPECT_FLOAT_EQ(c, 0.0f);
  Step(1, 0.25f);
  EXPECT_FLOAT_EQ(c, 0.25f);
  Step(3, 0.25f);
  // Children report in the order they finish, not the order they were added, and the sequence
  // itself comes last.
  EXPECT_THAT(events, ElementsAre("b", "a", "c", "sequence"));
}

TEST_F(TweenTest, KillingStopsWhereItIsOrCompletesAndADestroyedTargetKills) {
  float kept = 0, completed = 0;
  std::vector<std::string> events;
  engine::TweenHandle first = Linear(kept, 4.0f).OnKill([&] { events.push_back("kill"); }).OnComplete([&] { events.push_back("done1"); });
  engine::TweenHandle second = Linear(completed, 4.0f).OnComplete([&] { events.push_back("done2"); });
  Step(1, 0.25f);
  // Killing without completing leaves the value at a quarter of 4, which is 1, and calls only
  // OnKill; killing with completion jumps to the end value and calls OnComplete.
  first.Kill(false);
  second.Kill(true);
  EXPECT_FLOAT_EQ(kept, 1);
  EXPECT_FLOAT_EQ(completed, 4);
  EXPECT_THAT(events, ElementsAre("kill", "done2"));
  // A full second more must not move the killed tween's value.
  Step(4, 0.25f);
  EXPECT_FLOAT_EQ(kept, 1);

  engine::RectTransform* rect = MakeRect("Moving", {540, 960}, {10, 10});
  engine::TweenHandle move = Tweens::AnchorPosX(rect, 100, 1).SetEase(Ease::Linear);
  Step(1, 0.5f);
  // The rect sits at the canvas centre, so its anchored x starts at 0 and is halfway to 100 after
  // half a second.
  EXPECT_FLOAT_EQ(rect->AnchoredPosition().x, 50);
  engine::Destroy(rect->Node());
  // A node is destroyed at the end of a frame, so the second step gives the tween a frame in which
  // its target is gone.
  Step(1, 0.25f);
  Step(1, 0.25f);
  EXPECT_FALSE(move.IsActive());
}

TEST_F(TweenTest, ShortcutsMoveAnchoredPositionsScalesAndNormalizedPositions) {
  engine::RectTransform* rect = MakeRect("Rect", {540, 960}, {10, 10});
  Tweens::AnchorPosY(rect, -40, 1).SetEase(Ease::Linear);
  Tweens::Scale(rect->Node(), 3, 1).SetEase(Ease::Linear);
  engine::RectTransform* view = MakeRect("View", {540, 960}, {100, 100});
  auto* scroll = view->Node()->AddComponent<engine::ScrollRect>();
  engine::RectTransform* content = MakeRect("Content", {0, 0}, {100, 500}, view->Node());
  // The pivot is on the content's top edge, and 50 above the centre of the 100-high view is the
  // view's top, so the list starts fully scrolled up, at position 1.
  content->SetPivot({0.5f, 1});
  content->SetAnchoredPosition({0, 50});
  scroll->SetContent(content);
  scroll->SetMovementType(engine::ScrollRect::MovementType::Unrestricted);
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 1, 1e-4f);
  Tweens::NormalizedPosition(scroll, {0, 0}, 1).SetEase(Ease::Linear);
  Step(1, 0.5f);
  EXPECT_FLOAT_EQ(rect->AnchoredPosition().y, -20);
  EXPECT_FLOAT_EQ(rect->Node()->LocalScale().x, 2);
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.5f, 1e-3f);
  // Only the scale tween has the node as its target; the position tween belongs to the rect. So
  // one tween is killed, and completing it takes the scale from 2 to 3.
  EXPECT_EQ(Tweens::Kill(rect->Node(), true), 1);
  EXPECT_FLOAT_EQ(rect->Node()->LocalScale().x, 3);
}

}  // namespace
