/*
 * Runs the in-app review prompt in two routine steps over the vendor's review manager: Prepare
 * fetches a review info and keeps it, and OpenReview spends it on one launch. Awake must come
 * first, because both routines call through the manager it creates. Errors are only logged, so a
 * caller learns nothing of the outcome.
 */
#include "platform/GooglePlayReviewManager.h"

#include "core/DebugUtil.h"

using BrindleCore::DebugUtil;

void GooglePlayReviewManager::Awake() { _reviewManager = std::make_unique<vendor::ReviewManager>(); }

void GooglePlayReviewManager::Prepare() { StartRoutine(RequestReview()); }

void GooglePlayReviewManager::OpenReview() { StartRoutine(LaunchReview()); }

engine::Routine GooglePlayReviewManager::RequestReview() {
  const auto request = _reviewManager->RequestReviewFlow();
  co_await *request;
  if (request->Error() != vendor::ReviewErrorCode::NoError) {
    DebugUtil::LogError("In App Review Prepare Error : {0}", vendor::ReviewErrorCodeName(request->Error()));
    co_return;
  }
  // A failed request leaves before this line, so an info kept from an earlier Prepare stays
  // usable.
  _playReviewInfo = request->GetResult();
}

engine::Routine GooglePlayReviewManager::LaunchReview() {
  if (!_playReviewInfo) {
    DebugUtil::LogError("In App Review Launch Error : _playReviewInfo is null (没有拉到信息)!");
    co_return;
  }
  // Used up at the launch, so that a second OpenReview in the same frame cannot show the
  // same prompt again.
  const vendor::PlayReviewInfo info = *_playReviewInfo;
  _playReviewInfo.reset();
  const auto launch = _reviewManager->LaunchReviewFlow(info);
  co_await *launch;
  if (launch->Error() != vendor::ReviewErrorCode::NoError) {
    DebugUtil::LogError("In App Review Launch Error : {0}", vendor::ReviewErrorCodeName(launch->Error()));
  }
}
