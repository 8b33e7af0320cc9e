// Golden wire encodings of the targeting and analytics schemas (personas, A/B tests,
// leaderboards, segmentation, the game's analytics event), plus the declaration order that
// the descriptors of every feature schema expose. Each golden encoding is checked
// against the generated code and against protoc's own decoder (GoldenWire.h).
#include "GoldenWire.h"

#include "abtest_api.pb.h"
#include "abtest_common.pb.h"
#include "activity.pb.h"
#include "bundle_activity.pb.h"
#include "coupon.pb.h"
#include "gift.pb.h"
#include "helpers.pb.h"
#include "leaderboard_api.pb.h"
#include "leaderboard_common.pb.h"
#include "mail.pb.h"
#include "personas_api.pb.h"
#include "personas_common.pb.h"
#include "remote_config.pb.h"
#include "root.pb.h"
#include "shop.pb.h"
#include "user_complain.pb.h"
#include "wardline2_bi.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace P = BrindleCore::Network::API::Protocol;
using W = wardline2_bi::BiEventWardline2;
using protocoltest::Empty;
using protocoltest::ExpectGolden;
using protocoltest::ExpectRead;
using protocoltest::With;

// Each golden row holds a label, a message, the expected bytes in hex and the expected text form.
// A new field therefore needs both columns updated. On the wire a tag is the field number times 8
// plus a wire type: 08 is field 1 as a varint, and 2a (42) is field 5 with a length in front.
TEST(FeatureSchemasTest, PersonasMessagesMatchTheirGoldenEncodings) {
  ExpectGolden({
      {"a new record is empty on the wire", Empty<P::Personas>(), "", ""},
      {"a guest's upload record omits player_type 0", With<P::Personas>([](auto& m) {
         m.set_player_id(7);
         // Zero is the default of a field without presence, so setting it leaves no trace. The
         // golden goes straight from 08 07 to 2a, and a reader cannot tell a player_type of 0 from
         // one that was not set.
         m.set_player_type(0);
         m.set_platform("android");
       }),
       "08 07 2a 07 61 6e 64 72 6f 69 64", "player_id: 7\nplatform: \"android\"\n"},
      {"two-byte tags from 16 on, across the unused 30-37, floats as fixed32, maps in place",
       With<P::Personas>([](auto& m) {
         // Three of a tag byte's eight bits are the wire type and one marks continuation, which
         // leaves four for the field number, enough up to 15. device_language is field 14 and fits
         // in 72. facebook_id is field 19, giving 19 * 8 + 2 = 154, which spills into 9a 01.
         m.set_device_language("x");
         m.set_facebook_id("f");
         m.set_recent_pay_product_id("p");
         m.set_last_login_date(1);
         // Both floats are exact in binary, so the text column can say 1.5 and 0.25 without
         // rounding. The four bytes are little-endian: 1.5 is 3fc00000 and appears as 00 00 c0 3f,
         // behind the tag e5 02 (field 44, wire type 5).
         m.set_revenue_ads_total(1.5f);
         m.set_marketing_cpi(0.25f);
         (*m.mutable_extras())["k"] = "v";
         // A map travels as repeated entries with the key in field 1 and the value in field 2.
         // Here the payload takes 16 bytes (hex 10), and with its own header and the three-byte
         // key the entry comes to 21 (hex 15). Maps in these goldens hold one key each, because
         // protobuf does not promise an order between keys and a second one could make the bytes
         // vary.
         P::PersonasABTestPayload& payload = (*m.mutable_abtest_config())["t"];
         // A negative value in a plain integer field is widened to 64 bits before it is written.
         // At seven bits a byte that takes ten bytes, nine of ff and a final 01, which is most of
         // this payload's length.
         payload.set_group_id(-1);
         payload.set_user_hash(2);
         payload.set_last_etag("e");
         m.set_apple_account_id("a");
         (*m.mutable_remote_group_id_datas())["m"] = 3;
         m.set_is_test_player(true);
         // 300 is 2 * 128 + 44. The low seven bits go first with the continuation bit set (2c
         // becomes ac), then 02, so the field ends the golden as ac 02 behind its tag b0 04 (field
         // 70).
         m.set_updated_at(300);
       }),
       "72 01 78 9a 01 01 66 ea 01 01 70 b0 02 01 e5 02 00 00 c0 3f ed 02 00 00 80 3e"
       " fa 02 06 0a 01 6b 12 01 76"
       " 82 03 15 0a 01 74 12 10 08 ff ff ff ff ff ff ff ff ff 01 10 02 1a 01 65"
       " 82 04 01 61 8a 04 05 0a 01 6d 10 03 a8 04 01 b0 04 ac 02",
       "device_language: \"x\"\nfacebook_id: \"f\"\nrecent_pay_product_id: \"p\"\n"
       "last_login_date: 1\nrevenue_ads_total: 1.5\nmarketing_cpi: 0.25\n"
       "extras {\n  key: \"k\"\n  value: \"v\"\n}\n"
       "abtest_config {\n  key: \"t\"\n  value {\n    group_id: -1\n    user_hash: 2\n"
       "    last_etag: \"e\"\n  }\n}\n"
       "apple_account_id: \"a\"\nremote_group_id_datas {\n  key: \"m\"\n  value: 3\n}\n"
       "is_test_player: true\nupdated_at: 300\n"},
      {"CGetPersonas has no fields", Empty<P::CGetPersonas>(), "", ""},
      {"CUpdatePersonas holding player 7 on android", With<P::CUpdatePersonas>([](auto& m) {
         // mutable_personas() creates the nested record on first use and returns the same one
         // afterwards, so both setters fill one record. Its length byte 0b counts 2 bytes for the
         // id and 9 for the platform. Calling the accessor without setting a field still marks the
         // record present, which is what produces 0a 00 in the next row.
         m.mutable_personas()->set_player_id(7);
         m.mutable_personas()->set_platform("android");
       }),
       "0a 0b 08 07 2a 07 61 6e 64 72 6f 69 64", "personas {\n  player_id: 7\n  platform: \"android\"\n}\n"},
      {"CUpdatePersonas with a present empty record",
       With<P::CUpdatePersonas>([](auto& m) { m.mutable_personas(); }), "0a 00", "personas {\n}\n"},
      {"CUpdatePersonas without a record", Empty<P::CUpdatePersonas>(), "", ""},
      {"SGetPersonas with a present empty record",
       With<P::SGetPersonas>([](auto& m) { m.mutable_personas(); }), "0a 00", "personas {\n}\n"},
      {"SUpdatePersonas", With<P::SUpdatePersonas>([](auto& m) { m.mutable_personas()->set_player_id(1); }),
       "0a 02 08 01", "personas {\n  player_id: 1\n}\n"},
  });
  // Read rows start from an empty message and give the bytes to parse, the bytes expected when it
  // is written again, and the text. The two hex columns may differ, since writing puts known
  // fields first in number order: input fields 30, 1, 71 come back as 1, 30, 71. Unknown fields
  // have no name to print, so the text shows their numbers.
  ExpectRead({
      {"fields a newer server added survive, after the known ones", Empty<P::Personas>(),
       "f0 01 05 08 07 b8 04 01", "08 07 f0 01 05 b8 04 01", "player_id: 7\n30: 5\n71: 1\n"},
      {"a repeated map key keeps the later value", Empty<P::Personas>(),
       "fa 02 06 0a 01 6b 12 01 78 fa 02 06 0a 01 6b 12 01 79", "fa 02 06 0a 01 6b 12 01 79",
       "extras {\n  key: \"k\"\n  value: \"y\"\n}\n"},
      {"two records in one CUpdatePersonas merge, the later text winning", Empty<P::CUpdatePersonas>(),
       "0a 07 08 07 2a 03 69 6f 73 0a 09 2a 07 61 6e 64 72 6f 69 64",
       "0a 0b 08 07 2a 07 61 6e 64 72 6f 69 64", "personas {\n  player_id: 7\n  platform: \"android\"\n}\n"},
  });
}

// These rows pin the filter, experiment and test records as well as the request and reply around
// them. Filters nest two levels deep inside a test, so a change to ABTestFilter shows up in the
// ABTestItem golden too.
TEST(FeatureSchemasTest, ABTestMessagesMatchTheirGoldenEncodings) {
  ExpectGolden({
      {"a new test is empty on the wire", Empty<P::ABTestItem>(), "", ""},
      {"EQUAL and INT are the defaults and are not written", With<P::ABTestFilter>([](auto& m) {
         m.set_key("k");
         // The accessor ends in an underscore because operator is a C++ keyword. The schema name
         // is unaffected, and the text form still prints "operator". EQUAL and INT are both number
         // 0, so neither this call nor the next one adds a byte.
         m.set_operator_(P::EQUAL);
         m.set_value_type(P::INT);
       }),
       "0a 01 6b", "key: \"k\"\n"},
      {"operator NOT_IN, repeated strings one tag each", With<P::ABTestFilter>([](auto& m) {
         // NOT_IN is written as its number, 7, and STRING as 2, so renumbering either enum would
         // break this row while a mere rename would change only the text. The single value is
         // field 4 (22) and the list is field 5 (2a). Strings cannot be packed, so each list
         // element repeats the tag 2a.
         m.set_operator_(P::NOT_IN);
         m.set_value_type(P::STRING);
         m.set_value("v");
         m.add_values("a");
         m.add_values("b");
       }),
       "10 07 18 02 22 01 76 2a 01 61 2a 01 62",
       "operator: NOT_IN\nvalue_type: STRING\nvalue: \"v\"\nvalues: \"a\"\nvalues: \"b\"\n"},
      {"ExperimentItem with a negative int32 id", With<P::ExperimentItem>([](auto& m) {
         m.set_id(-1);
         m.set_config("c");
         m.set_type(P::OBSERVATION);
         m.add_white_list("w");
         m.set_applied(true);
       }),
       "08 ff ff ff ff ff ff ff ff ff 01 12 01 63 18 01 22 01 77 28 01",
       "id: -1\nconfig: \"c\"\ntype: OBSERVATION\nwhite_list: \"w\"\napplied: true\n"},
      {"ABTestItem with nested lists and status DEBUG", With<P::ABTestItem>([](auto& m) {
         m.set_desc("d");
         m.set_flow_limit(100);
         // Each add_ call appends a record and returns it, so the chain builds one match with one
         // filter. Reading 3a 05 0a 03 0a 01 6b from the inside out: the key takes 3 bytes, its
         // filter header makes 5, and the match header goes in front. A longer key would change
         // both outer lengths.
         m.add_any_matches()->add_filters()->set_key("k");
         m.add_experiment_items()->set_id(1);
         m.set_status(P::DEBUG);
         m.set_whitelist_match_filter(true);
         m.set_created_at(5);
         m.set_updated_at(6);
       }),
       "22 01 64 28 64 3a 05 0a 03 0a 01 6b 42 02 08 01 50 02 58 01 60 05 68 06",
       "desc: \"d\"\nflow_limit: 100\nany_matches {\n  filters {\n    key: \"k\"\n  }\n}\n"
       "experiment_items {\n  id: 1\n}\nstatus: DEBUG\nwhitelist_match_filter: true\n"
       "created_at: 5\nupdated_at: 6\n"},
      {"ABTestData with an empty group and a one-letter payload",
       With<P::ABTestData>([](auto& m) { m.set_payload("p"); }), "12 01 70", "payload: \"p\"\n"},
      {"CGetABTestConfig as the fetch sends it", Empty<P::CGetABTestConfig>(), "", ""},
      {"CGetABTestConfig with one pair",
       With<P::CGetABTestConfig>([](auto& m) { (*m.mutable_extras())["k"] = "v"; }),
       "0a 06 0a 01 6b 12 01 76", "extras {\n  key: \"k\"\n  value: \"v\"\n}\n"},
      {"SGetABTestConfig with one test, group g, empty payload",
       With<P::SGetABTestConfig>([](auto& m) { (*m.mutable_abtest_config())["k"].set_group("g"); }),
       "0a 08 0a 01 6b 12 03 0a 01 67",
       "abtest_config {\n  key: \"k\"\n  value {\n    group: \"g\"\n  }\n}\n"},
  });
  // Enums here are open: number 9 has no name but is stored in the operator field itself, so the
  // text reads "operator: 9" and not "2: 9" as it would for an unknown field. Code that switches
  // on the operator has to expect numbers outside the named ones. For maps, a second entry with
  // the same key takes the place of the first, leaving a single entry to write.
  ExpectRead({
      {"an operator outside the enum keeps its number", Empty<P::ABTestFilter>(), "10 09", "10 09",
       "operator: 9\n"},
      {"CGetABTestConfig: a repeated key keeps the later value", Empty<P::CGetABTestConfig>(),
       "0a 06 0a 01 6b 12 01 78 0a 06 0a 01 6b 12 01 79", "0a 06 0a 01 6b 12 01 79",
       "extras {\n  key: \"k\"\n  value: \"y\"\n}\n"},
      {"SGetABTestConfig: a repeated test key keeps the later assignment", Empty<P::SGetABTestConfig>(),
       "0a 08 0a 01 6b 12 03 0a 01 61 0a 08 0a 01 6b 12 03 0a 01 62", "0a 08 0a 01 6b 12 03 0a 01 62",
       "abtest_config {\n  key: \"k\"\n  value {\n    group: \"b\"\n  }\n}\n"},
  });
}

// The rows separate types that look alike but differ on the wire: a score that is a number in one
// message and text in another, and board info that is a record in one reply and a string in
// others. Mixing them up changes the wire type or the content, not just the C++ type.
TEST(FeatureSchemasTest, LeaderboardMessagesMatchTheirGoldenEncodings) {
  ExpectGolden({
      {"an entry at its defaults is empty", Empty<P::LeaderboardEntry>(), "", ""},
      {"an entry with only rank 1", With<P::LeaderboardEntry>([](auto& m) { m.set_rank(1); }), "18 01",
       "rank: 1\n"},
      {"an entry's score is a number", With<P::LeaderboardEntry>([](auto& m) {
         m.set_leaderboard_entry_id("e");
         // The score is a varint in field 2, so 300 becomes ac 02 behind the tag 10. In
         // LeaderboardData the score is also field 2, but as a string with the tag 12, so the two
         // messages are not interchangeable.
         m.set_score(300);
         m.set_rank(2);
         m.set_extra("x");
         m.set_updated_at(9);
         m.set_leaderboard_id("l");
       }),
       "0a 01 65 10 ac 02 18 02 22 01 78 28 09 32 01 6c",
       "leaderboard_entry_id: \"e\"\nscore: 300\nrank: 2\nextra: \"x\"\nupdated_at: 9\n"
       "leaderboard_id: \"l\"\n"},
      {"an update's score is text, kept as sent; the map sits between extra and global_extra",
       With<P::LeaderboardData>([](auto& m) {
         // The setters run roughly backwards on purpose of the check: output follows field
         // numbers, not call order. The golden lists type, score, extra, unique_args and
         // global_extra as fields 1 to 5, although global_extra is set first.
         m.set_global_extra("g");
         (*m.mutable_unique_args())["a"] = "b";
         m.set_extra("x");
         // A sign and leading zeros would be lost in a numeric field. As a string the four
         // characters travel unchanged, as 2d 30 30 37 after the length 04.
         m.set_score("-007");
         m.set_leaderboard_type("t");
       }),
       "0a 01 74 12 04 2d 30 30 37 1a 01 78 22 06 0a 01 61 12 01 62 2a 01 67",
       "leaderboard_type: \"t\"\nscore: \"-007\"\nextra: \"x\"\n"
       "unique_args {\n  key: \"a\"\n  value: \"b\"\n}\nglobal_extra: \"g\"\n"},
      {"LeaderboardInfo", With<P::LeaderboardInfo>([](auto& m) {
         m.set_leaderboard_id("l");
         m.set_update_end_time(1);
         m.set_end_time(2);
         m.set_extra("x");
         m.set_created_at(3);
       }),
       "0a 01 6c 10 01 18 02 22 01 78 28 03",
       "leaderboard_id: \"l\"\nupdate_end_time: 1\nend_time: 2\nextra: \"x\"\ncreated_at: 3\n"},
      {"LeaderboardQueryItem with an update", With<P::LeaderboardQueryItem>([](auto& m) {
         m.set_leaderboard_type("t");
         m.set_offset(10);
         m.set_count(20);
         m.set_desc(true);
         // Setting a field through the mutable accessor is enough to make update_data present. Its
         // length 03 covers just the score, since the nested leaderboard_type stays empty and is
         // left out; the type "t" belongs to the outer query.
         m.mutable_update_data()->set_score("1");
       }),
       "0a 01 74 10 0a 18 14 20 01 2a 03 12 01 31",
       "leaderboard_type: \"t\"\noffset: 10\ncount: 20\ndesc: true\n"
       "update_data {\n  score: \"1\"\n}\n"},
      {"LeaderboardListItem with a present empty me", With<P::LeaderboardListItem>([](auto& m) {
         m.add_leaderboard_entries()->set_rank(1);
         // The return value is ignored because the call itself is what matters: it marks me as
         // present, giving 12 00. The next row omits the call and has no field 2, so a reader can
         // tell "present but at defaults" from "absent" with has_me().
         m.mutable_me();
         m.mutable_info()->set_extra("x");
         m.set_current_leaderboard_id("c");
       }),
       "0a 02 18 01 12 00 1a 03 22 01 78 22 01 63",
       "leaderboard_entries {\n  rank: 1\n}\nme {\n}\ninfo {\n  extra: \"x\"\n}\n"
       "current_leaderboard_id: \"c\"\n"},
      {"LeaderboardListItem without me writes no field 2",
       With<P::LeaderboardListItem>([](auto& m) { m.set_current_leaderboard_id("c"); }), "22 01 63",
       "current_leaderboard_id: \"c\"\n"},
      {"LeaderboardMeInfoItem carries the info as a record", With<P::LeaderboardMeInfoItem>([](auto& m) {
         m.mutable_me()->set_rank(1);
         // Here leaderboard_info is a nested record, so its bytes are 12 03 around 0a 01 6c.
         // SListLeaderboard and SUpdateLeaderboard have a field of the same name that is a plain
         // string, where the characters follow the length directly.
         m.mutable_leaderboard_info()->set_leaderboard_id("l");
       }),
       "0a 02 18 01 12 03 0a 01 6c", "me {\n  rank: 1\n}\nleaderboard_info {\n  leaderboard_id: \"l\"\n}\n"},
      {"LeaderboardEntryList", With<P::LeaderboardEntryList>([](auto& m) {
         m.add_leaderboard_entries()->set_rank(1);
         m.add_leaderboard_entries()->set_rank(2);
       }),
       "0a 02 18 01 0a 02 18 02",
       "leaderboard_entries {\n  rank: 1\n}\nleaderboard_entries {\n  rank: 2\n}\n"},
      {"CListLeaderboard at its defaults is an empty body", Empty<P::CListLeaderboard>(), "", ""},
      {"CListLeaderboard count 20, desc", With<P::CListLeaderboard>([](auto& m) {
         m.set_count(20);
         m.set_desc(true);
       }),
       "18 14 20 01", "count: 20\ndesc: true\n"},
      {"CListLeaderboardFriends writes the same bytes as CListLeaderboard",
       With<P::CListLeaderboardFriends>([](auto& m) {
         // Nothing in an encoded body names its message type, so equal fields with equal numbers
         // give equal bytes. A receiver must learn from elsewhere which of the two requests it
         // holds before it parses 18 14 20 01.
         m.set_count(20);
         m.set_desc(true);
       }),
       "18 14 20 01", "count: 20\ndesc: true\n"},
      {"SListLeaderboard carries the info as text", With<P::SListLeaderboard>([](auto& m) {
         m.add_leaderboard_entries()->set_rank(1);
         m.mutable_me()->set_rank(5);
         m.set_leaderboard_info("i");
       }),
       "0a 02 18 01 12 02 18 05 1a 01 69",
       "leaderboard_entries {\n  rank: 1\n}\nme {\n  rank: 5\n}\nleaderboard_info: \"i\"\n"},
      {"SListLeaderboardFriends",
       With<P::SListLeaderboardFriends>([](auto& m) { m.add_leaderboard_entries()->set_rank(1); }),
       "0a 02 18 01", "leaderboard_entries {\n  rank: 1\n}\n"},
      {"CUpdateLeaderboard", With<P::CUpdateLeaderboard>([](auto& m) {
         m.set_leaderboard_id("l");
         m.set_score("10");
         m.set_extra("x");
       }),
       "0a 01 6c 12 02 31 30 1a 01 78", "leaderboard_id: \"l\"\nscore: \"10\"\nextra: \"x\"\n"},
      {"SUpdateLeaderboard", With<P::SUpdateLeaderboard>([](auto& m) {
         // The field numbers are not shared with SListLeaderboard. There me is field 2 and
         // leaderboard_info field 3, while here they are 1 and 2, so the tags are 0a and 12.
         m.mutable_me()->set_rank(3);
         m.set_leaderboard_info("i");
       }),
       "0a 02 18 03 12 01 69", "me {\n  rank: 3\n}\nleaderboard_info: \"i\"\n"},
      {"two queries, each its own field 1, in list order", With<P::CListMultipleLeaderboards>([](auto& m) {
         m.add_query_list()->set_leaderboard_type("a");
         // The message owns the record that add_query_list() returns, so this pointer must not be
         // deleted. The two queries differ in length, 3 and 5 bytes, because desc is written for
         // the second one alone.
         P::LeaderboardQueryItem* second = m.add_query_list();
         second->set_leaderboard_type("b");
         second->set_desc(true);
       }),
       "0a 03 0a 01 61 0a 05 0a 01 62 20 01",
       "query_list {\n  leaderboard_type: \"a\"\n}\nquery_list {\n  leaderboard_type: \"b\"\n"
       "  desc: true\n}\n"},
      {"SListMultipleLeaderboards", With<P::SListMultipleLeaderboards>([](auto& m) {
         (*m.mutable_leaderboards())["w"].set_current_leaderboard_id("c");
       }),
       "0a 08 0a 01 77 12 03 22 01 63",
       "leaderboards {\n  key: \"w\"\n  value {\n    current_leaderboard_id: \"c\"\n  }\n}\n"},
      {"CUpdateMultipleLeaderboards", With<P::CUpdateMultipleLeaderboards>([](auto& m) {
         P::LeaderboardData* data = m.add_data_list();
         data->set_leaderboard_type("a");
         data->set_score("1");
       }),
       "0a 06 0a 01 61 12 01 31", "data_list {\n  leaderboard_type: \"a\"\n  score: \"1\"\n}\n"},
      {"SUpdateMultipleLeaderboards", Empty<P::SUpdateMultipleLeaderboards>(), "", ""},
      {"CGetMultipleLeaderboardsMeInfo", With<P::CGetMultipleLeaderboardsMeInfo>([](auto& m) {
         m.add_leaderboard_type_list("a");
         m.add_leaderboard_type_list("b");
       }),
       "0a 01 61 0a 01 62", "leaderboard_type_list: \"a\"\nleaderboard_type_list: \"b\"\n"},
      {"SGetMultipleLeaderboardsMeInfo", With<P::SGetMultipleLeaderboardsMeInfo>([](auto& m) {
         (*m.mutable_info_map())["a"].mutable_me()->set_rank(1);
       }),
       "0a 09 0a 01 61 12 04 0a 02 18 01",
       "info_map {\n  key: \"a\"\n  value {\n    me {\n      rank: 1\n    }\n  }\n}\n"},
      {"CQuitMultipleLeaderboards with two types and no ids", With<P::CQuitMultipleLeaderboards>([](auto& m) {
         // With no ids assigned, the bytes are the same as those of CGetMultipleLeaderboardsMeInfo
         // for the same two types. The map of assigned ids adds field 2 only when it has an entry,
         // as the next row shows.
         m.add_leaderboard_type_list("a");
         m.add_leaderboard_type_list("b");
       }),
       "0a 01 61 0a 01 62", "leaderboard_type_list: \"a\"\nleaderboard_type_list: \"b\"\n"},
      {"CQuitMultipleLeaderboards with an assigned id", With<P::CQuitMultipleLeaderboards>([](auto& m) {
         m.add_leaderboard_type_list("a");
         (*m.mutable_assign_leaderboard_ids())["a"] = "1";
       }),
       "0a 01 61 12 06 0a 01 61 12 01 31",
       "leaderboard_type_list: \"a\"\nassign_leaderboard_ids {\n  key: \"a\"\n  value: \"1\"\n}\n"},
      {"SQuitMultipleLeaderboards", Empty<P::SQuitMultipleLeaderboards>(), "", ""},
  });
  // An unknown field 7 arrives before the rank and is written back after it. Even a message that
  // declares no fields holds on to what it receives. Two occurrences of a single nested record are
  // combined field by field, so the type from the first and the score from the second end up under
  // one header of length 06.
  ExpectRead({
      {"an unlisted field 7 is written back after the listed ones", Empty<P::LeaderboardEntry>(),
       "38 01 18 01", "18 01 38 01", "rank: 1\n7: 1\n"},
      {"a field arriving in a field-less answer is kept", Empty<P::SUpdateMultipleLeaderboards>(), "08 05",
       "08 05", "1: 5\n"},
      {"two update_data records merge into one", Empty<P::LeaderboardQueryItem>(),
       "2a 03 0a 01 61 2a 03 12 01 31", "2a 06 0a 01 61 12 01 31",
       "update_data {\n  leaderboard_type: \"a\"\n  score: \"1\"\n}\n"},
  });
}

// Requests name their configs in a repeated string field and may add a map of group ids; the reply
// answers with three maps keyed by config name plus a campaign number. The rows fix which of these
// appear on the wire when they are empty, false or negative.
TEST(FeatureSchemasTest, SegmentationMessagesMatchTheirGoldenEncodings) {
  ExpectGolden({
      {"by names, flag false: two field-1 strings only", With<P::CGetSegmentationConfig>([](auto& m) {
         m.add_config_key("a");
         m.add_config_key("b");
         // False is the default, so the flag adds nothing and the request looks the same as one in
         // which it was not touched. With true, field 3 has the highest number in the message and
         // its 18 01 comes last.
         m.set_only_group_config(false);
       }),
       "0a 01 61 0a 01 62", "config_key: \"a\"\nconfig_key: \"b\"\n"},
      {"by names, flag true ends with 18 01", With<P::CGetSegmentationConfig>([](auto& m) {
         m.add_config_key("a");
         m.add_config_key("b");
         m.set_only_group_config(true);
       }),
       "0a 01 61 0a 01 62 18 01", "config_key: \"a\"\nconfig_key: \"b\"\nonly_group_config: true\n"},
      {"by name and group: the name in the list and as the map key",
       With<P::CGetSegmentationConfig>([](auto& m) {
         // The list and the map are independent fields, and the encoding does not tie one to the
         // other. The name has to be put in both, which is why the byte 61 appears twice: once in
         // field 1 and once as the key in field 2.
         m.add_config_key("a");
         (*m.mutable_config_group_id())["a"] = 2;
       }),
       "0a 01 61 12 05 0a 01 61 10 02",
       "config_key: \"a\"\nconfig_group_id {\n  key: \"a\"\n  value: 2\n}\n"},
      {"a reply with every map empty and campaign 0 is empty", Empty<P::SGetSegmentationConfig>(), "", ""},
      {"a reply with all three maps and a negative campaign type",
       With<P::SGetSegmentationConfig>([](auto& m) {
         (*m.mutable_config_data())["a"] = "{}";
         (*m.mutable_group_id_data())["a"] = 2;
         // operator[] inserts the entry and returns a reference into the map, so the version is
         // filled in place and needs no copy back. The entry is 9 bytes long: 3 for the key, 2 for
         // the header of the value and 4 for the two versions.
         P::ConfigVersionCode& version = (*m.mutable_version_code())["a"];
         version.set_android_version(3);
         version.set_ios_version(4);
         m.set_campaign_type_code(-1);
       }),
       "0a 07 0a 01 61 12 02 7b 7d 12 05 0a 01 61 10 02 1a 09 0a 01 61 12 04 08 03 10 04"
       " 20 ff ff ff ff ff ff ff ff ff 01",
       "config_data {\n  key: \"a\"\n  value: \"{}\"\n}\ngroup_id_data {\n  key: \"a\"\n"
       "  value: 2\n}\nversion_code {\n  key: \"a\"\n  value {\n    android_version: 3\n"
       "    ios_version: 4\n  }\n}\ncampaign_type_code: -1\n"},
  });
}

// The envelope carries a common block in field 1 and at most one payload, chosen from fields 10,
// 11, 12 and 17. Which payload is present tells the reader the kind of event, so an empty payload
// is written with length 0 and not dropped.
TEST(FeatureSchemasTest, GameAnalyticsEventsMatchTheirGoldenEncodings) {
  ExpectGolden({
      {"no common block and no payload is empty", Empty<W>(), "", ""},
      {"a set but empty common block is still written", With<W>([](auto& m) { m.mutable_common(); }), "0a 00",
       "common {\n}\n"},
      {"the launcher's loading-start event, offline", With<W>([](auto& m) {
         W::Common* common = m.mutable_common();
         common->set_abtest("");
         common->set_setting_language("en");
         common->set_offline(true);
         // GAME_EVENT_LOADING_START is number 15, so the payload is 08 0f inside field 11 (5a 02).
         // The common block before it has length 06: four bytes for the language and two for the
         // offline flag.
         m.mutable_game_event()->set_game_event_type(W::GAME_EVENT_LOADING_START);
       }),
       "0a 06 32 02 65 6e 38 01 5a 02 08 0f",
       "common {\n  setting_language: \"en\"\n  offline: true\n}\n"
       "game_event {\n  game_event_type: GAME_EVENT_LOADING_START\n}\n"},
      {"a game event of type 0 still selects field 11, with length 0",
       With<W>([](auto& m) { m.mutable_game_event()->set_game_event_type(W::GAME_EVENT_FTE_LAUNCH_APP); }),
       "5a 00", "game_event {\n}\n"},
      {"an empty level record occupies field 10", With<W>([](auto& m) { m.mutable_level_info(); }), "52 00",
       "level_info {\n}\n"},
      {"an empty item change occupies field 12", With<W>([](auto& m) { m.mutable_item_change(); }), "62 00",
       "item_change {\n}\n"},
      {"an empty purchase event takes the two-byte key of field 17",
       With<W>([](auto& m) { m.mutable_monetization_i_a_p_event(); }), "8a 01 00",
       "monetization_i_a_p_event {\n}\n"},
      {"setting another payload replaces the one held", With<W>([](auto& m) {
         // This record is discarded by the next line. The payloads share one slot, so asking for
         // the mutable game event clears the level record along with its level_id. Pointers
         // obtained from the earlier payload must not be used after such a switch.
         m.mutable_level_info()->set_level_id(1);
         m.mutable_game_event();
       }),
       "5a 00", "game_event {\n}\n"},
      {"LevelInfo with only level_performance 1",
       With<W::LevelInfo>([](auto& m) { m.set_level_performance(1); }), "80 01 01", "level_performance: 1\n"},
      {"LevelInfo with only respawn_diamond_count 1",
       With<W::LevelInfo>([](auto& m) { m.set_respawn_diamond_count(1); }), "88 02 01",
       "respawn_diamond_count: 1\n"},
      {"LevelInfo across its gaps", With<W::LevelInfo>([](auto& m) {
         m.set_level_id(1);
         m.set_level_loop_time(2);
         m.set_level_target(7);
         m.set_enter_mode("m");
         // The value is above 4294967295, the largest 32-bit number, so the row fails if the field
         // is ever narrowed. In groups of seven bits, lowest first, 5000000000 is 0, 100, 23, 80,
         // 18, written as 80 e4 97 d0 12.
         m.set_level_start_time(5000000000);
         m.set_level_result("w");
         m.set_booster_docter(1);
       }),
       "08 01 18 02 38 07 5a 01 6d 68 80 e4 97 d0 12 7a 01 77 d0 01 01",
       "level_id: 1\nlevel_loop_time: 2\nlevel_target: 7\nenter_mode: \"m\"\n"
       "level_start_time: 5000000000\nlevel_result: \"w\"\nbooster_docter: 1\n"},
      {"a negative amount takes ten bytes", With<W::ItemChange>([](auto& m) { m.set_amount(-1); }),
       "20 ff ff ff ff ff ff ff ff ff 01", "amount: -1\n"},
      {"an item change; reason NONE would not be written", With<W::ItemChange>([](auto& m) {
         // The tags run 0a, 10, 18, 28: the missing 20 is field 4, the amount, which is not set
         // here and is covered by the row before. DEBUG is number 1 and is written as 30 01.
         m.set_item("i");
         m.set_boost_id(2);
         m.set_card_id(3);
         m.set_current(5);
         m.set_reason(W::ITEM_CHANGE_REASON_DEBUG);
         m.set_data1("a");
         m.set_game_mode("g");
       }),
       "0a 01 69 10 02 18 03 28 05 30 01 3a 01 61 52 01 67",
       "item: \"i\"\nboost_id: 2\ncard_id: 3\ncurrent: 5\nreason: ITEM_CHANGE_REASON_DEBUG\n"
       "data1: \"a\"\ngame_mode: \"g\"\n"},
      {"a click at PLACEMENT_UNKNOWN writes none of fields 1 to 4",
       With<W::MonetizationIAPEvent>([](auto& m) {
         // The click type, like the three values set after it, is number 0 in its enum. None of
         // the four reaches the wire, and the encoding starts at field 6. A reader of these bytes
         // sees the same thing as for an event whose type was not filled in.
         m.set_monetization_event_type(W::MONETIZATION_EVENT_IAP_PURCHASE_CLICK);
         m.set_reason(W::MONETIZATION_EVENT_REASON_IAP_NONE);
         m.set_placement(W::PLACEMENT_UNKNOWN);
         m.set_reward_item_type(W::ITEM_NONE);
         m.set_product_id("p");
       }),
       "32 01 70", "product_id: \"p\"\n"},
      {"a purchase event at the last values of its enums", With<W::MonetizationIAPEvent>([](auto& m) {
         // The last enum values are used because they show any shift in numbering: 3, 2, 43 and 20
         // appear as 03, 02, 2b and 14. They agree with the value counts 4, 3, 44 and 21 in the
         // descriptor test further down. The amount -2 differs from -1 in its first byte alone, fe
         // instead of ff.
         m.set_monetization_event_type(W::MONETIZATION_EVENT_IAP_PURCHASE_DISPLAY);
         m.set_reason(W::MONETIZATION_EVENT_REASON_IAP_FAIL);
         m.set_placement(W::PLACEMENT_DECO_SPEEDUP);
         m.set_reward_item_type(W::ITEM_GASHAPON_HAMMER);
         m.set_reward_amount(-2);
         m.set_transction_id("t");
         m.set_data3("d");
       }),
       "08 03 10 02 18 2b 20 14 28 fe ff ff ff ff ff ff ff ff 01 3a 01 74 52 01 64",
       "monetization_event_type: MONETIZATION_EVENT_IAP_PURCHASE_DISPLAY\n"
       "reason: MONETIZATION_EVENT_REASON_IAP_FAIL\nplacement: PLACEMENT_DECO_SPEEDUP\n"
       "reward_item_type: ITEM_GASHAPON_HAMMER\nreward_amount: -2\ntransction_id: \"t\"\n"
       "data3: \"d\"\n"},
      {"a game event at the last type with every detail", With<W::GameEvent>([](auto& m) {
         // Number 166 no longer fits in seven bits: 166 is 128 + 38, written as a6 01. It matches
         // the count of 167 listed for GameEventType in the descriptor test.
         m.set_game_event_type(W::GAME_EVENT_PASS_5_40);
         m.set_is_auto(true);
         m.set_status("s");
         m.set_data1("1");
         m.set_data2("2");
         m.set_data3("3");
         m.set_data4("4");
       }),
       "08 a6 01 10 01 1a 01 73 22 01 31 2a 01 32 32 01 33 3a 01 34",
       "game_event_type: GAME_EVENT_PASS_5_40\nis_auto: true\nstatus: \"s\"\ndata1: \"1\"\n"
       "data2: \"2\"\ndata3: \"3\"\ndata4: \"4\"\n"},
  });
  // For the shared payload slot the last kind to arrive wins, so the level record vanishes when a
  // game event follows. Two occurrences of the same kind are merged instead, giving type 5 and
  // is_auto in one record of length 04. Unnamed enum numbers stay in their own field, while
  // LevelInfo's numbers 2 and 9 are kept as unknown fields after level_id.
  ExpectRead({
      {"a level record followed by a game event leaves the game event alone", Empty<W>(),
       "52 02 08 01 5a 02 08 05", "5a 02 08 05",
       "game_event {\n  game_event_type: GAME_EVENT_FTE_LOGIN_TAP_FACEBOOK\n}\n"},
      {"two occurrences of the game event merge", Empty<W>(), "5a 02 08 05 5a 02 10 01", "5a 04 08 05 10 01",
       "game_event {\n  game_event_type: GAME_EVENT_FTE_LOGIN_TAP_FACEBOOK\n  is_auto: true\n}\n"},
      {"an event type the enum does not name keeps its number", Empty<W::GameEvent>(), "08 c8 01", "08 c8 01",
       "game_event_type: 200\n"},
      {"a placement above 43 keeps its number", Empty<W::MonetizationIAPEvent>(), "18 32", "18 32",
       "placement: 50\n"},
      {"LevelInfo keeps its undefined numbers 2 and 9", Empty<W::LevelInfo>(), "10 05 08 01 48 07",
       "08 01 10 05 48 07", "level_id: 1\n2: 5\n9: 7\n"},
  });
}

// What the descriptors expose of each file: its package and its messages in declaration
// order (a message's descriptor is found by that index), and for the analytics envelope
// the order and size of its nested types. Each row names one generated class of its file,
// which also links that file's descriptor into the test.
TEST(FeatureSchemasTest, FilesDeclareTheirMessagesInTheirOrder) {
  struct FileCase {
    // Descriptors belong to protobuf's generated pool and last as long as the program, so the
    // pointer is not owned here and needs no cleanup.
    const google::protobuf::FileDescriptor* file;
    std::string name;
    std::string package;
    // Top-level messages in declaration order. Position counts: moving a name within a .proto file
    // fails the test even though no encoded byte changes, and so does inserting one in the middle,
    // since it shifts the index of every message behind it.
    std::vector<std::string> messages;
  };
  // Serves both as the package expected in the rows and as the C# namespace expected of every
  // file. The two are separate checks: wardline2_bi.proto has its own package but must still
  // declare this namespace.
  const std::string protocol = "BrindleCore.Network.API.Protocol";
  const std::vector<FileCase> cases = {
      {P::Personas::descriptor()->file(),
       "personas_common.proto",
       protocol,
       {"PersonasABTestPayload", "Personas"}},
      {P::CGetPersonas::descriptor()->file(),
       "personas_api.proto",
       protocol,
       {"CGetPersonas", "SGetPersonas", "CUpdatePersonas", "SUpdatePersonas"}},
      {P::ABTestData::descriptor()->file(),
       "abtest_common.proto",
       protocol,
       {"ABTestFilter", "ABTestAllMatch", "ExperimentItem", "ABTestItem", "ABTestData"}},
      {P::CGetABTestConfig::descriptor()->file(),
       "abtest_api.proto",
       protocol,
       {"CGetABTestConfig", "SGetABTestConfig"}},
      {P::LeaderboardEntry::descriptor()->file(),
       "leaderboard_common.proto",
       protocol,
       {"LeaderboardEntry", "LeaderboardEntryList", "LeaderboardData", "LeaderboardInfo",
        "LeaderboardQueryItem", "LeaderboardListItem", "LeaderboardMeInfoItem"}},
      {P::CListLeaderboard::descriptor()->file(),
       "leaderboard_api.proto",
       protocol,
       {"CListLeaderboard", "SListLeaderboard", "CListLeaderboardFriends", "SListLeaderboardFriends",
        "CUpdateLeaderboard", "SUpdateLeaderboard", "CListMultipleLeaderboards", "SListMultipleLeaderboards",
        "CUpdateMultipleLeaderboards", "SUpdateMultipleLeaderboards", "CGetMultipleLeaderboardsMeInfo",
        "SGetMultipleLeaderboardsMeInfo", "CQuitMultipleLeaderboards", "SQuitMultipleLeaderboards"}},
      {P::Gift::descriptor()->file(),
       "gift.proto",
       protocol,
       {"GiftInfo", "Gift", "CListGifts", "SListGifts", "CSendGifts", "SSendGifts", "CClaimGifts",
        "SClaimGifts", "CAskGifts", "SAskGifts", "CReplyGifts", "SReplyGifts"}},
      {W::descriptor()->file(), "wardline2_bi.proto", "wardline2_bi", {"BiEventWardline2"}},
      {P::Mail::descriptor()->file(),
       "mail.proto",
       protocol,
       {"Mail", "CListMail", "SListMail", "CClaimMail", "SClaimMail", "CCheckClaimMail", "SCheckClaimMail",
        "CCheckClaimMails", "SCheckClaimMails"}},
      {P::ShopSaleConfig::descriptor()->file(),
       "shop.proto",
       protocol,
       {"ShopSaleConfig", "CGetShopConfig", "SGetShopConfig"}},
      {P::Activity::descriptor()->file(),
       "activity.proto",
       protocol,
       {"Activity", "ResActivity", "CGetActivities", "SGetActivities", "CGetResActivities",
        "SGetResActivities", "ActivityTime", "CGetActivityTimes", "SGetActivityTimes"}},
      {P::Coupon::descriptor()->file(), "coupon.proto", protocol, {"Coupon", "CClaimCoupon", "SClaimCoupon"}},
      {P::UserComplainMessage::descriptor()->file(),
       "user_complain.proto",
       protocol,
       {"UserComplainMessage", "CSendUserComplainMessage", "SSendUserComplainMessage",
        "CListUserComplainMessage", "SListUserComplainMessage", "CCheckUserComplainMessage",
        "SCheckUserComplainMessage", "CAutoSendUserComplainMessage", "SAutoSendUserComplainMessage"}},
      {P::File::descriptor()->file(), "helpers.proto", protocol, {"File", "CUploadFile", "SUploadFile"}},
      {P::Request::descriptor()->file(), "root.proto", protocol, {"Request", "Response"}},
      {P::ConfigVersionCode::descriptor()->file(),
       "remote_config.proto",
       protocol,
       {"ConfigVersionCode", "CGetSegmentationConfig", "SGetSegmentationConfig"}},
      {P::BundleActivity::descriptor()->file(),
       "bundle_activity.proto",
       protocol,
       {"BundleActivity", "BundleResActivity", "CGetBundles", "SGetBundles", "CGetResBundles",
        "SGetResBundles", "CGetNewResBundles", "SGetNewResBundles"}},
  };
  for (const FileCase& c : cases) {
    // The loop uses EXPECT and not ASSERT, so one bad file does not hide the others. The trace
    // adds the file name to each failure, which would otherwise point at the same source line for
    // every row.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.file->name(), c.name);
    EXPECT_EQ(c.file->package(), c.package);
    EXPECT_EQ(c.file->options().csharp_namespace(), protocol);
    std::vector<std::string> messages;
    for (int i = 0; i < c.file->message_type_count(); ++i) {
      messages.push_back(c.file->message_type(i)->name());
    }
    // Comparing whole lists catches a missing, extra, renamed or moved message in one check and
    // prints both lists on failure. message_type() covers the top level of a file, so nested types
    // do not appear.
    EXPECT_EQ(messages, c.messages);
  }

  // The one field option of these files.
  EXPECT_TRUE(P::CGetResActivities::descriptor()->FindFieldByNumber(2)->options().deprecated());

  // The root envelope compiles after the files it numbers, in this order.
  const google::protobuf::FileDescriptor* root = P::Request::descriptor()->file();
  // Lists the direct imports in the order root.proto states them. Files reached through another
  // import are not included, and adding, dropping or reordering an import fails the comparison.
  std::vector<std::string> imports;
  for (int i = 0; i < root->dependency_count(); ++i) imports.push_back(root->dependency(i)->name());
  EXPECT_EQ(imports, (std::vector<std::string>{"common.proto", "error_code.proto", "account.proto",
                                               "profile.proto", "mail.proto", "bi.proto",
                                               "user_complain.proto", "gift.proto", "coupon.proto",
                                               "others.proto", "ad_mediation.proto", "activity.proto"}));

  // The analytics envelope: nested messages by index, its enums with their value counts
  // (every list runs from 0 without gaps, so the last value's number is count - 1).
  const google::protobuf::Descriptor* envelope = W::descriptor();
  std::vector<std::string> nested;
  for (int i = 0; i < envelope->nested_type_count(); ++i) {
    nested.push_back(envelope->nested_type(i)->name());
  }
  EXPECT_EQ(nested, (std::vector<std::string>{"Common", "LevelInfo", "GameEvent", "ItemChange",
                                              "MonetizationIAPEvent"}));
  // A row is matched to an enum by position, not by name, so the table must follow the declaration
  // order inside the envelope. Appending a value to an enum means updating both its count and its
  // last name.
  struct EnumCase {
    std::string name;
    int count;
    std::string last;
  };
  const std::vector<EnumCase> enums = {
      {"GameEventType", 167, "GAME_EVENT_PASS_5_40"},
      {"Item", 21, "ITEM_GASHAPON_HAMMER"},
      {"ItemChangeReason", 52, "ITEM_CHANGE_REASON_BATTLE_PASS_5"},
      {"MonetizationIAPEventType", 4, "MONETIZATION_EVENT_IAP_PURCHASE_DISPLAY"},
      {"MonetizationIAPEventReason", 3, "MONETIZATION_EVENT_REASON_IAP_FAIL"},
      {"MonetizationIAPEventPlacement", 44, "PLACEMENT_DECO_SPEEDUP"},
  };
  // This has to be an ASSERT: the loop below uses the descriptor's count to index the table, and a
  // larger count would read past its end. The cast keeps the comparison between two ints.
  ASSERT_EQ(envelope->enum_type_count(), static_cast<int>(enums.size()));
  for (int i = 0; i < envelope->enum_type_count(); ++i) {
    const google::protobuf::EnumDescriptor* type = envelope->enum_type(i);
    SCOPED_TRACE(enums[i].name);
    EXPECT_EQ(type->name(), enums[i].name);
    // A wrong count ends the test here, so enums later in the table go unchecked until it is
    // corrected. Past this point the count is known to match the row, which makes the index of the
    // last value valid.
    ASSERT_EQ(type->value_count(), enums[i].count);
    // Equality of index and number proves there are no gaps or aliases. For Item, the 21 values
    // must be numbered 0 to 20, so ITEM_GASHAPON_HAMMER is 20, the hex 14 seen in the purchase
    // golden.
    for (int v = 0; v < type->value_count(); ++v) EXPECT_EQ(type->value(v)->number(), v);
    EXPECT_EQ(type->value(type->value_count() - 1)->name(), enums[i].last);
  }
}

}  // namespace
