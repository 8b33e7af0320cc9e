/*
 * Checks generated protobuf messages against tables of known wire bytes. ExpectGolden starts from
 * a message built in code, encodes it, then parses the golden bytes back and compares again, while
 * ExpectRead starts from input bytes and checks what they turn into. Both encode through one
 * deterministic helper, compare as hex text so that a failure is readable, and end by holding
 * protoc's own text for the bytes against the table.
 */
#include "GoldenWire.h"

#include "ProtocDecode.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace protocoltest {

using google::protobuf::Message;

namespace {

// Map entries in key order, so that a map with several entries has one golden encoding.
std::string Encode(const Message& message) {
  std::string bytes;
  {
    // The inner block destroys both streams before the return: the coded stream hands back its
    // unused buffer space only then, and until that point the string may be longer than the
    // message.
    google::protobuf::io::StringOutputStream stream(&bytes);
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    message.SerializeToCodedStream(&coded);
  }
  return bytes;
}

}  // namespace

std::string FromHex(std::string_view hex) {
  std::string bytes;
  unsigned value = 0;
  int digits = 0;
  for (char c : hex) {
    if (c == ' ') continue;
    // "0a" gives 0 * 16 + 0 = 0, then 0 * 16 + 10 = 10.
    value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    if (++digits == 2) {
      bytes.push_back(static_cast<char>(value));
      value = 0;
      digits = 0;
    }
  }
  return bytes;
}

std::string ToHex(std::string_view bytes) {
  std::string hex;
  for (unsigned char c : bytes) {
    // A space, two digits and the closing null fill it exactly. The loop variable is unsigned so
    // that 0xff prints as "ff" and is not sign-extended.
    char pair[4];
    std::snprintf(pair, sizeof pair, hex.empty() ? "%02x" : " %02x", c);
    hex += pair;
  }
  return hex;
}

void ExpectGolden(const std::vector<GoldenCase>& cases) {
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Message> built = c.build();
    const std::string golden = FromHex(c.hex);

    EXPECT_EQ(ToHex(Encode(*built)), ToHex(golden));
    EXPECT_EQ(built->ByteSizeLong(), golden.size());

    const std::unique_ptr<Message> parsed(built->New());
    ASSERT_TRUE(parsed->ParseFromString(golden));
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*parsed, *built));
    EXPECT_EQ(ToHex(Encode(*parsed)), ToHex(golden));

    EXPECT_EQ(ProtocDecode(built->GetDescriptor()->full_name(), golden), c.decoded);
  }
}

void ExpectRead(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Message> message = c.prototype();
    ASSERT_TRUE(message->ParseFromString(FromHex(c.input)));
    const std::string reencoded = Encode(*message);
    EXPECT_EQ(ToHex(reencoded), ToHex(FromHex(c.reencoded)));
    EXPECT_EQ(ProtocDecode(message->GetDescriptor()->full_name(), reencoded), c.decoded);
  }
}

}  // namespace protocoltest
