/*
 * Checks that the advertising identifier requested at start-up is stored only when a successful
 * answer arrives on a later frame.
 */
#include "core/SystemInfomation.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"
#include "vendor/AdvertisingId.h"

#include <gtest/gtest.h>

namespace {

using BrindleCore::SystemInfomation;

class SystemInfomationTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // ADID is static and outlives each test, so it is cleared on both sides to keep one test's
    // value from the next.
    SystemInfomation::ADID.clear();
  }
  void TearDown() override {
    vendor::AdvertisingId::SetAnswer({});
    SystemInfomation::ADID.clear();
    RuntimeTest::TearDown();
  }
};

TEST_F(SystemInfomationTest, StartUpKeepsTheIdentifierThatArrivesOnALaterFrame) {
  testsupport::CapturingLogSink log(false);
  vendor::AdvertisingId::SetAnswer({"ad-id-1", true, ""});
  SystemInfomation::OnRuntimeLoad();
  EXPECT_TRUE(log.Contains(engine::LogType::Log, "Start Runtimeload SystemInfomation"));
  EXPECT_EQ(SystemInfomation::GetADID(), "");
  // The answer is delivered by running a frame; until then GetADID() still returns the cleared
  // value.
  Step();
  EXPECT_EQ(SystemInfomation::GetADID(), "ad-id-1");
}

TEST_F(SystemInfomationTest, AFailedAnswerChangesNothing) {
  SystemInfomation::ADID = "kept";
  vendor::AdvertisingId::SetAnswer({"", false, "tracking limited"});
  SystemInfomation::OnRuntimeLoad();
  Step(2);
  EXPECT_EQ(SystemInfomation::GetADID(), "kept");
}

}  // namespace
