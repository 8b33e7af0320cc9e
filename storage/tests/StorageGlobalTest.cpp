// The global player records: the typed tests of every record, and the setters of the account
// and the other global records, spellings kept.
#include "SaveRecordsTests.h"
#include "SetterSteps.h"
#include "StorageFixture.h"
#include "storage/StorageGlobal.h"

#include <gtest/gtest.h>

#include <optional>

namespace storagetest {
namespace {

using namespace BrindleCore::Storage;  // NOLINT: the record names

using GlobalRecords =
    ::testing::Types<BRINDLE_STORAGE_GLOBAL_RECORDS(BRINDLE_TEST_AS_TYPE, BRINDLE_TEST_AS_LAST_TYPE)>;
// Runs the shared typed suite once for each type in the list, with RecordName naming the
// instances, so a record added to the list macro is tested without a change here.
INSTANTIATE_TYPED_TEST_SUITE_P(Global, SaveRecordsTest, GlobalRecords, RecordName);

class StorageGlobalTest : public StorageFixture {};

// The steps share one account and run in order, so each expected count depends on the value the
// step before left: agreeing twice counts 1, then 0. RoleName starts as an empty string, which is
// a different value from null, so the first step to null counts once and the second counts
// nothing.
TEST_F(StorageGlobalTest, TheAccountsSettersCountRealChanges) {
  StorageGlobal global;
  StorageAccount& account = global.Account();
  ExpectSetterSteps(
      Manager(), {
                     {"Privacy_agreed", [&] { account.SetPrivacy_agreed(true); }, 1, false},
                     {"Privacy_agreed again", [&] { account.SetPrivacy_agreed(true); }, 0, false},
                     {"LastLoginVersion, a new code", [&] { account.SetLastLoginVersion(120); }, 1, false},
                     {"LastLoginVersion, the same code", [&] { account.SetLastLoginVersion(120); }, 0, false},
                     {"RoleName \"\" to null", [&] { account.SetRoleName(std::nullopt); }, 1, false},
                     {"RoleName null to null", [&] { account.SetRoleName(std::nullopt); }, 0, false},
                     {"NotifitionOn", [&] { account.SetNotifitionOn(true); }, 1, false},
                     {"OsVersion", [&] { account.SetOsVersion("14"); }, 1, false},
                 });
}

// A setter compares with the value held now, not with the default: LastPopWindowTime going 5, 5, 0
// counts 1, 0, 1. The nested Fb, LikeUs and RateUs records count in the same registry as the
// record that holds them.
TEST_F(StorageGlobalTest, TheGlobalRecordsSettersCountRealChanges) {
  StorageGlobal global;
  ExpectSetterSteps(Manager(),
                    {
                        {"LastPopWindowTime 5", [&] { global.SetLastPopWindowTime(5); }, 1, false},
                        {"LastPopWindowTime 5 again", [&] { global.SetLastPopWindowTime(5); }, 0, false},
                        {"LastPopWindowTime back to 0", [&] { global.SetLastPopWindowTime(0); }, 1, false},
                        {"AsmrOpen twice",
                         [&] {
                           // Both calls belong to one step, so its expected total of 1 shows that
                           // the second call adds nothing.
                           global.SetAsmrOpen(true);
                           global.SetAsmrOpen(true);
                         },
                         1, false},
                        {"AbtestOpen_preboost", [&] { global.SetAbtestOpen_preboost(true); }, 1, false},
                        {"Fb.IsPopedReward", [&] { global.Fb().SetIsPopedReward(true); }, 1, false},
                        {"Fb.Dt", [&] { global.Fb().SetDt(-1); }, 1, false},
                        {"LikeUs.IsPopedReward", [&] { global.LikeUs().SetIsPopedReward(true); }, 1, false},
                        {"RateUs.PopTimesiOS", [&] { global.RateUs().SetPopTimesiOS(2); }, 1, false},
                        {"RateUs.LastPopiOSTime", [&] { global.RateUs().SetLastPopiOSTime(2); }, 1, false},
                    });
}

}  // namespace
}  // namespace storagetest
