/*
 * Awaitable waits: a delay in seconds, a condition polled every 100 ms, and an animation's length.
 * PlayAnimAsync gets that length from MainUtilsHook and waits through DelaySecond, so a length of
 * 0 finishes without a delay.
 */
#include "core/TaskUtil.h"

#include "core/ExceptionText.h"
#include "core/DebugUtil.h"
#include "core/MainUtilsHook.h"
#include "engine/Animator.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

engine::Task<> TaskUtil::DelaySecond(float second) {
  const float product = second * 1000.0f;
  // Fractions of a millisecond are dropped: 0.0005 s gives 0.5, then 0, and the task ends without
  // suspending.
  const float truncated = std::trunc(product);
  // Written as a negated comparison so that NaN is rejected along with negative values.
  if (!(truncated >= 0) || truncated > static_cast<float>(std::numeric_limits<std::int32_t>::max())) {
    throw std::invalid_argument("TaskUtil.DelaySecond: the delay must be 0 to 2147483647 ms");
  }
  const auto milliseconds = static_cast<std::int64_t>(truncated);
  if (milliseconds == 0) co_return;
  co_await engine::Delay{std::chrono::milliseconds(milliseconds)};
}

engine::Task<> TaskUtil::WaitWhenParamIsTrue(std::function<bool()> check) {
  if (!check) throw std::invalid_argument("TaskUtil.WaitWhenParamIsTrue: the condition is empty");
  co_await engine::PollUntil(std::move(check), std::chrono::milliseconds(100));
}

engine::Task<> TaskUtil::WaitWhenParamIsFalse(std::function<bool()> check) {
  if (!check) throw std::invalid_argument("TaskUtil.WaitWhenParamIsFalse: the condition is empty");
  // The condition is inverted because PollUntil ends on true.
  co_await engine::PollUntil([check = std::move(check)] { return !check(); }, std::chrono::milliseconds(100));
}

engine::Task<> TaskUtil::PlayAnimAsync(engine::Animator* anim, std::string animName) {
  if (!engine::IsAlive(anim) || animName.empty()) co_return;
  try {
    anim->Play(animName);
    co_await DelaySecond(BrindleCore::MainUtilsHook::GetAnimTime(anim, animName));
  } catch (const engine::TaskCancelled&) {
    throw;
  } catch (...) {
    BrindleCore::DebugUtil::LogError("{0}", BrindleCore::ExceptionText(std::current_exception()));
  }
}
