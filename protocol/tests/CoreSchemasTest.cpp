// Golden wire encodings of the core schemas (error codes, common types, account, profile,
// analytics envelope and events, heartbeat/config/announcements, websocket, ad mediation),
// each checked three ways: the generated code writes exactly the golden bytes, parses them
// back to an equal message, and protoc --decode reads the same fields and values from them.
#include "GoldenWire.h"

#include "account.pb.h"
#include "ad_mediation.pb.h"
#include "bi.pb.h"
#include "common.pb.h"
#include "error_code.pb.h"
#include "others.pb.h"
#include "profile.pb.h"
#include "websocket.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace P = BrindleCore::Network::API::Protocol;
using protocoltest::Empty;
using protocoltest::ExpectGolden;
using protocoltest::ExpectRead;
using protocoltest::With;

// Two characters of json give tag 0a (field 1, length-delimited), length 02 and the bytes 7b 7d.
// The empty string is the proto3 default for a string field, so the first row has no bytes at all.
TEST(CoreSchemasTest, CommonTypesMatchTheirGoldenEncodings) {
  ExpectGolden({
      {"ClientConfig with an empty json is empty on the wire", Empty<P::ClientConfig>(), "", ""},
      {"ClientConfig json", With<P::ClientConfig>([](auto& m) { m.set_json("{}"); }), "0a 02 7b 7d",
       "json: \"{}\"\n"},
  });
}

// A tag is the field number times eight plus the wire type: 0 for varints, 2 for strings, maps and
// messages. Numbers 1 to 15 fit in one byte, and from 16 the tag takes two. Renumbering a field
// therefore breaks the golden bytes even where the text form, which shows names, stays the same.
TEST(CoreSchemasTest, AccountMessagesMatchTheirGoldenEncodings) {
  ExpectGolden({
      {"device login writes only its fields; platform 16 takes a two-byte tag", With<P::CLogin>([](auto& m) {
         m.set_device_id("d");
         m.set_checksum("c");
         m.set_old_device_id("o");
         // Field 16 as a varint gives 16 * 8 + 0 = 128, written 80 01, and the enum value 3
         // follows as one byte.
         m.set_platform(P::PLATFORM_GOOGLE);
       }),
       "0a 01 64 12 01 63 3a 01 6f 80 01 03",
       "device_id: \"d\"\nchecksum: \"c\"\nold_device_id: \"o\"\nplatform: PLATFORM_GOOGLE\n"},
      {"CLogin fields above the gap", With<P::CLogin>([](auto& m) {
         m.set_adjust_id("a");
         // Field 17 gives 17 * 8 + 2 = 138, written 8a 01 because the low seven bits go first with
         // the continuation bit set. The same sum puts adjust_id at 8 (42), gps_adid at 22 (b2 01)
         // and the Apple code at 26 (d2 01).
         m.set_invite_code("i");
         m.set_gps_adid("g");
         m.set_apple_authorization_code("z");
       }),
       "42 01 61 8a 01 01 69 b2 01 01 67 d2 01 01 7a",
       "adjust_id: \"a\"\ninvite_code: \"i\"\ngps_adid: \"g\"\napple_authorization_code: \"z\"\n"},
      {"SLogin with its map, nested enum, nested message and an empty present config",
       With<P::SLogin>([](auto& m) {
         // 300 needs two varint bytes: the low seven bits are 44, sent as ac with the continuation
         // bit, then 02 for 2 * 128.
         m.set_player_id(300);
         // The map entry set next travels as a nested message at 7, with the key as its field 1
         // and the value as its field 2: 3a 06 0a 01 61 12 01 62. A second entry would make the
         // golden bytes uncertain, because protobuf does not fix the order of map entries.
         m.set_token("t");
         (*m.mutable_abtests())["a"] = "b";
         // Calling the mutable accessor is enough to mark the submessage present, so tag 42 and
         // length 00 are written. Without this call the field would be absent and both bytes would
         // go.
         m.mutable_config();
         m.set_server_status(P::SLogin::PREPARE_MAINTAINING);
         // The two letters sit behind two headers: 52 04 for the region at 10 and its length, then
         // 0a 02 for the country code inside it.
         m.mutable_region()->set_country_code("DE");
         // 60000 splits into 96 + 84 * 128 + 3 * 16384, which gives e0 d4 03 after tag 70 for
         // field 14.
         m.set_expire(60000);
         m.set_group_id("g");
         m.set_apple_account_id("x");
       }),
       "08 ac 02 12 01 74 3a 06 0a 01 61 12 01 62 42 00 48 01 52 04 0a 02 44 45"
       " 70 e0 d4 03 82 01 01 67 8a 01 01 78",
       "player_id: 300\ntoken: \"t\"\nabtests {\n  key: \"a\"\n  value: \"b\"\n}\nconfig {\n}\n"
       "server_status: PREPARE_MAINTAINING\nregion {\n  country_code: \"DE\"\n}\n"
       "expire: 60000\ngroup_id: \"g\"\napple_account_id: \"x\"\n"},
      {"SLogin without region parses with region absent",
       With<P::SLogin>([](auto& m) { m.set_player_id(1); }), "08 01", "player_id: 1\n"},
      {"SBindApple keeps the account id at 17",
       With<P::SBindApple>([](auto& m) { m.set_apple_account_id("A1"); }), "8a 01 02 41 31",
       "apple_account_id: \"A1\"\n"},
      {"SBindFacebook", With<P::SBindFacebook>([](auto& m) {
         m.set_facebook_id("1");
         // The tag 1a places the email at 3, so it does not directly follow the id at 1.
         m.set_facebook_email("e");
       }),
       "0a 01 31 1a 01 65", "facebook_id: \"1\"\nfacebook_email: \"e\"\n"},
      {"CBindEmail", With<P::CBindEmail>([](auto& m) {
         m.set_email("e");
         m.set_password("p");
       }),
       "0a 01 65 12 01 70", "email: \"e\"\npassword: \"p\"\n"},
      {"CBindApple", With<P::CBindApple>([](auto& m) { m.set_apple_authorization_code("c"); }), "12 01 63",
       "apple_authorization_code: \"c\"\n"},
      {"CUnbindApple", With<P::CUnbindApple>([](auto& m) { m.set_device_id("d"); }), "0a 01 64",
       "device_id: \"d\"\n"},
      {"SUnbindFacebook", Empty<P::SUnbindFacebook>(), "", ""},
      {"SBindEmail", Empty<P::SBindEmail>(), "", ""},
      {"SUnbindEmail", Empty<P::SUnbindEmail>(), "", ""},
      {"SUnbindApple", Empty<P::SUnbindApple>(), "", ""},
      {"CListInvited", Empty<P::CListInvited>(), "", ""},
      {"SInviteFinished", Empty<P::SInviteFinished>(), "", ""},
      {"SBindFirebase", Empty<P::SBindFirebase>(), "", ""},
      {"three invited players; finished 0 is omitted", With<P::SListInvited>([](auto& m) {
         // Each added element gets its own 0a tag and length, since messages in a repeated field
         // are not packed, and the wire order is the order of the calls.
         m.add_invited()->set_player_id(1);
         auto* second = m.add_invited();
         second->set_player_id(2);
         second->set_facebook_id("f");
         // Here finished gives 18 01. The first two elements leave it at 0 and spend no bytes on
         // it, so their lengths are 02 and 05.
         m.add_invited()->set_finished(1);
       }),
       "0a 02 08 01 0a 05 08 02 12 01 66 0a 02 18 01",
       "invited {\n  player_id: 1\n}\ninvited {\n  player_id: 2\n  facebook_id: \"f\"\n}\n"
       "invited {\n  finished: 1\n}\n"},
      {"CBindFirebase", With<P::CBindFirebase>([](auto& m) { m.set_firebase_instance_id("t"); }), "0a 01 74",
       "firebase_instance_id: \"t\"\n"},
      {"PlayerProperties: text player id, plain-number type, last field 43",
       With<P::PlayerProperties>([](auto& m) {
         m.set_player_id("7");
         m.set_player_type(2);
         m.set_platform("android");
         // Tag d8 02 is 88 + 2 * 128 = 344, which is 43 * 8 with wire type 0.
         m.set_max_level_id(5);
       }),
       "0a 01 37 10 02 2a 07 61 6e 64 72 6f 69 64 d8 02 05",
       "player_id: \"7\"\nplayer_type: 2\nplatform: \"android\"\nmax_level_id: 5\n"},
      {"SGetPlayerProperties with a present empty record at 2",
       With<P::SGetPlayerProperties>([](auto& m) { m.mutable_player_properties(); }), "12 00",
       "player_properties {\n}\n"},
      {"CGetPlayerProperties", Empty<P::CGetPlayerProperties>(), "", ""},
      {"CGetTestGroups", With<P::CGetTestGroups>([](auto& m) { m.set_group_id("g"); }), "0a 01 67",
       "group_id: \"g\"\n"},
      {"SGetTestGroups with two ids", With<P::SGetTestGroups>([](auto& m) {
         m.add_group_ids("a");
         m.add_group_ids("b");
       }),
       "0a 01 61 0a 01 62", "group_ids: \"a\"\ngroup_ids: \"b\"\n"},
      {"CCheckDeleteAccount", Empty<P::CCheckDeleteAccount>(), "", ""},
      {"SCheckDeleteAccount", With<P::SCheckDeleteAccount>([](auto& m) { m.set_result(true); }), "08 01",
       "result: true\n"},
      {"CDeleteAccount with confirm false is empty",
       With<P::CDeleteAccount>([](auto& m) { m.set_confirm(false); }), "", ""},
      {"SDeleteAccount", Empty<P::SDeleteAccount>(), "", ""},
  });
}

// Both version inside Profile and old_version in the requests are field 2 and share the tag 10;
// only the length of the enclosing profile tells them apart. In 0a 02 10 01 10 02 the length 02
// takes the first pair into the profile, and the second pair belongs to the request.
TEST(CoreSchemasTest, ProfileMessagesMatchTheirGoldenEncodings) {
  ExpectGolden({
      {"CGetProfile with version 0 is empty", Empty<P::CGetProfile>(), "", ""},
      {"CGetProfile has no field 1", With<P::CGetProfile>([](auto& m) { m.set_old_version(5); }), "10 05",
       "old_version: 5\n"},
      {"default Profile is empty", Empty<P::Profile>(), "", ""},
      {"SGetProfile with a present empty profile", With<P::SGetProfile>([](auto& m) { m.mutable_profile(); }),
       "0a 00", "profile {\n}\n"},
      {"CCreateProfile", With<P::CCreateProfile>([](auto& m) { m.mutable_profile()->set_version(1); }),
       "0a 02 10 01", "profile {\n  version: 1\n}\n"},
      {"SCreateProfile", Empty<P::SCreateProfile>(), "", ""},
      {"CUpdateProfile", With<P::CUpdateProfile>([](auto& m) {
         m.mutable_profile()->set_version(1);
         m.set_old_version(2);
       }),
       "0a 02 10 01 10 02", "profile {\n  version: 1\n}\nold_version: 2\n"},
      {"SUpdateProfile with a present empty profile at 2",
       With<P::SUpdateProfile>([](auto& m) { m.mutable_profile(); }), "12 00", "profile {\n}\n"},
      {"SUpdateProfile with a forced profile", With<P::SUpdateProfile>([](auto& m) {
         // The update reply holds its profile at 2 (tag 12), where CUpdateProfile holds it at 1
         // (0a). The length 08 covers four bytes of json, two of version and two of force.
         P::Profile* profile = m.mutable_profile();
         profile->set_json("{}");
         profile->set_version(3);
         profile->set_force(true);
       }),
       "12 08 0a 02 7b 7d 10 03 18 01", "profile {\n  json: \"{}\"\n  version: 3\n  force: true\n}\n"},
      {"CListProfiles", With<P::CListProfiles>([](auto& m) {
         m.add_facebook_ids("a");
         m.add_facebook_ids("b");
         // Elements of one repeated field are written together in call order, and fields follow by
         // number, so adding the route first would give the same bytes.
         m.add_routes("r");
       }),
       "0a 01 61 0a 01 62 12 01 72", "facebook_ids: \"a\"\nfacebook_ids: \"b\"\nroutes: \"r\"\n"},
      {"SListProfiles", With<P::SListProfiles>([](auto& m) {
         // An added element counts even with nothing set: it is written as 0a 00 and read back as
         // a default profile, so the list keeps its length and positions.
         m.add_profiles();
         m.add_profiles()->set_version(1);
       }),
       "0a 00 0a 02 10 01", "profiles {\n}\nprofiles {\n  version: 1\n}\n"},
  });
}

// Two layers are covered: BiEvent, an envelope with a type label and a payload of raw bytes, and
// BiEventCommon, where a oneof member holds the event. Plain scalar fields vanish at their
// default, while submessages and oneof members keep their presence, and several rows turn on that
// difference.
TEST(CoreSchemasTest, AnalyticsMessagesMatchTheirGoldenEncodings) {
  ExpectGolden({
      {"an empty payload stays absent, its type label does not",
       With<P::BiEvent>([](auto& m) { m.set_payload_type("BiEventCommon"); }),
       "12 0d 42 69 45 76 65 6e 74 43 6f 6d 6d 6f 6e", "payload_type: \"BiEventCommon\"\n"},
      {"envelope with a common block above the gap and bytes payload", With<P::BiEvent>([](auto& m) {
         // The length 11 is hexadecimal for 17: two bytes for player_id, two for platform, four
         // for adjust_id and nine for the map entry.
         P::BiEvent::Common* common = m.mutable_common();
         common->set_player_id(1);
         common->set_platform(P::PLATFORM_GOOGLE);
         // Field 32 gives 32 * 8 + 2 = 258, written 82 02. The map at 61 gives 490, written ea 03.
         common->set_adjust_id("a");
         (*common->mutable_abtest_map())["k"] = "v";
         m.set_payload_type("X");
         // Text form prints non-printable bytes as octal escapes, hence \001\002 in the expected
         // text for 01 02.
         m.set_payload(std::string("\x01\x02", 2));
       }),
       "0a 11 08 01 40 03 82 02 01 61 ea 03 06 0a 01 6b 12 01 76 12 01 58 1a 02 01 02",
       "common {\n  player_id: 1\n  platform: PLATFORM_GOOGLE\n  adjust_id: \"a\"\n"
       "  abtest_map {\n    key: \"k\"\n    value: \"v\"\n  }\n}\n"
       "payload_type: \"X\"\npayload: \"\\001\\002\"\n"},
      {"common block maps, a negative int32 in ten bytes, sequence", With<P::BiEvent::Common>([](auto& m) {
         m.set_player_type(P::PLAYER_TYPE_EMAIL);
         (*m.mutable_common_extras())["e"] = "1";
         (*m.mutable_user_groups())["m"] = "3";
         // A negative int32 is sign-extended to 64 bits before it is written, so -1 takes nine ff
         // bytes and a final 01 after the tag d0 03.
         m.set_campaign_type_code(-1);
         m.set_sequence(2);
       }),
       "10 02 c2 03 06 0a 01 65 12 01 31 ca 03 06 0a 01 6d 12 01 33"
       " d0 03 ff ff ff ff ff ff ff ff ff 01 e0 03 02",
       "player_type: PLAYER_TYPE_EMAIL\ncommon_extras {\n  key: \"e\"\n  value: \"1\"\n}\n"
       "user_groups {\n  key: \"m\"\n  value: \"3\"\n}\ncampaign_type_code: -1\nsequence: 2\n"},
      {"CSendEvents batch with an empty event and the send time", With<P::CSendEvents>([](auto& m) {
         m.add_bi_events()->set_payload_type("a");
         // An event with nothing set still writes its 0a 00, so the batch keeps its count of two.
         m.add_bi_events();
         // The value does not fit in 32 bits. At seven bits a byte it takes six varint bytes, 80
         // d0 95 ff bc 31, after tag 10.
         m.set_sent_at(1700000000000);
       }),
       "0a 03 12 01 61 0a 00 10 80 d0 95 ff bc 31",
       "bi_events {\n  payload_type: \"a\"\n}\nbi_events {\n}\nsent_at: 1700000000000\n"},
      {"SSendEvents", Empty<P::SSendEvents>(), "", ""},
      {"a default oneof member is still written (session, 8)",
       With<P::BiEventCommon>([](auto& m) { m.mutable_session_event(); }), "42 00", "session_event {\n}\n"},
      {"error event (11) with a trailing empty stack line", With<P::BiEventCommon>([](auto& m) {
         P::BiEventCommon::ErrorEvent* error = m.mutable_error_event();
         error->set_errno("E");
         error->add_stacks("a");
         // Unlike a lone string field, an element of a repeated string is written even when empty.
         // Its 32 00 brings the length of the event to 3 + 3 + 2 = 8.
         error->add_stacks("");
       }),
       "5a 08 12 01 45 32 01 61 32 00",
       "error_event {\n  errno: \"E\"\n  stacks: \"a\"\n  stacks: \"\"\n}\n"},
      {"debug event (12)",
       With<P::BiEventCommon>([](auto& m) { (*m.mutable_debug_event()->mutable_infos())["k"] = "v"; }),
       "62 08 0a 06 0a 01 6b 12 01 76",
       "debug_event {\n  infos {\n    key: \"k\"\n    value: \"v\"\n  }\n}\n"},
      {"focus game event (13) with one extras entry", With<P::BiEventCommon>([](auto& m) {
         // The outer length 11 is 17: two bytes for the type and fifteen for the extras entry.
         // That entry has the length 0d, or 13, made of seven bytes of key and six of value.
         P::BiEventCommon::CommonGameEvent* event = m.mutable_common_game_event();
         // The byte 2c is 44, the enum number and not the position in the declaration; position 44
         // belongs to the value numbered 46, as the enum test below pins.
         event->set_common_game_event_type(P::BiEventCommon::COMMON_GAME_EVENT_TYPE_APPLICATION_FOCUS);
         (*event->mutable_extras())["focus"] = "True";
       }),
       "6a 11 08 2c 1a 0d 0a 05 66 6f 63 75 73 12 04 54 72 75 65",
       "common_game_event {\n  common_game_event_type: COMMON_GAME_EVENT_TYPE_APPLICATION_FOCUS\n"
       "  extras {\n    key: \"focus\"\n    value: \"True\"\n  }\n}\n"},
      {"ops event (14)", With<P::BiEventCommon>([](auto& m) {
         P::BiEventCommon::CommonOpsEvent* event = m.mutable_common_ops_event();
         event->set_event_id("1");
         event->set_event_type("SALE");
         // The action is an enum and takes one byte, 06, whereas event_type above is a plain
         // string and is written letter by letter. A misspelt event_type would compile and encode
         // without complaint.
         event->set_event_action(P::BiEventCommon::COMMON_OPS_EVENT_ACTION_PURCHASE);
         event->add_params("p");
       }),
       "72 0e 0a 01 31 12 04 53 41 4c 45 18 06 22 01 70",
       "common_ops_event {\n  event_id: \"1\"\n  event_type: \"SALE\"\n"
       "  event_action: COMMON_OPS_EVENT_ACTION_PURCHASE\n  params: \"p\"\n}\n"},
      {"ad event (15) with a veto reason", With<P::BiEventCommon>([](auto& m) {
         P::BiEventCommon::CommonMonetizationAdEvent* event = m.mutable_common_monetization_ad_event();
         // The wire carries 3 although this value stands at index 2 in the declaration, so a
         // reader must go by number and not by order.
         event->set_monetization_event_type(
             P::BiEventCommon::COMMON_MONETIZATION_EVENT_REWARD_VIDEO_SHOULD_NOT_DISPLAY);
         event->set_reason(P::BiEventCommon::COMMON_MONETIZATION_EVENT_REASON_AD_NOFILL);
         event->set_placement("p");
       }),
       "7a 07 08 03 10 07 1a 01 70",
       "common_monetization_ad_event {\n"
       "  monetization_event_type: COMMON_MONETIZATION_EVENT_REWARD_VIDEO_SHOULD_NOT_DISPLAY\n"
       "  reason: COMMON_MONETIZATION_EVENT_REASON_AD_NOFILL\n  placement: \"p\"\n}\n"},
      {"purchase event (16) takes a two-byte tag", With<P::BiEventCommon>([](auto& m) {
         P::BiEventCommon::CommonMonetizationIAPEvent* event = m.mutable_common_monetization_i_a_p_event();
         // Member 16 crosses the one-byte limit: 16 * 8 + 2 = 130 becomes 82 01, where the ad
         // event at 15 still fits in 7a.
         event->set_monetization_event_type(P::BiEventCommon::COMMON_MONETIZATION_EVENT_IAP_PURCHASE_SUCCESS);
         // The spelling transction_id belongs to the schema, and so to the accessor and the text
         // form. The bytes hold only its number, 5, in the tag 2a.
         event->set_transction_id("t");
       }),
       "82 01 05 08 02 2a 01 74",
       "common_monetization_i_a_p_event {\n"
       "  monetization_event_type: COMMON_MONETIZATION_EVENT_IAP_PURCHASE_SUCCESS\n"
       "  transction_id: \"t\"\n}\n"},
  });
  // These bytes go in as input because BiEvent has no setter for field 99. Tag 98 06 is 24 + 6 *
  // 128 = 792, or 99 * 8 with wire type 0, and the text form can show the field only by its
  // number. Keeping such fields lets a program with an older schema pass on an envelope without
  // losing what a newer one added.
  ExpectRead({
      {"unknown fields of an envelope survive parse and write", Empty<P::BiEvent>(), "12 01 61 98 06 07",
       "12 01 61 98 06 07", "payload_type: \"a\"\n99: 7\n"},
  });
}

// The heartbeat's timestamp differs from sent_at in the analytics rows only in its first varint
// byte: 1700000000000 starts with 80 and 1700000000123 with fb, which is 123 (7b) plus the
// continuation bit.
TEST(CoreSchemasTest, HeartbeatConfigAndAnnouncementsMatchTheirGoldenEncodings) {
  ExpectGolden({
      {"CHeartBeat", Empty<P::CHeartBeat>(), "", ""},
      {"SHeartBeat", With<P::SHeartBeat>([](auto& m) { m.set_timestamp(1700000000123); }),
       "08 fb d0 95 ff bc 31", "timestamp: 1700000000123\n"},
      {"CGetConfig", With<P::CGetConfig>([](auto& m) { m.set_route("minSupportAppVer"); }),
       "0a 10 6d 69 6e 53 75 70 70 6f 72 74 41 70 70 56 65 72", "route: \"minSupportAppVer\"\n"},
      {"SGetConfig's only field is 8, present even when empty",
       With<P::SGetConfig>([](auto& m) { m.mutable_config(); }), "42 00", "config {\n}\n"},
      {"SGetConfig with json", With<P::SGetConfig>([](auto& m) { m.mutable_config()->set_json("{}"); }),
       "42 04 0a 02 7b 7d", "config {\n  json: \"{}\"\n}\n"},
      {"announcement with both maps empty writes no entries", With<P::Announcement>([](auto& m) {
         // A map has no presence of its own, so an empty one equals an unset one and costs no
         // bytes. What remains is 20 1e for 30 at field 4 and 40 03 for the message type at 8.
         m.set_cd_seconds(30);
         m.set_msg_type(P::Announcement::NEW_FEATURE);
       }),
       "20 1e 40 03", "cd_seconds: 30\nmsg_type: NEW_FEATURE\n"},
      {"announcement maps at 10 and 13 around manual_end", With<P::Announcement>([](auto& m) {
         (*m.mutable_locale_msg_infos())["en"] = "hi";
         // Bytes follow field numbers whatever the order of the setters, so this flag at 11 (58
         // 01) lands between the entries of the maps at 10 (52) and 13 (6a).
         m.set_manual_end(true);
         (*m.mutable_locale_msg_titles())["de"] = "t";
         m.set_link("l");
       }),
       "52 08 0a 02 65 6e 12 02 68 69 58 01 6a 07 0a 02 64 65 12 01 74 72 01 6c",
       "locale_msg_infos {\n  key: \"en\"\n  value: \"hi\"\n}\nmanual_end: true\n"
       "locale_msg_titles {\n  key: \"de\"\n  value: \"t\"\n}\nlink: \"l\"\n"},
      {"CListAnnouncements", Empty<P::CListAnnouncements>(), "", ""},
      {"SListAnnouncements", With<P::SListAnnouncements>([](auto& m) {
         m.add_announcement()->set_announcement_id("1");
         m.add_announcement();
       }),
       "0a 03 0a 01 31 0a 00", "announcement {\n  announcement_id: \"1\"\n}\nannouncement {\n}\n"},
  });
}

TEST(CoreSchemasTest, WebsocketAndAdMediationMatchTheirGoldenEncodings) {
  ExpectGolden({
      {"default WebsocketMessage is empty", Empty<P::WebsocketMessage>(), "", ""},
      {"WebsocketMessage", With<P::WebsocketMessage>([](auto& m) {
         m.set_uri("/u");
         m.set_method("GET");
         // The type is only a string beside the payload, and the message does not tie the two
         // together. The bytes 00 ff are no valid CLogin encoding, yet the row holds because a
         // bytes field is carried without being parsed.
         m.set_message_type("CLogin");
         // The explicit length is needed: built from the literal alone, the string would end at
         // the leading NUL and the payload would be empty and absent from the wire. The ff is not
         // valid UTF-8, which a proto3 string field would reject on parsing but a bytes field
         // accepts.
         m.set_message_payload(std::string("\x00\xff", 2));
         m.set_uuid("1");
         // 16 fits in one varint byte, 10 in hexadecimal, behind tag 30 for field 6.
         m.set_errno(16);
         m.set_errmsg("e");
       }),
       "0a 02 2f 75 12 03 47 45 54 1a 06 43 4c 6f 67 69 6e 22 02 00 ff 2a 01 31 30 10 3a 01 65",
       "uri: \"/u\"\nmethod: \"GET\"\nmessage_type: \"CLogin\"\nmessage_payload: \"\\000\\377\"\n"
       "uuid: \"1\"\nerrno: 16\nerrmsg: \"e\"\n"},
      {"CGetAdMediationConfigs", Empty<P::CGetAdMediationConfigs>(), "", ""},
      {"a reply without json", Empty<P::SGetAdMediationConfigs>(), "", ""},
      {"SGetAdMediationConfigs", With<P::SGetAdMediationConfigs>([](auto& m) { m.set_json("[]"); }),
       "0a 02 5b 5d", "json: \"[]\"\n"},
  });
}

// What the descriptors must hold beyond the wire bytes: file names, the package, imports,
// and every type in declaration order.
TEST(CoreSchemasTest, CoreFilesDeclareTheirTypesInOrder) {
  // Expected contents of one schema file. The raw pointer refers to a descriptor of the generated
  // code, which outlives the test, so a row owns nothing. The lists are compared as whole vectors
  // and must be in declaration order.
  struct FileLayout {
    const google::protobuf::FileDescriptor* file;
    std::string name;
    std::vector<std::string> imports;
    std::vector<std::string> messages;
    std::vector<std::string> enums;
  };
  // Each file is reached through one type declared in it; if that type moved to another file, the
  // name check would fail. Only top-level types belong here, as nested ones have their own table
  // below. The error code file declares no message, so its row starts from the enum's descriptor.
  const std::vector<FileLayout> layouts = {
      {P::ErrorCode_descriptor()->file(), "error_code.proto", {}, {}, {"ErrorCode"}},
      {P::ClientConfig::descriptor()->file(),
       "common.proto",
       {},
       {"ClientConfig"},
       {"Platform", "PlayerType"}},
      {P::CLogin::descriptor()->file(),
       "account.proto",
       {"common.proto"},
       {"CLogin",
        "SLogin",
        "CBindFacebook",
        "SBindFacebook",
        "CUnbindFacebook",
        "SUnbindFacebook",
        "CBindEmail",
        "SBindEmail",
        "CUnbindEmail",
        "SUnbindEmail",
        "CBindApple",
        "SBindApple",
        "CUnbindApple",
        "SUnbindApple",
        "CInviteFinished",
        "SInviteFinished",
        "CListInvited",
        "SListInvited",
        "CBindFirebase",
        "SBindFirebase",
        "PlayerProperties",
        "CGetPlayerProperties",
        "SGetPlayerProperties",
        "CGetTestGroups",
        "SGetTestGroups",
        "CCheckDeleteAccount",
        "SCheckDeleteAccount",
        "CDeleteAccount",
        "SDeleteAccount"},
       {}},
      {P::Profile::descriptor()->file(),
       "profile.proto",
       {},
       {"Profile", "CGetProfile", "SGetProfile", "CCreateProfile", "SCreateProfile", "CUpdateProfile",
        "SUpdateProfile", "CListProfiles", "SListProfiles"},
       {}},
      {P::BiEvent::descriptor()->file(),
       "bi.proto",
       {"common.proto"},
       {"BiEvent", "CSendEvents", "SSendEvents", "BiEventCommon"},
       {}},
      {P::CHeartBeat::descriptor()->file(),
       "others.proto",
       {"common.proto"},
       {"CHeartBeat", "SHeartBeat", "CGetConfig", "SGetConfig", "Announcement", "CListAnnouncements",
        "SListAnnouncements"},
       {}},
      {P::WebsocketMessage::descriptor()->file(), "websocket.proto", {}, {"WebsocketMessage"}, {}},
      {P::CGetAdMediationConfigs::descriptor()->file(),
       "ad_mediation.proto",
       {},
       {"CGetAdMediationConfigs", "SGetAdMediationConfigs"},
       {}},
  };
  for (const FileLayout& layout : layouts) {
    // The checks below are non-fatal, so the loop goes on to the next file after a mismatch, and
    // this trace tells which file a failure belongs to.
    SCOPED_TRACE(layout.name);
    const google::protobuf::FileDescriptor& file = *layout.file;
    EXPECT_EQ(file.name(), layout.name);
    EXPECT_EQ(file.package(), "BrindleCore.Network.API.Protocol");
    // The golden rows rest on proto3 rules. Under proto2 a scalar explicitly set to its default,
    // such as confirm false, would be written.
    EXPECT_EQ(file.syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO3);
    // This option affects neither the C++ code nor the bytes, so the golden rows could not notice
    // a change to it.
    EXPECT_EQ(file.options().csharp_namespace(), "BrindleCore.Network.API.Protocol");
    std::vector<std::string> imports, messages, enums;
    // Only direct imports are counted, so a file reached through common.proto alone would not
    // appear in the list.
    for (int i = 0; i < file.dependency_count(); ++i) imports.push_back(file.dependency(i)->name());
    for (int i = 0; i < file.message_type_count(); ++i) messages.push_back(file.message_type(i)->name());
    for (int i = 0; i < file.enum_type_count(); ++i) enums.push_back(file.enum_type(i)->name());
    EXPECT_EQ(imports, layout.imports);
    // One comparison catches missing, extra and reordered types. A message added to a schema must
    // be added to its row at the same position.
    EXPECT_EQ(messages, layout.messages);
    EXPECT_EQ(enums, layout.enums);
  }

  // Nested types do not show up in a file's top-level lists, so they are checked per parent
  // message.
  struct NestedLayout {
    const google::protobuf::Descriptor* parent;
    std::vector<std::string> messages;  // without the entry types of map fields
    std::vector<std::string> enums;
  };
  // Only the parents listed here are looked at, so a message that gains nested types needs a row
  // of its own.
  const std::vector<NestedLayout> nested = {
      {P::SLogin::descriptor(), {"Region"}, {"ServerStatus"}},
      {P::SListInvited::descriptor(), {"Invited"}, {}},
      {P::BiEvent::descriptor(), {"Common"}, {}},
      {P::Announcement::descriptor(), {}, {"MsgType"}},
      {P::BiEventCommon::descriptor(),
       {"SessionEvent", "ErrorEvent", "DebugEvent", "CommonGameEvent", "CommonOpsEvent",
        "CommonMonetizationAdEvent", "CommonMonetizationIAPEvent"},
       {"CommonGameEventType", "CommonOpsEventAction", "CommonOpsEventType", "CommonMonetizationAdEventType",
        "CommonMonetizationAdEventFailedReason", "CommonMonetizationAdEventPlacement",
        "CommonMonetizationIAPEventType", "CommonMonetizationIAPEventFailedReason"}},
  };
  for (const NestedLayout& layout : nested) {
    SCOPED_TRACE(layout.parent->full_name());
    std::vector<std::string> messages, enums;
    for (int i = 0; i < layout.parent->nested_type_count(); ++i) {
      const google::protobuf::Descriptor* type = layout.parent->nested_type(i);
      // For each map field protoc adds a nested message holding a key and a value, such as
      // AbtestsEntry for SLogin's abtests. Without this filter it would appear beside Region and
      // the comparison would fail.
      if (!type->options().map_entry()) messages.push_back(type->name());
    }
    for (int i = 0; i < layout.parent->enum_type_count(); ++i) {
      enums.push_back(layout.parent->enum_type(i)->name());
    }
    EXPECT_EQ(messages, layout.messages);
    EXPECT_EQ(enums, layout.enums);
  }
}

// Enum numbers travel; names give the text forms. The rows pin the counts, the gaps and
// the values declared out of numeric order.
TEST(CoreSchemasTest, EnumsKeepTheirCountsGapsAndSchemaOrder) {
  // One pinned value: index is its position in the declaration and number is what travels. The two
  // drift apart after a gap, for example index 9 with number 16 in ErrorCode.
  struct Spot {
    int index;
    std::string name;
    int number;
  };
  // The count catches a value added or removed, the spots fix chosen positions, and unnamed lists
  // numbers that must have no value. A schema change that adds a value must update the count and
  // may shift the index of every spot after it.
  struct EnumShape {
    const google::protobuf::EnumDescriptor* type;
    int valueCount;
    std::vector<Spot> spots;
    std::vector<int> unnamed;
  };
  using E = P::BiEventCommon;
  // The placement row shows how the parts fit: indices 50 to 60 run from number 64 to 74, and
  // indices 61 to 104 from 128 to 171. The unnamed numbers 50, 63, 75 and 127 border the gaps
  // between the runs, and the last index, 104, agrees with the count of 105.
  const std::vector<EnumShape> shapes = {
      {P::ErrorCode_descriptor(),
       114,
       {{0, "SUCCESS", 0},
        {8, "DATABASE_DUPLICATE_KEY_ERROR", 8},
        {9, "TOKEN_EXPIRE_ERROR", 16},
        {30, "HEARTHBAY_ITEM_WRONG_ERROR", 131},
        {73, "GUILD_JOIN_PRIVATE_GUILD_ERROR", 220},
        {104, "TEAM_CONFIG_NOT_FOUNT_ERROR", 314},
        {113, "COMMON_ERROR_CODE_MAX", 999}},
       {9, 15, 215, 998}},
      {P::Platform_descriptor(), 6, {{4, "PLATFORM_WP8", 4}, {5, "PLATFORM_ENGINE_EDITOR", 5}}, {6}},
      {P::PlayerType_descriptor(), 3, {{2, "PLAYER_TYPE_EMAIL", 2}}, {3}},
      {P::SLogin::ServerStatus_descriptor(), 3, {{1, "PREPARE_MAINTAINING", 1}}, {}},
      {P::Announcement::MsgType_descriptor(), 4, {{3, "NEW_FEATURE", 3}}, {}},
      {E::CommonGameEventType_descriptor(),
       49,
       {{19, "COMMON_GAME_EVENT_TYPE_ADJUST_ID_UPDATED", 19},
        {20, "COMMON_GAME_EVENT_TYPE_NATIVE_VERSION_CHANGED", 22},
        {44, "COMMON_GAME_EVENT_LAUNCH_APP", 46},
        {48, "COMMON_GAME_EVENT_TYPE_HTTP_REQUEST_LAG", 50}},
       {20, 21}},
      {E::CommonOpsEventAction_descriptor(), 7, {{6, "COMMON_OPS_EVENT_ACTION_PURCHASE", 6}}, {}},
      {E::CommonOpsEventType_descriptor(),
       49,
       {{24, "COMMON_OPS_EVENT_TYPE_HALLOWEEN2020", 24}, {48, "COMMON_OPS_EVENT_TYPE_GASHAPON", 48}},
       {49}},
      {E::CommonMonetizationAdEventType_descriptor(),
       22,
       {{2, "COMMON_MONETIZATION_EVENT_REWARD_VIDEO_SHOULD_NOT_DISPLAY", 3},
        {3, "COMMON_MONETIZATION_EVENT_REWARD_VIDEO_DISPLAY", 2},
        {5, "COMMON_MONETIZATION_EVENT_INTERSTITIAL_AD_SHOULD_DISPLAY", 14},
        {21, "COMMON_MONETIZATION_EVENT_REWARD_VIDEO_USER_CANCELED", 21}},
       {22}},
      {E::CommonMonetizationAdEventFailedReason_descriptor(),
       13,
       {{12, "COMMON_MONETIZATION_EVENT_REASON_AD_CUSTOM", 12}},
       {}},
      {E::CommonMonetizationAdEventPlacement_descriptor(),
       105,
       {{0, "COMMON_MONETIZATION_EVENT_PLACEMENT_NONE", 0},
        {50, "MONETIZATION_AD_EVENT_PLACEMENT_I_BACKGROUND_BACK", 64},
        {60, "MONETIZATION_AD_EVENT_PLACEMENT_I_ROOM_FURNITURN_SELECTION_OK", 74},
        {61, "MONETIZATION_AD_EVENT_PLACEMENT_O_SHOP", 128},
        {104, "MONETIZATION_AD_EVENT_PLACEMENT_R_ASK_FOR_BOOST_CUBE", 171}},
       {50, 63, 75, 127}},
      {E::CommonMonetizationIAPEventType_descriptor(),
       5,
       {{4, "COMMON_MONETIZATION_EVENT_IAP_PURCHASE_DISPLAY", 4}},
       {}},
      {E::CommonMonetizationIAPEventFailedReason_descriptor(),
       2,
       {{1, "COMMON_MONETIZATION_EVENT_REASON_IAP_CANCEL", 1}},
       {}},
  };
  for (const EnumShape& shape : shapes) {
    SCOPED_TRACE(shape.type->full_name());
    EXPECT_EQ(shape.type->value_count(), shape.valueCount);
    for (const Spot& spot : shape.spots) {
      SCOPED_TRACE(spot.name);
      // This check is fatal because value() requires an index within range. A failure ends the
      // whole test, so the enums after it are not checked in that run.
      ASSERT_LT(spot.index, shape.type->value_count());
      EXPECT_EQ(shape.type->value(spot.index)->name(), spot.name);
      // The number is checked apart from the position because they can cross: in the ad event
      // types index 2 has number 3 and index 3 has number 2.
      EXPECT_EQ(shape.type->value(spot.index)->number(), spot.number);
    }
    for (int number : shape.unnamed) {
      // The lookup gives null for a number without a value. A value put into a gap fails here even
      // if another was removed and the count still fits.
      EXPECT_EQ(shape.type->FindValueByNumber(number), nullptr) << number;
    }
  }
}

// protoc's getter errno() would expand the <cerrno> macro; the build renames it errno_().
TEST(CoreSchemasTest, FieldsNamedErrnoAreReadThroughTheUnderscoreGetter) {
  // The setters and the field constant keep the plain name, because the macro replaces only a
  // token that is exactly errno, not one that merely contains it, such as set_errno or
  // kErrnoFieldNumber.
  P::BiEventCommon::ErrorEvent error;
  error.set_errno("E");
  P::WebsocketMessage socket;
  socket.set_errno(16);
  EXPECT_EQ(error.errno_(), "E");
  EXPECT_EQ(socket.errno_(), 16u);
  // Agrees with the tag 30 in the websocket row, since 6 * 8 + 0 = 48, which is 30 in hexadecimal.
  EXPECT_EQ(P::WebsocketMessage::kErrnoFieldNumber, 6);
}

}  // namespace
