/*
 * Checks that the three support records match the JSON documents they are exchanged as. Each
 * record's Fields() lists its members, and WriteJson and ReadJson work from such a list, so the
 * tests compare the lists first and then write and read whole records. Reading is lenient about
 * absent, null and unknown members but reports a member of the wrong type.
 */
#include "core/ClaimRewards.h"
#include "core/ComplainMsg.h"
#include "core/LetterRewards.h"
#include "engine/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the order in which the record lists its fields, so the comparison below fails on a changed
// order as well as on a changed name.
std::vector<std::string> NamesOf(const engine::RecordType& type) {
  std::vector<std::string> names;
  for (const engine::FieldInfo& field : type.Fields()) names.push_back(field.name);
  return names;
}

// The game logic reads and writes these documents by member name, so a misspelt or missing
// name loses data silently; each record must describe exactly the document's members.
TEST(SupportLettersTest, RecordsDescribeTheDocumentMembers) {
  struct NamesCase {
    // Only a reference is kept, so the record that Fields() returns must outlive the case list.
    const engine::RecordType& type;
    std::vector<std::string> names;
  };
  const std::vector<NamesCase> cases = {
      {ComplainMsg::Fields(),
       {"_id", "updateAt", "createdAt", "user_message", "reply_message", "PT", "email", "IAP", "LevelId",
        "FBID", "FBName", "DeviceModule", "OSVersion", "CPU", "MemorySize", "sourceType", "_serverDate",
        "_svrTs", "PID", "__v"}},
      {LetterRewards::Fields(),
       {"_id", "updatedAt", "createdAt", "playerId", "content", "info", "type", "status", "__v"}},
      {LetterRewards::RewardContent::Fields(), {"energy", "diamond", "coin"}},
      {LetterRewards::Info::Fields(), {"title", "message"}},
      {ClaimRewards::Fields(), {"id", "status"}},
  };
  for (const NamesCase& c : cases) {
    SCOPED_TRACE(c.type.Name());
    EXPECT_EQ(NamesOf(c.type), c.names);
  }
}

TEST(SupportLettersTest, NewRecordsWriteEveryFieldAtItsDefault) {
  // The whole text is compared: it fixes the member order, and shows that empty strings, zeros and
  // false are written out, not omitted.
  EXPECT_EQ(engine::WriteJson(ClaimRewards{}), R"({"id":"","status":false})");
  EXPECT_EQ(engine::WriteJson(LetterRewards{}),
            R"({"_id":"","updatedAt":"","createdAt":"","playerId":0,)"
            R"("content":{"energy":0,"diamond":0,"coin":0},"info":{"title":"","message":""},)"
            R"("type":0,"status":0,"__v":0})");
}

TEST(SupportLettersTest, ComplainMessageKeepsWideTimestampAndFloatThroughJson) {
  ComplainMsg message;
  message._id = "65f0c1";
  message.user_message = "The shop ate my coins";
  message.IAP = 4.99f;
  message._svrTs = 1766736000123456789;  // beyond 2^53: must not pass through a double
  message.PID = -7;
  message.__v = 3;

  ComplainMsg read;
  ASSERT_TRUE(engine::ReadJson(engine::WriteJson(message), read));
  EXPECT_EQ(read._id, "65f0c1");
  EXPECT_EQ(read.user_message, "The shop ate my coins");
  // 4.99 has no exact binary form, so the comparison allows the few units of rounding that
  // EXPECT_FLOAT_EQ accepts.
  EXPECT_FLOAT_EQ(read.IAP, 4.99f);
  EXPECT_EQ(read._svrTs, 1766736000123456789);
  EXPECT_EQ(read.PID, -7);
  EXPECT_EQ(read.__v, 3);
}

TEST(SupportLettersTest, LetterFromServerDocumentWithAbsentPart) {
  // The server sends "updatedAt" for letters; a part given as null or left out stays at
  // its defaults.
  LetterRewards letter;
  // Absence is tested at three depths: "createdAt" is missing from the letter, "diamond" from a
  // content that is present, and "info" is null as a whole. "extra" matches no field and is
  // skipped.
  const engine::Status result = engine::ReadJson(
      R"({"_id":"l1","updatedAt":"2026-12-26T08:00:00Z","playerId":42,)"
      R"("content":{"energy":5,"coin":100},"info":null,"type":1,"status":2,"__v":0,"extra":true})",
      letter);
  ASSERT_TRUE(result) << result.Message();
  EXPECT_EQ(letter._id, "l1");
  EXPECT_EQ(letter.updatedAt, "2026-12-26T08:00:00Z");
  EXPECT_EQ(letter.createdAt, "");
  EXPECT_EQ(letter.playerId, 42);
  EXPECT_EQ(letter.content.energy, 5);
  EXPECT_EQ(letter.content.diamond, 0);
  EXPECT_EQ(letter.content.coin, 100);
  EXPECT_EQ(letter.info.title, "");
  EXPECT_EQ(letter.type, 1);
  EXPECT_EQ(letter.status, 2);
}

TEST(SupportLettersTest, WrongMemberTypeIsAClearError) {
  ClaimRewards claim;
  const engine::Status result = engine::ReadJson(R"({"id":"c1","status":"yes"})", claim);
  EXPECT_FALSE(result);
  // The message must name the offending member, so that a bad document can be traced.
  EXPECT_NE(result.Message().find("status"), std::string::npos) << result.Message();
}

}  // namespace
