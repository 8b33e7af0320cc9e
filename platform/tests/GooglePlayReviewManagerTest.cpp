// The in-app review prompt over the simulated review service: a preparation per prompt,
// failures only logged.
#include "PlatformFixture.h"

#include "platform/GooglePlayReviewManager.h"

#include "testsupport/CapturingLogSink.h"

#include <gtest/gtest.h>

namespace Ferrule {
namespace {

using engine::LogType;
using vendor::ReviewErrorCode;
using vendor::ReviewManager;

// The error OpenReview logs when it is called with nothing prepared. The text is matched
// literally, so a change to the manager's message must be made here as well.
constexpr const char* kNullInfo = "In App Review Launch Error : _playReviewInfo is null (没有拉到信息)!";

class GooglePlayReviewManagerTest : public testing::PlatformTest {};

TEST_F(GooglePlayReviewManagerTest, EachPromptNeedsItsOwnPreparation) {
  testsupport::CapturingLogSink log(false);
  GooglePlayReviewManager& review = *GooglePlayReviewManager::Instance();
  review.OpenReview();  // nothing prepared
  EXPECT_TRUE(log.Contains(LogType::Error, kNullInfo));
  review.Prepare();
  EXPECT_FALSE(review.Prepared());  // the service answers on a later frame
  Step(2);
  ASSERT_TRUE(review.Prepared());
  review.OpenReview();
  review.OpenReview();  // the first used the preparation up
  Step(2);
  // OpenReview ran three times but only the middle call had a preparation to spend, hence one
  // LaunchReviewFlow call, one prompt shown and two errors, from the first and third calls.
  EXPECT_EQ(Calls(ReviewManager::kClassName, "LaunchReviewFlow").size(), 1u);
  EXPECT_EQ(ReviewManager::ShownCount(), 1);
  EXPECT_EQ(log.Messages(LogType::Error).size(), 2u);
  EXPECT_FALSE(review.Prepared());
}

TEST_F(GooglePlayReviewManagerTest, FailuresAreLoggedWithTheErrorName) {
  struct Case {
    const char* name;
    ReviewErrorCode request;
    ReviewErrorCode launch;
    const char* logged;
    int shown;
  };
  const std::vector<Case> cases = {
      {"request fails", ReviewErrorCode::PlayStoreNotFound, ReviewErrorCode::NoError,
       "In App Review Prepare Error : PlayStoreNotFound", 0},
      {"launch fails", ReviewErrorCode::NoError, ReviewErrorCode::ErrorLaunchingFlow,
       "In App Review Launch Error : ErrorLaunchingFlow", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a rebuilt runtime. The outcomes are scripted before the calls that run into
    // them: the request outcome at Prepare, the launch outcome at OpenReview.
    DestroyRuntime();
    SetUp();
    ReviewManager::ScriptRequestOutcomes({c.request});
    ReviewManager::ScriptLaunchOutcomes({c.launch});
    testsupport::CapturingLogSink log(false);
    GooglePlayReviewManager& review = *GooglePlayReviewManager::Instance();
    review.Prepare();
    Step(2);
    // Called in both cases. When the request has failed there is no preparation to launch from, so
    // the prompt count stays 0 and the scripted launch outcome does not matter.
    review.OpenReview();
    Step(2);
    EXPECT_TRUE(log.Contains(LogType::Error, c.logged));
    EXPECT_EQ(ReviewManager::ShownCount(), c.shown);
    EXPECT_FALSE(review.Prepared());  // a failed launch uses the preparation up too
  }
}

}  // namespace
}  // namespace Ferrule
