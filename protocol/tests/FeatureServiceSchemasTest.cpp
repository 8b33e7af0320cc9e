// Golden wire encodings of the schemas that the game logic's server features use (gifts and
// coupons, mail, shop sales, activities and bundle activities, customer support and file
// upload) and of the root envelope that numbers their request and response pairs. Each golden
// encoding is checked against the generated code and against protoc's own decoder
// (GoldenWire.h).
#include "GoldenWire.h"

#include "activity.pb.h"
#include "bundle_activity.pb.h"
#include "common.pb.h"
#include "coupon.pb.h"
#include "gift.pb.h"
#include "helpers.pb.h"
#include "mail.pb.h"
#include "root.pb.h"
#include "shop.pb.h"
#include "user_complain.pb.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

namespace P = BrindleCore::Network::API::Protocol;
using protocoltest::Empty;
using protocoltest::ExpectGolden;
using protocoltest::ExpectRead;
using protocoltest::With;

// `version` is marked deprecated in the schema but still travels when set; its generated
// accessors carry the compiler's deprecation attribute.
void SetDeprecatedVersion(P::CGetResActivities& request, uint64_t version) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  request.set_version(version);
#pragma GCC diagnostic pop
}

// A proto3 scalar or enum at its default leaves no bytes, while a submessage is written as soon as
// it is present, even with nothing in it. The gift rows pin both sides of that rule.
TEST(FeatureServiceSchemasTest, GiftAndCouponMessagesMatchTheirGoldenEncodings) {
  // A row holds a description, a builder that fills the message, the expected bytes in hex and the
  // expected text format. To check the hex by hand, read a key as number * 8 + wire type, with
  // type 0 for varints and 2 for length-prefixed data: 0a is number 1 with type 2, and 30 is
  // number 6 with type 0.
  ExpectGolden({
      {"a gift id alone; SENT is the default and nothing is written for number 2", With<P::Gift>([](auto& m) {
         m.set_gift_id("g1");
         m.set_gift_status(P::SENT);
       }),
       "0a 02 67 31", "gift_id: \"g1\"\n"},
      {"status HELPED", With<P::Gift>([](auto& m) { m.set_gift_status(P::HELPED); }), "30 03",
       "gift_status: HELPED\n"},
      {"a gift with an empty gift_info written as 3a 00", With<P::Gift>([](auto& m) {
         // The setters cover numbers 1, 3, 4, 5, 6, 7 and 8, giving the keys 0a, 1a, 22, 28, 30,
         // 3a and 40. The step from 0a to 1a is where number 2 has no field. ASKED travels as 02.
         m.set_gift_id("g");
         m.set_sender_facebook_id("s");
         m.set_receiver_facebook_id("r");
         m.set_expire(5);
         m.set_gift_status(P::ASKED);
         // Calling the mutable accessor is enough to make the submessage present, even though its
         // result is dropped. Key 3a is 7 * 8 + 2 and the 00 after it is the length. Without this
         // call both bytes would be missing.
         m.mutable_gift_info();
         m.set_is_today(true);
       }),
       "0a 01 67 1a 01 73 22 01 72 28 05 30 02 3a 00 40 01",
       "gift_id: \"g\"\nsender_facebook_id: \"s\"\nreceiver_facebook_id: \"r\"\nexpire: 5\n"
       "gift_status: ASKED\ngift_info {\n}\nis_today: true\n"},
      {"CSendGifts with an empty gift_info", With<P::CSendGifts>([](auto& m) {
         // A repeated string gets one record per element, in the order added, each with its own
         // key and length: 0a 01 61 and then 0a 01 62.
         m.add_target_facebook_ids("a");
         m.add_target_facebook_ids("b");
         m.mutable_gift_info();
       }),
       "0a 01 61 0a 01 62 12 00", "target_facebook_ids: \"a\"\ntarget_facebook_ids: \"b\"\ngift_info {\n}\n"},
      {"CSendGifts without gift_info", With<P::CSendGifts>([](auto& m) { m.add_target_facebook_ids("a"); }),
       "0a 01 61", "target_facebook_ids: \"a\"\n"},
      {"CAskGifts has the fields of CSendGifts", With<P::CAskGifts>([](auto& m) {
         // These bytes equal those of the CSendGifts row, so a body alone does not tell sending
         // from asking. The envelope's member number does: 49 for c_send_gifts and 51 for
         // c_ask_gifts.
         m.add_target_facebook_ids("a");
         m.add_target_facebook_ids("b");
         m.mutable_gift_info();
       }),
       "0a 01 61 0a 01 62 12 00", "target_facebook_ids: \"a\"\ntarget_facebook_ids: \"b\"\ngift_info {\n}\n"},
      {"GiftInfo", Empty<P::GiftInfo>(), "", ""},
      {"CListGifts", Empty<P::CListGifts>(), "", ""},
      {"SSendGifts", Empty<P::SSendGifts>(), "", ""},
      {"SAskGifts", Empty<P::SAskGifts>(), "", ""},
      {"SListGifts in the order sent", With<P::SListGifts>([](auto& m) {
         // Each add call appends a new element and returns a pointer to it. The elements become
         // separate length-prefixed records: 0a 03 around the id's three bytes, then 0a 02 around
         // 40 01.
         m.add_gifts()->set_gift_id("a");
         m.add_gifts()->set_is_today(true);
       }),
       "0a 03 0a 01 61 0a 02 40 01", "gifts {\n  gift_id: \"a\"\n}\ngifts {\n  is_today: true\n}\n"},
      {"CClaimGifts", With<P::CClaimGifts>([](auto& m) { m.add_gift_ids("a"); }), "0a 01 61",
       "gift_ids: \"a\"\n"},
      {"SClaimGifts", With<P::SClaimGifts>([](auto& m) { m.add_gift_ids("a"); }), "0a 01 61",
       "gift_ids: \"a\"\n"},
      {"CReplyGifts", With<P::CReplyGifts>([](auto& m) { m.add_gift_ids("a"); }), "0a 01 61",
       "gift_ids: \"a\"\n"},
      {"SReplyGifts", With<P::SReplyGifts>([](auto& m) { m.add_gift_ids("a"); }), "0a 01 61",
       "gift_ids: \"a\"\n"},
      {"a coupon with one reward", With<P::Coupon>([](auto& m) {
         m.set_coupon_id("c");
         m.set_title("t");
         m.set_message("m");
         // The new reward belongs to the coupon, so the pointer must not be deleted. Its body is
         // five bytes for the type (0a 03 67 65 6d) and two for the value (10 05), which gives the
         // 07 after key 22.
         P::Coupon::Reward* reward = m.add_rewards();
         reward->set_reward_type("gem");
         reward->set_reward_value(5);
         m.set_expire(9);
       }),
       "0a 01 63 12 01 74 1a 01 6d 22 07 0a 03 67 65 6d 10 05 28 09",
       "coupon_id: \"c\"\ntitle: \"t\"\nmessage: \"m\"\n"
       "rewards {\n  reward_type: \"gem\"\n  reward_value: 5\n}\nexpire: 9\n"},
      {"a reward value at the uint32 maximum",
       With<P::Coupon::Reward>([](auto& m) { m.set_reward_value(4294967295u); }), "10 ff ff ff ff 0f",
       "reward_value: 4294967295\n"},
      {"CClaimCoupon", With<P::CClaimCoupon>([](auto& m) { m.set_coupon_id("c"); }), "0a 01 63",
       "coupon_id: \"c\"\n"},
      {"SClaimCoupon with a coupon",
       With<P::SClaimCoupon>([](auto& m) { m.mutable_coupon()->set_title("t"); }), "0a 03 12 01 74",
       "coupon {\n  title: \"t\"\n}\n"},
      {"SClaimCoupon without a coupon", Empty<P::SClaimCoupon>(), "", ""},
  });
  // These rows start from bytes: the message type to parse into, the input, the bytes expected
  // when it is written again, and the text. Known fields are written first in number order and
  // unknown ones after them, so 10 05 moves from the middle of the gift to its end. Text format
  // shows an unknown field by its number, since it has no name to print.
  ExpectRead({
      {"a field 2 in a gift is kept and written after field 8", Empty<P::Gift>(), "0a 01 67 10 05 40 01",
       "0a 01 67 40 01 10 05", "gift_id: \"g\"\nis_today: true\n2: 5\n"},
      {"a gift status outside the enum keeps its number", Empty<P::Gift>(), "30 07", "30 07",
       "gift_status: 7\n"},
  });
}

// Mail combines maps, nested messages, raw bytes and numbers above 15, so its rows cover the cases
// where lengths and keys are easiest to get wrong.
TEST(FeatureServiceSchemasTest, MailMessagesMatchTheirGoldenEncodings) {
  ExpectGolden({
      {"CListMail", Empty<P::CListMail>(), "", ""},
      {"a mail without a default text but with two locales, one field-8 record each",
       With<P::Mail>([](auto& m) {
         // On the wire a map is a repeated message with the key at 1 and the value at 2. For "de"
         // the key takes four bytes (0a 02 64 65) and the value five (12 03 0a 01 54), hence 42
         // 09. Protobuf leaves the order of map entries open unless serialization is
         // deterministic, so a byte comparison with two entries holds only when "de" is written
         // before "fr".
         m.set_mail_id("m");
         (*m.mutable_locale_mail_infos())["de"].set_title("T");
         (*m.mutable_locale_mail_infos())["fr"].set_title("U");
       }),
       "0a 01 6d 42 09 0a 02 64 65 12 03 0a 01 54 42 09 0a 02 66 72 12 03 0a 01 55",
       "mail_id: \"m\"\nlocale_mail_infos {\n  key: \"de\"\n  value {\n    title: \"T\"\n  }\n}\n"
       "locale_mail_infos {\n  key: \"fr\"\n  value {\n    title: \"U\"\n  }\n}\n"},
      {"every field of a mail; validTime 17 takes a two-byte key", With<P::Mail>([](auto& m) {
         // Numbers 1 to 15 fit a one-byte key. The last of them here is item_list with 7a (15 * 8
         // + 2). At 16 the key becomes 130, which needs two varint bytes, 82 01, and validTime at
         // 17 has key 136, written 88 01.
         m.set_mail_id("m");
         // 300 does not fit in seven bits. Its low seven bits are 2c, sent as ac with the
         // continuation bit set, and the remaining 300 / 128 = 2 follows as 02.
         m.set_player_id(300);
         m.set_mail_type(P::Mail::COUPON);
         m.set_mail_status(P::Mail::REWARDED);
         P::Mail::MailInfo* info = m.mutable_mail_info();
         info->set_title("t");
         info->set_message("b");
         info->set_rich_info("r");
         // The reward's length is the sum of its fields: 3 bytes for the type, 2 for the value, 2
         // for the id, 3 for the extra and 2 for the expiry make 12, written 0c after key 32.
         P::Mail::Reward* reward = m.add_rewards();
         reward->set_reward_type("c");
         reward->set_reward_value(10);
         reward->set_reward_id(3);
         reward->set_extra("e");
         reward->set_reward_expire(9);
         m.set_expire(7);
         m.set_img_url("i");
         m.set_is_pop(true);
         m.set_link("l");
         (*m.mutable_locale_links())["de"] = "x";
         m.set_mail_sub_type(2);
         m.set_button_key("k");
         m.set_item_list(std::string("\x01\x02", 2));
         // Both calls reach the same submessage: the first creates it and the second returns it
         // again. That leaves one record, 82 01 06, with the type and data inside. The data byte
         // ff is not valid UTF-8 and comes out in text format as the octal escape \377.
         m.mutable_extra_info()->set_type("t");
         m.mutable_extra_info()->set_data("\xff");
         // The C++ accessor is all lower case although the schema's name, as text format prints
         // it, is validTime. The value 1000 splits into 104, sent as e8, and 7, giving e8 07.
         m.set_validtime(1000);
       }),
       "0a 01 6d 10 ac 02 18 03 20 02 2a 09 0a 01 74 12 01 62 1a 01 72"
       " 32 0c 0a 01 63 10 0a 18 03 22 01 65 28 09 38 07 4a 01 69 50 01 5a 01 6c"
       " 62 07 0a 02 64 65 12 01 78 68 02 72 01 6b 7a 02 01 02 82 01 06 0a 01 74 12 01 ff"
       " 88 01 e8 07",
       "mail_id: \"m\"\nplayer_id: 300\nmail_type: COUPON\nmail_status: REWARDED\n"
       "mail_info {\n  title: \"t\"\n  message: \"b\"\n  rich_info: \"r\"\n}\n"
       "rewards {\n  reward_type: \"c\"\n  reward_value: 10\n  reward_id: 3\n  extra: \"e\"\n"
       "  reward_expire: 9\n}\nexpire: 7\nimg_url: \"i\"\nis_pop: true\nlink: \"l\"\n"
       "locale_links {\n  key: \"de\"\n  value: \"x\"\n}\nmail_sub_type: 2\nbutton_key: \"k\"\n"
       "item_list: \"\\001\\002\"\nextra_info {\n  type: \"t\"\n  data: \"\\377\"\n}\n"
       "validTime: 1000\n"},
      {"SListMail", With<P::SListMail>([](auto& m) {
         // The nested mail is three bytes long (0a 01 6d), so its record is 0a 03 followed by
         // those bytes. The server time belongs to the list message and comes after it as 10 05.
         m.add_mails()->set_mail_id("m");
         m.set_server_time(5);
       }),
       "0a 03 0a 01 6d 10 05", "mails {\n  mail_id: \"m\"\n}\nserver_time: 5\n"},
      {"CClaimMail", With<P::CClaimMail>([](auto& m) { m.set_mail_id("m"); }), "0a 01 6d",
       "mail_id: \"m\"\n"},
      {"SClaimMail with binary content", With<P::SClaimMail>([](auto& m) {
         m.set_mail_id("m");
         // The explicit length matters. Built from the literal alone, the string would end at its
         // first NUL and be empty, and an empty value writes nothing, so 12 01 00 would disappear.
         m.set_content(std::string("\0", 1));
       }),
       "0a 01 6d 12 01 00", "mail_id: \"m\"\ncontent: \"\\000\"\n"},
      {"CCheckClaimMail has the id at 1", With<P::CCheckClaimMail>([](auto& m) { m.set_mail_id("m"); }),
       "0a 01 6d", "mail_id: \"m\"\n"},
      {"SCheckClaimMail not claimed writes only the id, at 2", With<P::SCheckClaimMail>([](auto& m) {
         // Setting false is the same as not setting the field, so a reader cannot tell an explicit
         // "not claimed" from a missing value. The map entries of SCheckClaimMails differ: there
         // false still travels, as 10 00.
         m.set_is_claimed(false);
         m.set_mail_id("m");
       }),
       "12 01 6d", "mail_id: \"m\"\n"},
      {"SCheckClaimMail claimed", With<P::SCheckClaimMail>([](auto& m) {
         m.set_is_claimed(true);
         m.set_mail_id("m");
       }),
       "08 01 12 01 6d", "is_claimed: true\nmail_id: \"m\"\n"},
      {"CCheckClaimMails", With<P::CCheckClaimMails>([](auto& m) {
         m.add_mail_ids("a");
         m.add_mail_ids("b");
       }),
       "0a 01 61 0a 01 62", "mail_ids: \"a\"\nmail_ids: \"b\"\n"},
      {"SCheckClaimMails: a map entry writes its value even when false",
       With<P::SCheckClaimMails>([](auto& m) {
         (*m.mutable_check_result())["a"] = true;
         (*m.mutable_check_result())["b"] = false;
       }),
       "0a 05 0a 01 61 10 01 0a 05 0a 01 62 10 00",
       "check_result {\n  key: \"a\"\n  value: true\n}\n"
       "check_result {\n  key: \"b\"\n  value: false\n}\n"},
  });
}

// Several messages here look alike but number their fields differently. The rows pin those
// differences, and the read rows at the end show what happens when one type's bytes are parsed as
// its neighbour.
TEST(FeatureServiceSchemasTest, ShopActivityAndBundleMessagesMatchTheirGoldenEncodings) {
  ExpectGolden({
      {"CGetShopConfig for PLATFORM_IOS and version 0 is an empty body", With<P::CGetShopConfig>([](auto& m) {
         // PLATFORM_IOS is the enum's zero value, so both setters store defaults and no byte is
         // written. An empty body therefore reads back as iOS with version 0.
         m.set_platform(P::PLATFORM_IOS);
         m.set_version(0);
       }),
       "", ""},
      {"CGetShopConfig", With<P::CGetShopConfig>([](auto& m) {
         m.set_platform(P::PLATFORM_GOOGLE);
         m.set_version(2);
       }),
       "08 03 10 02", "platform: PLATFORM_GOOGLE\nversion: 2\n"},
      {"a sale with data1 -1 takes ten bytes",
       With<P::ShopSaleConfig>([](auto& m) { m.set_shop_sale_data1(-1); }),
       "20 ff ff ff ff ff ff ff ff ff 01", "shop_sale_data1: -1\n"},
      {"every field of a sale, negative data3 and display style", With<P::ShopSaleConfig>([](auto& m) {
         m.set_shop_item_id(1);
         m.set_shop_sale_ins_id("i");
         m.set_shop_sale_type("t");
         m.set_shop_sale_data2(2);
         // A negative value is sign-extended to 64 bits before it is written as a varint, and 64
         // bits in groups of seven take ten bytes. For -3 the lowest group is 7d, sent as fd,
         // followed by eight ff bytes and a final 01. A zigzag type would have sent the single
         // byte 05, so changing the field's type in the schema would break existing readers.
         m.set_shop_sale_data3(-3);
         m.set_start_time(4);
         m.set_end_time(5);
         m.set_manual_end(true);
         m.set_display_style(-1);
         m.set_open_type("o");
         m.set_open_param("p");
         m.set_config("c");
       }),
       "08 01 12 01 69 1a 01 74 28 02 30 fd ff ff ff ff ff ff ff ff 01 38 04 40 05 48 01"
       " 50 ff ff ff ff ff ff ff ff ff 01 5a 01 6f 62 01 70 6a 01 63",
       "shop_item_id: 1\nshop_sale_ins_id: \"i\"\nshop_sale_type: \"t\"\nshop_sale_data2: 2\n"
       "shop_sale_data3: -3\nstart_time: 4\nend_time: 5\nmanual_end: true\ndisplay_style: -1\n"
       "open_type: \"o\"\nopen_param: \"p\"\nconfig: \"c\"\n"},
      {"SGetShopConfig", With<P::SGetShopConfig>([](auto& m) {
         m.set_shop_base_configs("b");
         m.add_shop_sale_configs()->set_shop_item_id(1);
       }),
       "0a 01 62 12 02 08 01", "shop_base_configs: \"b\"\nshop_sale_configs {\n  shop_item_id: 1\n}\n"},
      {"CGetActivities", Empty<P::CGetActivities>(), "", ""},
      {"an activity carries its sub-type at 8", With<P::Activity>([](auto& m) {
         m.set_activity_id("a");
         m.set_activity_type("t");
         m.set_start_time(1);
         m.set_end_time(2);
         m.set_reward_end_time(3);
         m.set_config("c");
         m.set_manual_end(true);
         // Number 8 is the sub-type here, key 42, but in ResActivity the same number holds the
         // resource paths and the sub-type moves to 9, key 4a. Code that handles both types must
         // not swap them.
         m.set_activity_sub_type("s");
       }),
       "0a 01 61 12 01 74 18 01 20 02 28 03 32 01 63 38 01 42 01 73",
       "activity_id: \"a\"\nactivity_type: \"t\"\nstart_time: 1\nend_time: 2\n"
       "reward_end_time: 3\nconfig: \"c\"\nmanual_end: true\nactivity_sub_type: \"s\"\n"},
      {"a resource activity carries its paths at 8 and its sub-type at 9", With<P::ResActivity>([](auto& m) {
         // Numbers 2 to 7 stay unset, so the bytes jump from the id's record straight to key 42.
         // Each path then has a record of its own, in the order added.
         m.set_activity_id("a");
         m.add_resource_path("p");
         m.add_resource_path("q");
         m.set_activity_sub_type("s");
         m.set_activity_mode(P::CUSTOM_MODE);
         m.set_user_data("u");
         m.set_is_test(true);
       }),
       "0a 01 61 42 01 70 42 01 71 4a 01 73 50 01 5a 01 75 60 01",
       "activity_id: \"a\"\nresource_path: \"p\"\nresource_path: \"q\"\n"
       "activity_sub_type: \"s\"\nactivity_mode: CUSTOM_MODE\nuser_data: \"u\"\nis_test: true\n"},
      {"OPERATING_MODE writes no field 10", With<P::ResActivity>([](auto& m) {
         m.set_activity_id("a");
         // OPERATING_MODE is the zero value, so it cannot be told apart from a mode that was never
         // set. CUSTOM_MODE in the row above is 1 and is written as 50 01.
         m.set_activity_mode(P::OPERATING_MODE);
       }),
       "0a 01 61", "activity_id: \"a\"\n"},
      {"SGetActivities", With<P::SGetActivities>([](auto& m) { m.add_activities()->set_activity_id("a"); }),
       "0a 03 0a 01 61", "activities {\n  activity_id: \"a\"\n}\n"},
      {"CGetResActivities with the deprecated version still written", With<P::CGetResActivities>([](auto& m) {
         m.set_platform(P::PLATFORM_GOOGLE);
         // The deprecation mark affects only the generated accessors. The field is encoded like
         // any other varint, 10 05, between the platform and the activity types.
         SetDeprecatedVersion(m, 5);
         (*m.mutable_activity_types())["t"] = "1";
         m.set_advance_days(7);
       }),
       "08 03 10 05 1a 06 0a 01 74 12 01 31 20 07",
       "platform: PLATFORM_GOOGLE\nversion: 5\nactivity_types {\n  key: \"t\"\n  value: \"1\"\n}\n"
       "advance_days: 7\n"},
      {"CGetResActivities with version 0 writes no field 2", With<P::CGetResActivities>([](auto& m) {
         m.set_platform(P::PLATFORM_GOOGLE);
         SetDeprecatedVersion(m, 0);
       }),
       "08 03", "platform: PLATFORM_GOOGLE\n"},
      {"SGetResActivities",
       With<P::SGetResActivities>([](auto& m) { m.add_activities()->add_resource_path("p"); }),
       "0a 03 42 01 70", "activities {\n  resource_path: \"p\"\n}\n"},
      {"an activity time with a negative start takes ten bytes",
       With<P::ActivityTime>([](auto& m) { m.set_start_time(-1); }), "10 ff ff ff ff ff ff ff ff ff 01",
       "start_time: -1\n"},
      {"an activity time", With<P::ActivityTime>([](auto& m) {
         // The start time is left unset, so key 10 is absent and the bytes go from the type's
         // record directly to 18 02.
         m.set_activity_type("t");
         m.set_end_time(2);
         m.set_reward_end_time(3);
       }),
       "0a 01 74 18 02 20 03", "activity_type: \"t\"\nend_time: 2\nreward_end_time: 3\n"},
      {"CGetActivityTimes", With<P::CGetActivityTimes>([](auto& m) { m.add_activity_types("a"); }),
       "0a 01 61", "activity_types: \"a\"\n"},
      {"SGetActivityTimes",
       With<P::SGetActivityTimes>([](auto& m) { m.add_activities()->set_activity_type("a"); }),
       "0a 03 0a 01 61", "activities {\n  activity_type: \"a\"\n}\n"},
      {"a bundle activity carries its image at 8; nothing for number 5", With<P::BundleActivity>([](auto& m) {
         // The numbers match those of Activity except at 5, where Activity has its reward end time
         // and this message has no field. The keys therefore go from 20 to 32, skipping 28.
         m.set_bundle_id("b");
         m.set_bundle_type("t");
         m.set_start_time(1);
         m.set_end_time(2);
         m.set_config("c");
         m.set_manual_end(true);
         m.set_img_url("i");
       }),
       "0a 01 62 12 01 74 18 01 20 02 32 01 63 38 01 42 01 69",
       "bundle_id: \"b\"\nbundle_type: \"t\"\nstart_time: 1\nend_time: 2\nconfig: \"c\"\n"
       "manual_end: true\nimg_url: \"i\"\n"},
      {"a bundle activity with resources carries its image at 9", With<P::BundleResActivity>([](auto& m) {
         // With resource paths at number 8, the image moves to 9 and its key changes from 42 to
         // 4a. This mirrors the sub-type's move between Activity and ResActivity.
         m.add_resource_path("p");
         m.set_img_url("i");
       }),
       "42 01 70 4a 01 69", "resource_path: \"p\"\nimg_url: \"i\"\n"},
      {"CGetBundles", Empty<P::CGetBundles>(), "", ""},
      {"SGetBundles", With<P::SGetBundles>([](auto& m) { m.add_bundle_activities()->set_bundle_id("b"); }),
       "0a 03 0a 01 62", "bundle_activities {\n  bundle_id: \"b\"\n}\n"},
      {"CGetResBundles", With<P::CGetResBundles>([](auto& m) {
         m.set_platform(P::PLATFORM_GOOGLE);
         m.set_version(1);
       }),
       "08 03 10 01", "platform: PLATFORM_GOOGLE\nversion: 1\n"},
      {"CGetNewResBundles writes the same bytes as CGetResBundles", With<P::CGetNewResBundles>([](auto& m) {
         // Both requests use the same numbers and types, so their bodies are interchangeable byte
         // for byte. What the sender meant has to come from outside the body.
         m.set_platform(P::PLATFORM_GOOGLE);
         m.set_version(1);
       }),
       "08 03 10 01", "platform: PLATFORM_GOOGLE\nversion: 1\n"},
      {"SGetResBundles",
       With<P::SGetResBundles>([](auto& m) { m.add_bundle_activities()->set_img_url("i"); }),
       "0a 03 4a 01 69", "bundle_activities {\n  img_url: \"i\"\n}\n"},
      {"SGetNewResBundles",
       With<P::SGetNewResBundles>([](auto& m) { m.add_bundle_activities()->set_img_url("i"); }),
       "0a 03 4a 01 69", "bundle_activities {\n  img_url: \"i\"\n}\n"},
  });
  // The encoding carries numbers and wire types but no message or field names. Number 8 is
  // length-prefixed in both types of each pair, so parsing as the wrong type succeeds and a
  // sub-type of "s" quietly turns into a path of "s". In the rows with a field 5, the unknown 28
  // 05 arrives first and is written back after the id.
  ExpectRead({
      {"an activity's sub-type read as a resource activity is one more resource path",
       Empty<P::ResActivity>(), "42 01 73", "42 01 73", "resource_path: \"s\"\n"},
      {"a bundle activity's image read as a resource bundle is one more resource path",
       Empty<P::BundleResActivity>(), "42 01 69", "42 01 69", "resource_path: \"i\"\n"},
      {"a field 5 in a bundle activity is kept", Empty<P::BundleActivity>(), "28 05 0a 01 62",
       "0a 01 62 28 05", "bundle_id: \"b\"\n5: 5\n"},
      {"a field 5 in a resource bundle activity is kept", Empty<P::BundleResActivity>(), "28 05 0a 01 62",
       "0a 01 62 28 05", "bundle_id: \"b\"\n5: 5\n"},
      {"an activity time read back keeps its negative start", Empty<P::ActivityTime>(),
       "10 ff ff ff ff ff ff ff ff ff 01", "10 ff ff ff ff ff ff ff ff ff 01", "start_time: -1\n"},
  });
}

// Most of these rows turn on presence: a wrapped message counts as present even when empty, while
// strings and enums inside it vanish at their defaults.
TEST(FeatureServiceSchemasTest, SupportAndUploadMessagesMatchTheirGoldenEncodings) {
  ExpectGolden({
      {"a present message at its defaults is still written",
       With<P::CSendUserComplainMessage>([](auto& m) { m.mutable_message(); }), "0a 00", "message {\n}\n"},
      {"without a message the body is empty", Empty<P::CSendUserComplainMessage>(), "", ""},
      {"COMPLAIN and an empty device_memory write nothing", With<P::UserComplainMessage>([](auto& m) {
         m.set_message("m");
         // COMPLAIN is the enum's zero value and the empty string below is a string's default, so
         // only 12 01 6d is left. REPLY, with value 1, does leave a trace: 18 01.
         m.set_message_type(P::UserComplainMessage::COMPLAIN);
         m.set_device_memory("");
       }),
       "12 01 6d", "message: \"m\"\n"},
      {"REPLY is written as 18 01",
       With<P::UserComplainMessage>([](auto& m) { m.set_message_type(P::UserComplainMessage::REPLY); }),
       "18 01", "message_type: REPLY\n"},
      {"every field of a support message", With<P::UserComplainMessage>([](auto& m) {
         m.set_player_id(1);
         m.set_message("m");
         m.set_message_type(P::UserComplainMessage::REPLY);
         m.set_created_at(2);
         m.set_email("e");
         m.set_revenue_usd_cents(3);
         m.set_last_level(4);
         m.set_device_type("t");
         m.set_device_model("d");
         // The memory size is a string, so it travels as four ASCII digits, 52 04 34 30 39 36, and
         // not as a varint. A reader has to parse the number itself.
         m.set_device_memory("4096");
         m.set_network_type("w");
         m.set_res_version("r");
         m.set_native_version("n");
         m.set_platform(P::PLATFORM_GOOGLE);
       }),
       "08 01 12 01 6d 18 01 20 02 2a 01 65 30 03 38 04 42 01 74 4a 01 64 52 04 34 30 39 36"
       " 5a 01 77 62 01 72 6a 01 6e 70 03",
       "player_id: 1\nmessage: \"m\"\nmessage_type: REPLY\ncreated_at: 2\nemail: \"e\"\n"
       "revenue_usd_cents: 3\nlast_level: 4\ndevice_type: \"t\"\ndevice_model: \"d\"\n"
       "device_memory: \"4096\"\nnetwork_type: \"w\"\nres_version: \"r\"\n"
       "native_version: \"n\"\nplatform: PLATFORM_GOOGLE\n"},
      {"SSendUserComplainMessage", Empty<P::SSendUserComplainMessage>(), "", ""},
      {"CListUserComplainMessage", Empty<P::CListUserComplainMessage>(), "", ""},
      {"an empty conversation", Empty<P::SListUserComplainMessage>(), "", ""},
      {"a conversation of one message",
       With<P::SListUserComplainMessage>([](auto& m) { m.add_messages()->set_message("m"); }),
       "0a 03 12 01 6d", "messages {\n  message: \"m\"\n}\n"},
      {"CCheckUserComplainMessage", Empty<P::CCheckUserComplainMessage>(), "", ""},
      {"SCheckUserComplainMessage", With<P::SCheckUserComplainMessage>([](auto& m) { m.set_result(true); }),
       "08 01", "result: true\n"},
      {"CAutoSendUserComplainMessage", With<P::CAutoSendUserComplainMessage>([](auto& m) {
         m.set_id(3);
         m.set_locale("en");
       }),
       "08 03 12 02 65 6e", "id: 3\nlocale: \"en\"\n"},
      {"SAutoSendUserComplainMessage", With<P::SAutoSendUserComplainMessage>([](auto& m) { m.set_id(3); }),
       "08 03", "id: 3\n"},
      {"a file with empty data carries only its type", With<P::File>([](auto& m) { m.set_file_type("png"); }),
       "0a 03 70 6e 67", "file_type: \"png\"\n"},
      {"a file's data goes under number 3", With<P::File>([](auto& m) {
         m.set_file_type("t");
         // The hex escape ends before P, which is not a hex digit, so the literal is the two bytes
         // 89 50. Text format prints the first as octal \211. Key 1a is 3 * 8 + 2, as number 2 has
         // no field in this message.
         m.set_file_data("\x89P");
       }),
       "0a 01 74 1a 02 89 50", "file_type: \"t\"\nfile_data: \"\\211P\"\n"},
      {"CUploadFile", With<P::CUploadFile>([](auto& m) { m.mutable_file()->set_file_type("t"); }),
       "0a 03 0a 01 74", "file {\n  file_type: \"t\"\n}\n"},
      {"SUploadFile", With<P::SUploadFile>([](auto& m) { m.set_file_rul("u"); }), "0a 01 75",
       "file_rul: \"u\"\n"},
  });
  // The input puts the unknown 10 01 ahead of the type. It survives the round trip but moves
  // behind 0a 01 74, so reading and rewriting a message need not reproduce its original byte
  // order.
  ExpectRead({
      {"a field 2 in a file is kept", Empty<P::File>(), "10 01 0a 01 74", "0a 01 74 10 01",
       "file_type: \"t\"\n2: 1\n"},
  });
}

// The envelope's member number selects the payload type, so these numbers are the contract between
// client and server. Renumbering a member would make a peer built from the old schema read the
// body as another type or as an unknown field.
TEST(FeatureServiceSchemasTest, RootEnvelopeMatchesItsGoldenEncodings) {
  // The members set here are empty, so a row's bytes are just the member's key and a zero length.
  // For number 64 the key is 64 * 8 + 2 = 514, or 82 04 as a varint. A request and its reply share
  // a number, so c_list_gifts and s_list_gifts both encode as 82 03 00 and only the direction
  // tells them apart.
  ExpectGolden({
      {"a request without a member is empty", Empty<P::Request>(), "", ""},
      {"CHeartBeat, which has no fields, still selects 64",
       With<P::Request>([](auto& m) { m.mutable_c_heart_beat(); }), "82 04 00", "c_heart_beat {\n}\n"},
      {"one-byte keys up to 13", With<P::Request>([](auto& m) { m.mutable_c_login(); }), "42 00",
       "c_login {\n}\n"},
      {"c_invite_finished 13", With<P::Request>([](auto& m) { m.mutable_c_invite_finished(); }), "6a 00",
       "c_invite_finished {\n}\n"},
      {"two-byte keys from 16", With<P::Request>([](auto& m) { m.mutable_c_get_profile(); }), "82 01 00",
       "c_get_profile {\n}\n"},
      {"c_list_mail 32", With<P::Request>([](auto& m) { m.mutable_c_list_mail(); }), "82 02 00",
       "c_list_mail {\n}\n"},
      {"c_send_user_complain_message 40",
       With<P::Request>([](auto& m) { m.mutable_c_send_user_complain_message(); }), "c2 02 00",
       "c_send_user_complain_message {\n}\n"},
      {"c_list_gifts 48", With<P::Request>([](auto& m) { m.mutable_c_list_gifts(); }), "82 03 00",
       "c_list_gifts {\n}\n"},
      {"c_send_gifts 49", With<P::Request>([](auto& m) { m.mutable_c_send_gifts(); }), "8a 03 00",
       "c_send_gifts {\n}\n"},
      {"c_claim_gifts 50", With<P::Request>([](auto& m) { m.mutable_c_claim_gifts(); }), "92 03 00",
       "c_claim_gifts {\n}\n"},
      {"c_ask_gifts 51", With<P::Request>([](auto& m) { m.mutable_c_ask_gifts(); }), "9a 03 00",
       "c_ask_gifts {\n}\n"},
      {"c_reply_gifts 52", With<P::Request>([](auto& m) { m.mutable_c_reply_gifts(); }), "a2 03 00",
       "c_reply_gifts {\n}\n"},
      {"c_claim_coupon 56", With<P::Request>([](auto& m) { m.mutable_c_claim_coupon(); }), "c2 03 00",
       "c_claim_coupon {\n}\n"},
      {"c_get_activities 68", With<P::Request>([](auto& m) { m.mutable_c_get_activities(); }), "a2 04 00",
       "c_get_activities {\n}\n"},
      {"s_list_gifts 48", With<P::Response>([](auto& m) { m.mutable_s_list_gifts(); }), "82 03 00",
       "s_list_gifts {\n}\n"},
      {"s_send_gifts 49", With<P::Response>([](auto& m) { m.mutable_s_send_gifts(); }), "8a 03 00",
       "s_send_gifts {\n}\n"},
      {"s_claim_gifts 50", With<P::Response>([](auto& m) { m.mutable_s_claim_gifts(); }), "92 03 00",
       "s_claim_gifts {\n}\n"},
      {"s_ask_gifts 51", With<P::Response>([](auto& m) { m.mutable_s_ask_gifts(); }), "9a 03 00",
       "s_ask_gifts {\n}\n"},
      {"s_reply_gifts 52", With<P::Response>([](auto& m) { m.mutable_s_reply_gifts(); }), "a2 03 00",
       "s_reply_gifts {\n}\n"},
      {"s_get_ad_mediation_configs 67",
       With<P::Response>([](auto& m) { m.mutable_s_get_ad_mediation_configs(); }), "9a 04 00",
       "s_get_ad_mediation_configs {\n}\n"},
      {"a successful response without a member is empty", With<P::Response>([](auto& m) {
         // SUCCESS is zero and the two strings are empty, so nothing is written. An empty body
         // therefore parses as a success without a payload, and a caller that expects a payload
         // has to check for the member separately.
         m.set_errno(P::SUCCESS);
         m.set_errmsg("");
         m.set_stack("");
       }),
       "", ""},
      {"errno, errmsg and stack come before the member", With<P::Response>([](auto& m) {
         // The setters run in the reverse of the expected byte order to show that output follows
         // field numbers: 1, 2 and 3 for the error fields, then 16 for the member. The error code
         // 49 is written as 31.
         m.mutable_s_get_profile();
         m.set_stack("s");
         m.set_errmsg("m");
         m.set_errno(P::PROFILE_NOT_EXISTS_ERROR);
       }),
       "08 31 12 01 6d 1a 01 73 82 01 00",
       "errno: PROFILE_NOT_EXISTS_ERROR\nerrmsg: \"m\"\nstack: \"s\"\ns_get_profile {\n}\n"},
  });
  // The members exclude one another. When a different member arrives, the earlier one is dropped,
  // so 42 02 08 01 leaves no trace once 82 01 00 follows. When the same member arrives twice the
  // bodies merge: two bytes (08 01) and three (12 01 74) become one record of length 05. For the
  // unlisted number 20 the key is 162, written a2 01, and it is kept without selecting a member.
  ExpectRead({
      {"a login reply followed by a profile reply keeps only the profile reply", Empty<P::Response>(),
       "42 02 08 01 82 01 00", "82 01 00", "s_get_profile {\n}\n"},
      {"two login replies merge", Empty<P::Response>(), "42 02 08 01 42 03 12 01 74", "42 05 08 01 12 01 74",
       "s_login {\n  player_id: 1\n  token: \"t\"\n}\n"},
      {"a member number no row lists is kept as an unknown field", Empty<P::Request>(), "a2 01 00",
       "a2 01 00", "20: \"\"\n"},
  });
}

}  // namespace
