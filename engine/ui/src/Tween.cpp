/*
 * Runs timed animations and chains of them. Tweens owns the running tweens of a world and advances
 * them before each update; Tick adds up their time and hands the position after the delay to
 * TweenCore::GoTo, which begins, applies and completes them. A sequence is itself a tween whose
 * Apply moves its children, so an adopted child leaves the ticking list. Handles hold weak
 * pointers and do nothing once their tween is gone. The flags killed, complete and inSequence
 * decide who may still advance a tween, and Tick removes the finished ones at its end.
 */
#include "engine/ui/Tween.h"

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <numbers>

namespace engine {

// Maps progress, clamped to 0..1, to eased progress. At t = 0.5 InSine gives about 0.29 (slow
// start) and OutQuad 0.75 (fast start).
float Evaluate(Ease ease, float t) {
  t = Clamp01(t);
  switch (ease == Ease::Unset ? kDefaultEase : ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * std::numbers::pi_v<float> * 0.5f);
    case Ease::OutQuad: return -t * (t - 2);
    case Ease::Unset: break;
  }
  return t;
}

RectOffset TweenLerp<RectOffset>::At(RectOffset a, RectOffset b, float t) {
  return {TweenLerp<int>::At(a.left, b.left, t), TweenLerp<int>::At(a.right, b.right, t),
          TweenLerp<int>::At(a.top, b.top, t), TweenLerp<int>::At(a.bottom, b.bottom, t)};
}

// Writes b over a from the left: from "hello" to "HEY" at t = 0.5, lround(1.5) = 2 bytes are
// shown, giving "HEllo". From t = 1 on the result is b alone, which drops the tail of a longer a.
std::string TweenLerp<std::string>::At(const std::string& a, const std::string& b, float t) {
  if (t >= 1) return b;
  const std::size_t shown = static_cast<std::size_t>(std::lround(Clamp01(t) * static_cast<float>(b.size())));
  std::string out = b.substr(0, shown);
  if (a.size() > shown) out += a.substr(shown);
  return out;
}

namespace internal {

void TweenCore::GoTo(float position) {
  if (killed || complete) return;
  if (!started) {
    // Set before Begin and the callbacks, so a nested GoTo does not begin the tween twice, and a
    // sequence takes no new entries while Apply walks them.
    started = true;
    Begin();
  }
  position = std::clamp(position, 0.0f, Duration());
  Apply(position);
  if (onUpdate) onUpdate();
  // The update callback may have killed the tween, in which case it must not complete. The flag is
  // set before onComplete, so calls from that callback find the tween finished.
  if (position >= Duration() && !killed) {
    complete = true;
    if (onComplete) onComplete();
  }
}

// The latest end among the children, or the time held open by intervals if that is later. A child
// at 1 s with a delay of 0.5 s and a length of 2 s ends at 3.5 s.
float SequenceTween::Duration() const {
  float end = 0;
  for (const Entry& entry : entries) {
    const float length = entry.tween != nullptr ? entry.tween->delay + entry.tween->Duration() : 0;
    end = std::max(end, entry.start + length);
  }
  return std::max(end, duration);
}

void SequenceTween::Apply(float position) {
  const float total = Duration();
  // The sequence's own ease bends its time line; it is linear unless set.
  const float time = ease == Ease::Unset || total <= 0 ? position : Evaluate(ease, position / total) * total;
  for (const Entry& entry : entries) {
    TweenCore* tween = entry.tween.get();
    // Finished children are left alone, so the time line cannot rewind them.
    if (tween == nullptr || tween->killed || tween->complete) continue;
    const float local = time - entry.start - tween->delay;
    if (local < 0) continue;
    // Capped at the child's length, so a long frame that jumps past its end still completes it.
    tween->GoTo(std::min(local, tween->Duration()));
  }
}

}  // namespace internal

// --- TweenHandle ---

bool TweenHandle::IsActive() const {
  auto tween = tween_.lock();
  return tween != nullptr && !tween->killed && !tween->complete;
}

bool TweenHandle::IsPlaying() const {
  auto tween = tween_.lock();
  // IsActive is tested first because it is false for an expired tween, which keeps the null
  // pointer from being read.
  return IsActive() && tween->started;
}

float TweenHandle::Duration() const {
  auto tween = tween_.lock();
  return tween != nullptr ? tween->Duration() : 0;
}

float TweenHandle::Elapsed() const {
  auto tween = tween_.lock();
  return tween != nullptr ? tween->elapsed : 0;
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (auto tween = tween_.lock()) tween->ease = ease;
  return *this;
}

TweenHandle& TweenHandle::SetDelay(float seconds) {
  // The test is written so that NaN also becomes 0.
  if (auto tween = tween_.lock()) tween->delay = seconds > 0 ? seconds : 0;
  return *this;
}

TweenHandle& TweenHandle::SetTarget(const Object* target) {
  if (auto tween = tween_.lock()) {
    tween->target = target;
    // Remembers that a target was given, so that Tick can tell a destroyed target from none at
    // all.
    tween->hasTarget = target != nullptr;
  }
  return *this;
}

TweenHandle& TweenHandle::OnUpdate(std::function<void()> callback) {
  if (auto tween = tween_.lock()) tween->onUpdate = std::move(callback);
  return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> callback) {
  if (auto tween = tween_.lock()) tween->onComplete = std::move(callback);
  return *this;
}

TweenHandle& TweenHandle::OnKill(std::function<void()> callback) {
  if (auto tween = tween_.lock()) tween->onKill = std::move(callback);
  return *this;
}

// With complete set, the tween jumps to its end, beginning first if needed, and runs onUpdate and
// onComplete; otherwise only onKill runs. A finished tween is left as it is.
void TweenHandle::Kill(bool complete) {
  auto tween = tween_.lock();
  if (tween == nullptr || tween->killed || tween->complete) return;
  if (complete) {
    tween->GoTo(tween->Duration());
  } else {
    // Set before the callback, so a Kill from inside onKill returns at once.
    tween->killed = true;
    if (tween->onKill) tween->onKill();
  }
  tween->killed = true;
}

// --- SequenceHandle ---

bool SequenceHandle::Adopt(const TweenHandle& child, bool join) {
  // Takes a tween into the sequence. It refuses a sequence that has started, and a child that is
  // finished, already adopted or the sequence itself.
  auto sequence = std::dynamic_pointer_cast<internal::SequenceTween>(tween_.lock());
  auto tween = child.Lock();
  if (sequence == nullptr || tween == nullptr || tween == sequence || tween->inSequence || tween->killed ||
      tween->complete || sequence->started) {
    return false;
  }
  tween->inSequence = true;
  // From here on only the sequence advances the child; the local shared pointer keeps it alive
  // until it is stored in entries.
  if (World::Current() != nullptr) std::erase(Tweens::Instance().tweens_, tween);
  // Appending A (2 s) and then B places them at 0 and 2; joining C then also starts at 2. The
  // length is read before the child is added.
  const float start = join ? sequence->lastStart : sequence->Duration();
  sequence->entries.push_back({start, tween});
  sequence->lastStart = start;
  return true;
}

SequenceHandle& SequenceHandle::Append(const TweenHandle& tween) {
  Adopt(tween, false);
  return *this;
}

SequenceHandle& SequenceHandle::Join(const TweenHandle& tween) {
  Adopt(tween, true);
  return *this;
}

SequenceHandle& SequenceHandle::AppendInterval(float seconds) {
  auto sequence = std::dynamic_pointer_cast<internal::SequenceTween>(tween_.lock());
  // Written as a negation so that NaN is refused along with zero and negative times.
  if (sequence == nullptr || sequence->started || !(seconds > 0)) return *this;
  const float start = sequence->Duration();
  sequence->duration = start + seconds;  // an interval holds the time line open
  // A Join after the interval starts with the interval, not after it: on a 2 s sequence, a 0.5 s
  // interval puts Join at 2 and Append at 2.5.
  sequence->lastStart = start;
  return *this;
}

// --- Tweens ---

Tweens::Tweens(World& world) : world_(world) {
  phase_ = world_.beforeUpdate.Add([this] { Tick(Time::DeltaTime()); });
}

// The callback captures this, so it must be removed before the object goes.
Tweens::~Tweens() { world_.beforeUpdate.Remove(phase_); }

// A current world is required; callers that may run without one test World::Current() first.
Tweens& Tweens::Instance() { return World::Current()->Extension<Tweens>(); }

TweenHandle Tweens::Add(std::shared_ptr<internal::TweenCore> tween) {
  // Made before the move below, which empties the pointer.
  TweenHandle handle{std::weak_ptr<internal::TweenCore>(tween)};
  tweens_.push_back(std::move(tween));
  return handle;
}

void Tweens::Tick(float deltaTime) {
  // Tweens made during the tick start at the next one.
  const std::vector<std::shared_ptr<internal::TweenCore>> running = tweens_;
  for (const std::shared_ptr<internal::TweenCore>& tween : running) {
    if (tween->killed || tween->complete || tween->inSequence) continue;
    if (tween->hasTarget && !tween->target) {
      // Ends the tween through the handle so that its onKill still runs.
      TweenHandle(tween).Kill(false);
      continue;
    }
    tween->elapsed += deltaTime;
    if (tween->elapsed < tween->delay) continue;
    try {
      // The part of the frame beyond the delay counts: elapsed 1.2 with a delay of 1 gives
      // position 0.2.
      tween->GoTo(tween->elapsed - tween->delay);
    } catch (const std::exception& error) {
      Log::Exception(std::string("tween: ") + error.what());
      // A tween that throws is dropped without onKill, and the others go on.
      tween->killed = true;
    }
  }
  // Filters the live list, not the copy, so tweens added by callbacks stay.
  std::erase_if(tweens_, [](const std::shared_ptr<internal::TweenCore>& t) { return t->killed || t->complete || t->inSequence; });
}

std::size_t Tweens::ActiveCount() const {
  return static_cast<std::size_t>(std::count_if(tweens_.begin(), tweens_.end(), [](const auto& t) {
    return !t->killed && !t->complete && !t->inSequence;
  }));
}

SequenceHandle Tweens::Sequence() {
  auto sequence = std::make_shared<internal::SequenceTween>();
  sequence->ease = Ease::Linear;
  TweenHandle handle = Instance().Add(std::move(sequence));
  return SequenceHandle(std::weak_ptr<internal::TweenCore>(handle.Lock()));
}

int Tweens::Kill(const Object* target, bool complete) {
  if (target == nullptr || World::Current() == nullptr) return 0;
  int count = 0;
  // Iterates a copy because callbacks may change the list. Children of sequences are not in it, so
  // they are neither ended nor counted here.
  const auto running = Instance().tweens_;
  for (const auto& tween : running) {
    if (tween->hasTarget && tween->target.Get() == target && !tween->killed && !tween->complete) {
      TweenHandle(tween).Kill(complete);
      ++count;
    }
  }
  return count;
}

TweenHandle Tweens::AnchorPosX(RectTransform* rect, float end, float duration) {
  // The lambdas keep a handle instead of the raw pointer, so they can tell when the object is
  // gone.
  const Handle<RectTransform> handle(rect);
  return To<float>([handle] { return handle ? handle->AnchoredPosition().x : 0.0f; },
                   [handle](float x) {
                     // The other coordinate is read at each write, so an x and a y tween can run
                     // on the same rectangle together.
                     if (RectTransform* r = handle.Get()) r->SetAnchoredPosition({x, r->AnchoredPosition().y});
                   },
                   end, duration)
      .SetTarget(rect);
}

TweenHandle Tweens::AnchorPosY(RectTransform* rect, float end, float duration) {
  const Handle<RectTransform> handle(rect);
  return To<float>([handle] { return handle ? handle->AnchoredPosition().y : 0.0f; },
                   [handle](float y) {
                     if (RectTransform* r = handle.Get()) r->SetAnchoredPosition({r->AnchoredPosition().x, y});
                   },
                   end, duration)
      .SetTarget(rect);
}

TweenHandle Tweens::Scale(SceneNode* node, Vector3 end, float duration) {
  const Handle<SceneNode> handle(node);
  return To<Vector3>([handle] { return handle ? handle->LocalScale() : Vector3::One(); },
                     [handle](Vector3 s) {
                       if (SceneNode* n = handle.Get()) n->SetLocalScale(s);
                     },
                     end, duration)
      .SetTarget(node);
}

TweenHandle Tweens::NormalizedPosition(ScrollRect* scroll, Vector2 end, float duration) {
  const Handle<ScrollRect> handle(scroll);
  return To<Vector2>([handle] { return handle ? handle->NormalizedPosition() : Vector2{}; },
                     [handle](Vector2 p) {
                       if (ScrollRect* s = handle.Get()) s->SetNormalizedPosition(p);
                     },
                     end, duration)
      .SetTarget(scroll);
}

}  // namespace engine
