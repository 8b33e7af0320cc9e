// Text forms of enum values: the protocol's enums whose names strip, or do not strip, the
// enum's own name; the rule's corners on enums made for the test; one table per enum even
// when several threads ask for it first.
#include "protocol/EnumText.h"

#include "account.pb.h"
#include "bi.pb.h"
#include "common.pb.h"
#include "error_code.pb.h"
#include "wardline2_bi.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace P = BrindleCore::Network::API::Protocol;
using google::protobuf::EnumDescriptor;
using Wardline = wardline2_bi::BiEventWardline2;
using Common = P::BiEventCommon;

struct NamedCase {
  const EnumDescriptor* type;
  std::string valueName;
  std::string text;
};

// Each row through all three entry points: by descriptor and number, by value descriptor,
// and (for the rows that can) the generated enum itself below.
void ExpectTexts(const std::vector<NamedCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type->full_name() + "." + c.valueName);
    const auto* value = c.type->FindValueByName(c.valueName);
    ASSERT_NE(nullptr, value) << "no such value in the schema";
    EXPECT_EQ(c.text, P::EnumText(*c.type, value->number()));
    EXPECT_EQ(c.text, P::EnumText(*value));
  }
}

TEST(EnumTextTest, ProtocolEnumsStripTheirOwnNameOnlyWhereTheValueBeginsWithIt) {
  ExpectTexts({
      // The enum's own name in front, compared without case or underscores, goes.
      {P::Platform_descriptor(), "PLATFORM_GOOGLE", "Google"},
      {P::Platform_descriptor(), "PLATFORM_WP8", "Wp8"},
      {P::Platform_descriptor(), "PLATFORM_ENGINE_EDITOR", "EngineEditor"},
      {P::PlayerType_descriptor(), "PLAYER_TYPE_GUEST", "Guest"},
      {Wardline::Item_descriptor(), "ITEM_NONE", "None"},
      {Wardline::Item_descriptor(), "ITEM_DIAMOND", "Diamond"},
      {Wardline::Item_descriptor(), "ITEM_STRENGTHEN_DOCTOR_INFINITE", "StrengthenDoctorInfinite"},
      {Wardline::ItemChangeReason_descriptor(), "ITEM_CHANGE_REASON_NONE", "None"},
      {Wardline::ItemChangeReason_descriptor(), "ITEM_CHANGE_REASON_DEBUG", "Debug"},
      {Wardline::ItemChangeReason_descriptor(), "ITEM_CHANGE_REASON_BATTLE_PASS_2", "BattlePass2"},
      {Common::CommonOpsEventType_descriptor(), "COMMON_OPS_EVENT_TYPE_XMAS_2019_1", "Xmas20191"},
      {Common::CommonOpsEventType_descriptor(), "COMMON_OPS_EVENT_TYPE_HALLOWEEN2020", "Halloween2020"},
      {Common::CommonOpsEventAction_descriptor(), "COMMON_OPS_EVENT_ACTION_SHOW_ENTRY", "ShowEntry"},
      {Common::CommonGameEventType_descriptor(), "COMMON_GAME_EVENT_TYPE_NONE", "None"},
      {Common::CommonGameEventType_descriptor(), "COMMON_GAME_EVENT_TYPE_SOCKET_IO_CONNECTED",
       "SocketIoConnected"},
      {Common::CommonGameEventType_descriptor(), "COMMON_GAME_EVENT_TYPE_HTTP_REQUEST_LAG", "HttpRequestLag"},
      {P::SLogin::ServerStatus_descriptor(), "PREPARE_MAINTAINING", "PrepareMaintaining"},
      // Values 46 to 49 lack the "_TYPE" of the enum's name, so they keep their whole name.
      {Common::CommonGameEventType_descriptor(), "COMMON_GAME_EVENT_LAUNCH_APP", "CommonGameEventLaunchApp"},
      {Common::CommonGameEventType_descriptor(), "COMMON_GAME_EVENT_CHECK_SERVER_VERSION",
       "CommonGameEventCheckServerVersion"},
      {Common::CommonGameEventType_descriptor(), "COMMON_GAME_EVENT_INIT_ADDRESSABLE_SUCCESS",
       "CommonGameEventInitAddressableSuccess"},
      {Common::CommonGameEventType_descriptor(), "COMMON_GAME_EVENT_DOWNLOAD_CODE",
       "CommonGameEventDownloadCode"},
      // Enums whose values never begin with the enum's name keep whole names.
      {P::ErrorCode_descriptor(), "PROFILE_NOT_EXISTS_ERROR", "ProfileNotExistsError"},
      {P::ErrorCode_descriptor(), "TOKEN_EXPIRE_ERROR", "TokenExpireError"},
      {P::ErrorCode_descriptor(), "COMMON_ERROR_CODE_MAX", "CommonErrorCodeMax"},
      {Wardline::GameEventType_descriptor(), "GAME_EVENT_PASS_1_10", "GameEventPass110"},
      {Wardline::GameEventType_descriptor(), "GAME_EVENT_FTE_GUIDE_LV1_FIRST_DIALOG",
       "GameEventFteGuideLv1FirstDialog"},
      {Wardline::GameEventType_descriptor(), "RV_DIDREWARD_STAGE_1", "RvDidrewardStage1"},
      {Wardline::GameEventType_descriptor(), "PURCHASE_BASEMEDICINE_6_99", "PurchaseBasemedicine699"},
      {Common::CommonMonetizationAdEventPlacement_descriptor(),
       "MONETIZATION_AD_EVENT_PLACEMENT_R_MAIN_SCENE", "MonetizationAdEventPlacementRMainScene"},
      {Common::CommonMonetizationAdEventPlacement_descriptor(), "COMMON_MONETIZATION_EVENT_PLACEMENT_NONE",
       "CommonMonetizationEventPlacementNone"},
      {Common::CommonMonetizationIAPEventType_descriptor(), "COMMON_MONETIZATION_EVENT_IAP_NONE",
       "CommonMonetizationEventIapNone"},
      {Wardline::MonetizationIAPEventType_descriptor(), "MONETIZATION_EVENT_IAP_PURCHASE_CLICK",
       "MonetizationEventIapPurchaseClick"},
      {Wardline::MonetizationIAPEventPlacement_descriptor(), "PLACEMENT_UNKNOWN", "PlacementUnknown"},
  });
}

TEST(EnumTextTest, NumbersWithoutAValueGiveTheirDecimalDigits) {
  struct NumberCase {
    const EnumDescriptor* type;
    int number;
    std::string text;
  };
  const std::vector<NumberCase> cases = {
      {P::ErrorCode_descriptor(), 9, "9"},
      {P::ErrorCode_descriptor(), 50, "ProfileVersionConflictionError"},
      {P::ErrorCode_descriptor(), 131, "HearthbayItemWrongError"},
      {P::ErrorCode_descriptor(), 1000, "1000"},
      {P::Platform_descriptor(), -1, "-1"},
      {P::Platform_descriptor(), 6, "6"},
      {Wardline::GameEventType_descriptor(), 167, "167"},
      // A gap inside the placements' numbers.
      {Common::CommonMonetizationAdEventPlacement_descriptor(), 50, "50"},
      {Common::CommonMonetizationAdEventPlacement_descriptor(), 64,
       "MonetizationAdEventPlacementIBackgroundBack"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type->full_name() + " " + std::to_string(c.number));
    EXPECT_EQ(c.text, P::EnumText(*c.type, c.number));
  }
}

TEST(EnumTextTest, GeneratedEnumValuesGoThroughTheSameTable) {
  EXPECT_EQ("Google", P::EnumText(P::PLATFORM_GOOGLE));
  EXPECT_EQ("TokenExpireError", P::EnumText(P::TOKEN_EXPIRE_ERROR));
  EXPECT_EQ("9", P::EnumText(static_cast<P::ErrorCode>(9)));
  EXPECT_EQ("Diamond", P::EnumText(Wardline::ITEM_DIAMOND));
  EXPECT_EQ("GameEventPass440", P::EnumText(Wardline::GAME_EVENT_PASS_4_40));
  EXPECT_EQ(&P::EnumTextTable::For(*P::Platform_descriptor()),
            &P::EnumTextTable::For(*P::Platform_descriptor()));
}

// Enums that the protocol does not have, for the corners of the rule.
constexpr char kOddEnums[] = R"pb(
  name: "odd_enums.proto"
  syntax: "proto2"
  enum_type {
    name: "Level"
    value { name: "LEVEL_1" number: 0 }
    value { name: "LEVEL_2X_FINAL" number: 1 }
    value { name: "LEVEL__" number: 3 }
    value { name: "L_E_V_E_L_MIXED" number: 4 }
    value { name: "LEVELHEAD" number: 5 }
    value { name: "BONUS_LEVEL" number: 6 }
  }
  enum_type {
    name: "Bare"
    value { name: "BARE" number: 0 }
  }
  enum_type {
    name: "Mixed_Case"
    value { name: "mixedCase_value" number: 0 }
    value { name: "Other_VALUE" number: 1 }
  }
  enum_type {
    name: "Aliased"
    options { allow_alias: true }
    value { name: "ALIASED_FIRST" number: 0 }
    value { name: "ALIASED_SECOND" number: 0 }
  }
  enum_type {
    name: "Sparse"
    value { name: "SPARSE_NEG" number: -5 }
    value { name: "SPARSE_ZERO" number: 0 }
    value { name: "SPARSE_BIG" number: 1000000 }
  }
  enum_type {
    name: "Raced"
    value { name: "RACED_ONE" number: 1 }
  }
)pb";

// The enums above, in a pool that lives for the process, as the text cache requires of
// every descriptor it is given.
const google::protobuf::FileDescriptor& OddEnums() {
  static const google::protobuf::FileDescriptor* const file = [] {
    google::protobuf::FileDescriptorProto proto;
    const bool parsed = google::protobuf::TextFormat::ParseFromString(kOddEnums, &proto);
    static google::protobuf::DescriptorPool* const pool = new google::protobuf::DescriptorPool();
    const auto* built = parsed ? pool->BuildFile(proto) : nullptr;
    if (built == nullptr) {
      throw std::runtime_error("the test's enums do not build");
    }
    return built;
  }();
  return *file;
}

TEST(EnumTextTest, RuleCornersOnEnumsMadeForTheTest) {
  const auto& file = OddEnums();
  ExpectTexts({
      // A result starting with a digit gets "_"; a letter after a digit is upper case.
      {file.FindEnumTypeByName("Level"), "LEVEL_1", "_1"},
      {file.FindEnumTypeByName("Level"), "LEVEL_2X_FINAL", "_2XFinal"},
      // Nothing, or only underscores, after the prefix: the whole name stays.
      {file.FindEnumTypeByName("Bare"), "BARE", "Bare"},
      {file.FindEnumTypeByName("Level"), "LEVEL__", "Level"},
      // Underscores do not count in the comparison; the prefix must stand at the front.
      {file.FindEnumTypeByName("Level"), "L_E_V_E_L_MIXED", "Mixed"},
      {file.FindEnumTypeByName("Level"), "LEVELHEAD", "Head"},
      {file.FindEnumTypeByName("Level"), "BONUS_LEVEL", "BonusLevel"},
      // Case does not count either, and the rest is re-cased word by word.
      {file.FindEnumTypeByName("Mixed_Case"), "mixedCase_value", "Value"},
      {file.FindEnumTypeByName("Mixed_Case"), "Other_VALUE", "OtherValue"},
      // Far-apart numbers.
      {file.FindEnumTypeByName("Sparse"), "SPARSE_NEG", "Neg"},
      {file.FindEnumTypeByName("Sparse"), "SPARSE_BIG", "Big"},
  });
  // Each value keeps its own text; a shared number reads as the first declared.
  const auto& aliased = *file.FindEnumTypeByName("Aliased");
  EXPECT_EQ("Second", P::EnumText(*aliased.FindValueByName("ALIASED_SECOND")));
  EXPECT_EQ("First", P::EnumText(aliased, 0));
  EXPECT_EQ("7", P::EnumText(*file.FindEnumTypeByName("Sparse"), 7));
  EXPECT_EQ("Zero", P::EnumText(*file.FindEnumTypeByName("Sparse"), 0));
}

TEST(EnumTextTest, ThreadsAskingFirstTogetherShareOneTable) {
  const EnumDescriptor& type = *OddEnums().FindEnumTypeByName("Raced");
  constexpr int kThreads = 8;
  std::vector<const P::EnumTextTable*> seen(kThreads, nullptr);
  std::vector<std::string> texts(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      seen[i] = &P::EnumTextTable::For(type);
      texts[i] = seen[i]->Text(1);
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[0], seen[i]);
    EXPECT_EQ("One", texts[i]);
  }
  EXPECT_EQ(seen[0], &P::EnumTextTable::For(type));
}

}  // namespace
