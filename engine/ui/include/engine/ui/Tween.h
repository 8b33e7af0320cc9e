// Tweens: values moved from their current value to an end value over a duration, ticked
// once a frame (before the behaviours' Update) in scaled time by the world's tween
// manager. A tween reads its start through a getter when it starts (after its delay) and
// writes each step through a setter; numbers, vectors, colours, rects and rect offsets are
// interpolated (integers rounded), quaternions slerped, a string's end text replaces its
// start character by character, and any other type (bool, script objects) keeps its
// start until the end. Eases: Linear, InSine, and OutQuad, the default. Sequences run
// tweens one after another (Append), alongside the last appended one (Join) or after a
// pause (AppendInterval). A tween with a target is killed once the target is destroyed.
// Completing calls OnComplete; killing without completing calls OnKill only. The caller
// holds weak handles: a finished tween's handle reads as inactive. Main thread only.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/World.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

class RectTransform;
class ScrollRect;
class SceneNode;

enum class Ease { Unset = 0, Linear = 1, InSine = 2, OutQuad = 6 };
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// The eased progress of t in [0, 1] (Unset as the default ease).
float Evaluate(Ease ease, float t);

// How a value of type T moves from a to b by t in [0, 1].
template <class T>
struct TweenLerp {
  static T At(const T& a, const T& b, float t) { return t < 1 ? a : b; }
};
template <class T>
  requires std::is_floating_point_v<T>
struct TweenLerp<T> {
  static T At(T a, T b, float t) { return a + (b - a) * static_cast<T>(t); }
};
template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct TweenLerp<T> {
  static T At(T a, T b, float t) {
    return static_cast<T>(std::llround(static_cast<double>(a) + (static_cast<double>(b) - static_cast<double>(a)) * t));
  }
};
template <>
struct TweenLerp<Vector2> {
  static Vector2 At(Vector2 a, Vector2 b, float t) { return Vector2::LerpUnclamped(a, b, t); }
};
template <>
struct TweenLerp<Vector3> {
  static Vector3 At(Vector3 a, Vector3 b, float t) { return Vector3::LerpUnclamped(a, b, t); }
};
template <>
struct TweenLerp<Vector4> {
  static Vector4 At(Vector4 a, Vector4 b, float t) { return Vector4::LerpUnclamped(a, b, t); }
};
template <>
struct TweenLerp<Color> {
  static Color At(Color a, Color b, float t) { return Color::LerpUnclamped(a, b, t); }
};
template <>
struct TweenLerp<Quaternion> {
  static Quaternion At(Quaternion a, Quaternion b, float t) { return Quaternion::SlerpUnclamped(a, b, t); }
};
template <>
struct TweenLerp<Rect> {
  static Rect At(Rect a, Rect b, float t) { return Rect::LerpUnclamped(a, b, t); }
};
template <>
struct TweenLerp<RectOffset> {
  static RectOffset At(RectOffset a, RectOffset b, float t);
};
template <>
struct TweenLerp<std::string> {
  static std::string At(const std::string& a, const std::string& b, float t);
};

namespace internal {

// One running tween; owned by the tween manager (or by its sequence).
class TweenCore {
 public:
  virtual ~TweenCore() = default;
  // Moves the tween to `position` seconds into its run, 0..Duration(): starts it first
  // when due, applies the value, then OnUpdate, and OnComplete when it reaches the end.
  void GoTo(float position);
  virtual float Duration() const { return duration; }

  float duration = 0;
  float delay = 0;
  float elapsed = 0;  // including the delay
  Ease ease = Ease::Unset;
  bool started = false;
  bool complete = false;
  bool killed = false;
  bool inSequence = false;
  bool hasTarget = false;
  Handle<Object> target;
  std::function<void()> onUpdate, onComplete, onKill;

 protected:
  virtual void Begin() {}
  virtual void Apply(float position) = 0;
};

template <class T>
class ValueTween final : public TweenCore {
 public:
  ValueTween(std::function<T()> getter, std::function<void(T)> setter, T end)
      : getter_(std::move(getter)), setter_(std::move(setter)), end_(std::move(end)) {}

 protected:
  void Begin() override { start_ = getter_ ? getter_() : end_; }
  void Apply(float position) override {
    const float t = duration > 0 ? Clamp01(position / duration) : 1.0f;
    if (setter_) setter_(TweenLerp<T>::At(start_, end_, Evaluate(ease, t)));
  }

 private:
  std::function<T()> getter_;
  std::function<void(T)> setter_;
  T end_;
  T start_{};
};

class SequenceTween final : public TweenCore {
 public:
  struct Entry {
    float start = 0;
    std::shared_ptr<TweenCore> tween;  // null for an interval
  };
  float Duration() const override;
  std::vector<Entry> entries;
  float lastStart = 0;  // where the last appended entry began (Join places beside it)

 protected:
  void Apply(float position) override;
};

}  // namespace internal

// A weak handle of a tween; every call on a finished or killed tween does nothing.
class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(std::weak_ptr<internal::TweenCore> tween) : tween_(std::move(tween)) {}

  // Neither finished nor killed.
  bool IsActive() const;
  // Active and past its delay.
  bool IsPlaying() const;
  float Duration() const;
  // Seconds run, the delay included.
  float Elapsed() const;

  TweenHandle& SetEase(Ease ease);
  TweenHandle& SetDelay(float seconds);
  // Kills the tween (without completing it) once `target` is destroyed.
  TweenHandle& SetTarget(const Object* target);
  TweenHandle& OnUpdate(std::function<void()> callback);
  TweenHandle& OnComplete(std::function<void()> callback);
  TweenHandle& OnKill(std::function<void()> callback);
  // Stops the tween. With `complete` it first jumps to its end value and calls OnComplete;
  // without, it stays where it is and calls OnKill.
  void Kill(bool complete = false);

  std::shared_ptr<internal::TweenCore> Lock() const { return tween_.lock(); }

 protected:
  std::weak_ptr<internal::TweenCore> tween_;
};

class SequenceHandle : public TweenHandle {
 public:
  using TweenHandle::TweenHandle;
  // Adds `tween` after everything added so far / at the start of the last appended one /
  // a pause. A tween already in a sequence, or not active, is not added.
  SequenceHandle& Append(const TweenHandle& tween);
  SequenceHandle& Join(const TweenHandle& tween);
  SequenceHandle& AppendInterval(float seconds);

 private:
  bool Adopt(const TweenHandle& tween, bool join);
};

// The world's tweens.
class Tweens final : public WorldExtension {
 public:
  explicit Tweens(World& world);
  ~Tweens() override;

  // The current world's tween manager. REQUIRES: a world exists.
  static Tweens& Instance();

  // A tween of `getter`'s value to `end` through `setter` over `duration` seconds.
  template <class T>
  static TweenHandle To(std::function<T()> getter, std::function<void(T)> setter, T end, float duration) {
    auto tween = std::make_shared<internal::ValueTween<T>>(std::move(getter), std::move(setter), std::move(end));
    tween->duration = duration > 0 ? duration : 0;
    return Instance().Add(std::move(tween));
  }
  // The shortcuts; each has its object as its target.
  static TweenHandle AnchorPosX(RectTransform* rect, float end, float duration);
  static TweenHandle AnchorPosY(RectTransform* rect, float end, float duration);
  static TweenHandle Scale(SceneNode* node, Vector3 end, float duration);
  static TweenHandle Scale(SceneNode* node, float end, float duration) { return Scale(node, Vector3{end, end, end}, duration); }
  static TweenHandle NormalizedPosition(ScrollRect* scroll, Vector2 end, float duration);
  // An empty sequence.
  static SequenceHandle Sequence();
  // Kills every tween of `target`; returns how many.
  static int Kill(const Object* target, bool complete = false);
  // The tweens that run on their own (not inside a sequence).
  std::size_t ActiveCount() const;

  // One tick: `deltaTime` scaled seconds for every tween.
  void Tick(float deltaTime);

 private:
  TweenHandle Add(std::shared_ptr<internal::TweenCore> tween);
  friend class SequenceHandle;
  friend class TweenHandle;

  World& world_;
  Delegate<void()>::Token phase_;
  std::vector<std::shared_ptr<internal::TweenCore>> tweens_;
};

}  // namespace engine
