/*
 * Checks the path of a message body in both directions: serialized, compressed when the route
 * allows it and the body is long enough, then enciphered with RC4, and back again. EncodeBody
 * returns the bytes with a gzipped flag, and DecodeBody needs that same flag and secret to undo
 * the steps in reverse order. Helpers build messages of an exact encoded size and inflate with
 * zlib directly, so the compression is not judged by its own counterpart. The remaining tests
 * cover empty secrets and damaged or oversized gzip data.
 */
#include "network/BodyPipeline.h"

#include "core/RC4.h"

#include "others.pb.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using BrindleCore::Network::API::Bytes;
using BrindleCore::Network::API::DecodeBody;
using BrindleCore::Network::API::EncodeBody;
using BrindleCore::Network::API::Gunzip;
using BrindleCore::Network::API::Gzip;
using BrindleCore::Network::API::Protocol::CGetConfig;

const Bytes kSecret = {'p', 'w', 'y', 'h', 'e', 'x'};

// A varint carries seven bits per byte, so 127 takes one byte and 128 takes two.
std::size_t VarintLength(std::size_t value) {
  std::size_t length = 1;
  for (; value >= 0x80; value >>= 7) ++length;
  return length;
}

// A message whose encoding is exactly `size` bytes (0, or 3 and more): field 1 is one tag
// byte, the text's length as a varint, then the text.
CGetConfig MessageOfSize(std::size_t size) {
  CGetConfig message;
  if (size == 0) return message;
  // Starts from a one-byte length and shrinks the text until tag, length and text fit. For 1024
  // the first try, 1022, needs 1 + 2 + 1022 = 1025 bytes, so the text becomes 1021.
  std::size_t text = size - 2;
  while (1 + VarintLength(text) + text > size) --text;
  message.set_route(std::string(text, 'r'));
  return message;
}

Bytes Serialized(const CGetConfig& message) {
  const std::string text = message.SerializeAsString();
  return Bytes(text.begin(), text.end());
}

// zlib's own one-shot inflate of a gzip stream, independent of Gunzip.
Bytes ZlibInflate(const Bytes& gzipped, std::size_t expected) {
  Bytes out(expected);
  z_stream stream{};
  // 15 is the largest window and 16 makes zlib expect a gzip header and trailer. The output is
  // sized in advance, so a single Z_FINISH call must reach the end of the stream.
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  stream.next_in = const_cast<Bytef*>(gzipped.data());
  stream.avail_in = static_cast<uInt>(gzipped.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  inflateEnd(&stream);
  return out;
}

TEST(BodyPipelineTest, CompressesOnlyBodiesLongerThan1024BytesOnGzipRoutes) {
  struct Case {
    std::size_t size;
    bool allowGzip;
    bool gzipped;
  };
  for (const Case& c : {Case{0, true, false}, Case{200, true, false}, Case{1024, true, false},
                        Case{1025, true, true}, Case{1025, false, false}, Case{65536, true, true},
                        Case{65536, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, gzip route " << c.allowGzip);
    const CGetConfig message = MessageOfSize(c.size);
    const Bytes plain = Serialized(message);
    // The cases 1024 and 1025 test the limit only if the helper hit the size exactly.
    ASSERT_EQ(plain.size(), c.size);

    const auto body = EncodeBody(message, c.allowGzip, kSecret);
    EXPECT_EQ(body.gzipped, c.gzipped);
    if (c.size == 0) {
      EXPECT_TRUE(body.bytes.empty());
    } else {
      // Deciphering comes first because compression happened before the cipher.
      const Bytes deciphered = RC4::Decrypt(kSecret, body.bytes);
      if (c.gzipped) {
        ASSERT_GE(deciphered.size(), 2u);
        EXPECT_EQ(deciphered[0], 0x1f);  // the gzip magic
        EXPECT_EQ(deciphered[1], 0x8b);
        EXPECT_EQ(ZlibInflate(deciphered, plain.size()), plain);
      } else {
        EXPECT_EQ(deciphered, plain);
      }
    }
    EXPECT_EQ(DecodeBody(body.bytes, body.gzipped, kSecret), plain);
  }
}

TEST(BodyPipelineTest, AnEmptySecretFailsOnlyWhenThereIsSomethingToEncipher) {
  // An empty body returns empty in both directions before the secret is used, even when marked as
  // gzip. With 200 bytes the empty secret throws.
  EXPECT_TRUE(EncodeBody(CGetConfig(), true, {}).bytes.empty());
  EXPECT_TRUE(DecodeBody({}, true, {}).empty());
  EXPECT_THROW((void)EncodeBody(MessageOfSize(200), true, {}), std::out_of_range);
}

TEST(BodyPipelineTest, GunzipRefusesWhatIsNotOneWholeGzipStreamWithinTheLimit) {
  const Bytes original(5000, 'a');
  const Bytes gzipped = Gzip(original);
  EXPECT_EQ(Gunzip(gzipped), original);
  // Compressing nothing still gives a complete stream with header and trailer, unlike the case of
  // no bytes at all below, which is refused.
  EXPECT_EQ(Gunzip(Gzip({})), Bytes());

  Bytes trailing = gzipped;
  trailing.push_back(0);
  Bytes corrupt = gzipped;
  corrupt[gzipped.size() / 2] ^= 0xff;
  struct Case {
    const char* what;
    Bytes data;
    std::size_t limit;
  };
  // The 1 MiB limit is far above the 5000 original bytes, so those cases fail for their damage and
  // not for their size. The truncated one loses part of the eight-byte trailer. The last case is
  // intact but one byte over its limit.
  for (const Case& c : {Case{"empty", {}, 1 << 20}, Case{"not gzip", Bytes(100, 'x'), 1 << 20},
                        Case{"truncated", Bytes(gzipped.begin(), gzipped.end() - 5), 1 << 20},
                        Case{"trailing bytes", trailing, 1 << 20}, Case{"corrupt", corrupt, 1 << 20},
                        Case{"over the limit", gzipped, 4999}}) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW((void)Gunzip(c.data, c.limit), std::runtime_error);
  }
  EXPECT_EQ(Gunzip(gzipped, 5000), original);  // exactly at the limit
}

TEST(BodyPipelineTest, AGzippedAnswerThatIsCorruptFailsToDecode) {
  // Deciphered, these are 64 bytes of 0x55, which do not begin with the gzip magic, so unpacking
  // throws.
  Bytes corrupt = RC4::Encrypt(kSecret, Bytes(64, 0x55));
  EXPECT_THROW((void)DecodeBody(corrupt, true, kSecret), std::runtime_error);
  // Without the gzip mark the same bytes are just deciphered.
  EXPECT_EQ(DecodeBody(corrupt, false, kSecret), Bytes(64, 0x55));
}

}  // namespace
