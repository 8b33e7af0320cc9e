/*
 * Checks the Socket.IO packet codec on its own, without a network: values are encoded to frames,
 * and frames are fed to a decoder that returns a packet, asks for attachments or fails. Text
 * frames from the event and acknowledgement encoders begin with the Engine.IO message digit 4,
 * while the decoder expects text without it, so round trips drop the first character. The decoder
 * keeps state between calls, and several tests reuse one to show that finished, failed and
 * abandoned packets leave nothing behind. The Engine.IO open packet and the conversion of values
 * to text are covered at the end.
 */
#include "engine/SocketIoPacket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::SocketIoArgs;
using engine::SocketIoBytes;
using engine::SocketIoDecoder;
using engine::SocketIoPacketType;
using engine::SocketIoValue;

// What a frame fed to the decoder completed.
enum class Fed { Packet, NeedBinary, Error };
// A result that is ok but empty means the text was accepted and attachments are still due. The
// error check comes first because a failed result has no optional to look into.
Fed Kind(const SocketIoDecoder::Result& result) {
  if (!result.ok()) return Fed::Error;
  return result->has_value() ? Fed::Packet : Fed::NeedBinary;
}

TEST(SocketIoPacketTest, EncodesEventsAndAcksWithAttachmentsAsPlaceholders) {
  struct Case {
    const char* label;
    engine::SocketIoFrames frames;
    std::string text;
    std::size_t binaries;
  };
  SocketIoBytes one{1, 2, 3};
  SocketIoBytes two{4};
  // After the 4 come the type, the attachment count with "-", the acknowledgement id and the JSON.
  // So "452-3[" is a binary event with two attachments and id 3, and "4312[" is an acknowledgement
  // with id 12. Id 0 is written out too, as in "461-0[".
  std::vector<Case> cases = {
      {"plain event", engine::EncodeSocketIoEvent("hello", {1, "a\"b", true, nullptr}), "42[\"hello\",1,\"a\\\"b\",true,null]", 0},
      {"event with ack id", engine::EncodeSocketIoEvent("CGetProfile", {2.5}, 7), "427[\"CGetProfile\",2.5]", 0},
      {"binary event", engine::EncodeSocketIoEvent("/push", {"SName", one}),
       "451-[\"/push\",\"SName\",{\"_placeholder\":true,\"num\":0}]", 1},
      {"nested binaries keep depth-first order",
       engine::EncodeSocketIoEvent("e", {SocketIoValue::Object{{"a", one}, {"b", SocketIoValue::Array{two}}}}, 3),
       "452-3[\"e\",{\"a\":{\"_placeholder\":true,\"num\":0},\"b\":[{\"_placeholder\":true,\"num\":1}]}]", 2},
      {"plain ack", engine::EncodeSocketIoAck(12, {"0", "ok"}), "4312[\"0\",\"ok\"]", 0},
      {"binary ack", engine::EncodeSocketIoAck(0, {0, one, false}), "461-0[0,{\"_placeholder\":true,\"num\":0},false]", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.frames.text, c.text);
    // The bytes leave the JSON and travel as separate frames, so the number of frames must match
    // the placeholders in the text.
    EXPECT_EQ(c.frames.binaries.size(), c.binaries);
  }
  engine::SocketIoPacket connect;
  connect.type = SocketIoPacketType::Connect;
  // A namespace other than "/" is written before the data and ended by a comma, which separates it
  // from what follows.
  connect.nsp = "/admin";
  connect.data = SocketIoValue::Object{{"token", "t"}};
  EXPECT_EQ(engine::EncodeSocketIoPacket(connect).text, "40/admin,{\"token\":\"t\"}");
}

TEST(SocketIoPacketTest, DecodesPacketsOfEveryType) {
  struct Case {
    std::string text;
    SocketIoPacketType type;
    std::string nsp;
    std::optional<std::uint64_t> id;
    SocketIoValue data;
  };
  // A missing namespace reads as "/" and missing data as null. "3123[" splits into type 3 and id
  // 123. The value 18446744073709551615 is too large for a signed 64-bit integer, so it is
  // expected as a double.
  std::vector<Case> cases = {
      {"0", SocketIoPacketType::Connect, "/", std::nullopt, nullptr},
      {"0{\"sid\":\"abc\"}", SocketIoPacketType::Connect, "/", std::nullopt, SocketIoValue::Object{{"sid", "abc"}}},
      {"0/chat,{\"sid\":\"x\"}", SocketIoPacketType::Connect, "/chat", std::nullopt, SocketIoValue::Object{{"sid", "x"}}},
      {"1", SocketIoPacketType::Disconnect, "/", std::nullopt, nullptr},
      {"2[\"n\",1,-2,18446744073709551615,\"s\"]", SocketIoPacketType::Event, "/", std::nullopt,
       SocketIoValue::Array{"n", 1, std::int64_t{-2}, 18446744073709551615.0, "s"}},
      {"2/chat,15[\"n\"]", SocketIoPacketType::Event, "/chat", 15, SocketIoValue::Array{"n"}},
      {"3123[\"16\",\"token expired\"]", SocketIoPacketType::Ack, "/", 123, SocketIoValue::Array{"16", "token expired"}},
      {"4{\"message\":\"not authorized\"}", SocketIoPacketType::ConnectError, "/", std::nullopt,
       SocketIoValue::Object{{"message", "not authorized"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SocketIoDecoder decoder;
    auto result = decoder.FeedText(c.text);
    ASSERT_EQ(Kind(result), Fed::Packet) << result.status().Message();
    EXPECT_EQ((*result)->type, c.type);
    EXPECT_EQ((*result)->nsp, c.nsp);
    EXPECT_EQ((*result)->id, c.id);
    EXPECT_EQ((*result)->data, c.data);
  }
}

TEST(SocketIoPacketTest, ReassemblesBinaryPacketsFromFollowingFrames) {
  SocketIoDecoder decoder;
  // The placeholders name attachment 1 before attachment 0. The first frame, 0xAA, must therefore
  // end up in the last position, which would go wrong if frames were filled in by order of
  // appearance.
  auto first = decoder.FeedText("52-[\"/push\",\"SName\",{\"_placeholder\":true,\"num\":1},{\"_placeholder\":true,\"num\":0}]");
  ASSERT_EQ(Kind(first), Fed::NeedBinary) << first.status().Message();
  EXPECT_TRUE(decoder.AwaitingBinary());
  // One of the two announced attachments is in, so the packet must not be handed out yet.
  EXPECT_EQ(Kind(decoder.FeedBinary({0xAA})), Fed::NeedBinary);
  auto done = decoder.FeedBinary({0xBB, 0xCC});
  ASSERT_EQ(Kind(done), Fed::Packet) << done.status().Message();
  EXPECT_EQ((*done)->type, SocketIoPacketType::BinaryEvent);
  EXPECT_EQ((*done)->data, (SocketIoValue::Array{"/push", "SName", SocketIoBytes{0xBB, 0xCC}, SocketIoBytes{0xAA}}));
  EXPECT_FALSE(decoder.AwaitingBinary());

  // What goes out through the encoder comes back the same through the decoder.
  SocketIoArgs args{SocketIoBytes{1, 2}, false, SocketIoValue::Object{{"k", SocketIoBytes{}}}};
  // The arguments hold two byte values, one of them empty. An empty one still takes a frame of its
  // own, so two binary frames follow the text.
  auto frames = engine::EncodeSocketIoEvent("CName", args, 4);
  // The encoder's leading 4 belongs to Engine.IO and is cut off before decoding.
  auto text = decoder.FeedText(std::string_view(frames.text).substr(1));
  ASSERT_EQ(Kind(text), Fed::NeedBinary);
  ASSERT_EQ(Kind(decoder.FeedBinary(frames.binaries[0])), Fed::NeedBinary);
  auto back = decoder.FeedBinary(frames.binaries[1]);
  ASSERT_EQ(Kind(back), Fed::Packet);
  EXPECT_EQ((*back)->id, 4u);
  SocketIoValue::Array expected{"CName"};
  // A decoded event keeps its name as element 0 of the data, with the arguments after it.
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ((*back)->data, SocketIoValue(expected));
}

TEST(SocketIoPacketTest, RejectsMalformedPacketsAndKeepsDecoding) {
  std::string deep(40, '[');
  const std::vector<std::string> bad = {
      "",
      "9[]",                                     // unknown type
      "2[\"n\"",                                 // truncated JSON
      "2{\"n\":1}",                              // event data must be an array
      "2[1]",                                    // event name must be text
      "2[]",                                     // event without a name
      "3[\"x\"]",                                // ack without an id
      "5x-[\"n\"]",                              // malformed attachment count
      "517-[\"n\"]",                             // too many attachments
      "2" + deep,                                // nested too deeply
      "299999999999999999999[\"n\"]",            // id overflow
      "1[\"unexpected\"]",                       // disconnect carries no data
      "51-[\"n\",{\"_placeholder\":true,\"num\":3}]",  // placeholder beyond the count
      "52-[\"n\",{\"_placeholder\":true,\"num\":0},{\"_placeholder\":true,\"num\":0}]",  // one attachment twice
      "52-[\"n\",{\"_placeholder\":true,\"num\":1}]",  // more attachments than placeholders
      "61-4[\"no placeholder\"]",                      // an attachment nothing refers to
  };
  for (const auto& text : bad) {
    SCOPED_TRACE(text);
    SocketIoDecoder decoder;
    // Some rows fail on the text, others can only fail once their attachments are in. One-byte
    // frames are fed for as long as the decoder asks for them, so both kinds end in the same
    // check.
    auto result = decoder.FeedText(text);
    while (Kind(result) == Fed::NeedBinary) result = decoder.FeedBinary({1});
    EXPECT_EQ(Kind(result), Fed::Error);
    EXPECT_FALSE(result.status().Message().empty());
    // The same decoder gets a valid packet next, which fails if the error left part of the bad
    // packet behind.
    EXPECT_EQ(Kind(decoder.FeedText("2[\"next\"]")), Fed::Packet);
  }

  SocketIoDecoder decoder;
  // No text has announced an attachment, so there is no packet these bytes could belong to.
  EXPECT_EQ(Kind(decoder.FeedBinary({1})), Fed::Error);
  // A text packet while attachments are awaited drops the unfinished one.
  ASSERT_EQ(Kind(decoder.FeedText("51-[\"n\",{\"_placeholder\":true,\"num\":0}]")), Fed::NeedBinary);
  EXPECT_EQ(Kind(decoder.FeedText("2[\"other\"]")), Fed::Packet);
  // The awaited packet was dropped by the text before this, so its attachment now counts as
  // unexpected.
  EXPECT_EQ(Kind(decoder.FeedBinary({1})), Fed::Error);
}

TEST(SocketIoPacketTest, ParsesOpenPacketsWithinBounds) {
  auto open = engine::ParseEngineIoOpen(
      R"({"sid":"abc","upgrades":[],"pingInterval":300,"pingTimeout":200,"maxPayload":1000})");
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->sid, "abc");
  EXPECT_EQ(open->pingInterval, 300);
  EXPECT_EQ(open->pingTimeout, 200);
  EXPECT_EQ(open->maxPayload, 1000);

  engine::EngineIoOpen written{"s1", 25000, 20000, 1000000};
  // The encoder writes the Engine.IO type digit 0 in front, but the parser takes the JSON alone,
  // hence the substr below.
  std::string encoded = engine::EncodeEngineIoOpen(written);
  ASSERT_EQ(encoded[0], '0');
  auto back = engine::ParseEngineIoOpen(encoded.substr(1));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->sid, "s1");
  EXPECT_EQ(back->pingTimeout, 20000);

  // In order: no text, not an object, no sid, an empty sid, a zero interval, an interval given as
  // text, a timeout of one hour in milliseconds, and a negative payload limit.
  for (const char* bad : {"", "[]", R"({"pingInterval":1,"pingTimeout":1})", R"({"sid":"","pingInterval":1,"pingTimeout":1})",
                          R"({"sid":"a","pingInterval":0,"pingTimeout":1})", R"({"sid":"a","pingInterval":"1","pingTimeout":1})",
                          R"({"sid":"a","pingInterval":1,"pingTimeout":3600000})",
                          R"({"sid":"a","pingInterval":1,"pingTimeout":1,"maxPayload":-5})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(engine::ParseEngineIoOpen(bad).has_value());
  }
}

TEST(SocketIoPacketTest, ValuesReadAsText) {
  struct Case {
    SocketIoValue value;
    std::string text;
  };
  // A string comes out without quotes, so "16" and the number 16 read the same. Arrays come out as
  // JSON, with bytes shown as placeholders.
  std::vector<Case> cases = {
      {"16", "16"}, {16, "16"}, {2.5, "2.5"}, {true, "true"}, {nullptr, "null"},
      {SocketIoValue::Array{1, SocketIoBytes{}}, "[1,{\"_placeholder\":true,\"num\":0}]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.ToText(), c.text);
  }
}

}  // namespace
