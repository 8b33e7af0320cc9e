/*
 * Checks the stream cipher against known answers and against its own rules. The byte form is
 * compared with published results, then tried across lengths, key sizes and empty inputs; the text
 * form is tied to it by showing that it enciphers UTF-16 bytes and wraps the result in Base64.
 * Enciphering XORs the data with a key stream, so the same operation also deciphers, and
 * enciphered zeros give the bare key stream.
 */
#include "core/Base64.h"
#include "core/RC4.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes two digits at a time; a last odd digit is dropped, and a pair without hex digits makes
// std::stoi throw.
Bytes FromHex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Writes two lower-case digits per byte, high half first, and stops at the end of the data.
// Comparing `i - from` with `count`, rather than `i` with `from + count`, keeps the default npos
// from overflowing when `from` isn't 0.
std::string Hex(const Bytes& bytes, std::size_t from = 0, std::size_t count = std::string::npos) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = from; i < bytes.size() && i - from < count; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

TEST(RC4Test, ReproducesThePublishedVectors) {
  struct Case {
    const char* name;
    Bytes key;
    Bytes plain;
    std::size_t offset;  // where the expected bytes start in the output
    const char* expected;
  };
  // RFC 6229 gives the key stream (the transform of zeros) at offsets; the classic vectors
  // encipher short texts.
  const Case cases[] = {
      {"RFC 6229 40-bit key, offset 0", FromHex("0102030405"), Bytes(16), 0,
       "b2396305f03dc027ccc3524a0a1118a8"},
      {"RFC 6229 40-bit key, offset 256", FromHex("0102030405"), Bytes(272), 256,
       "1cfcf62b03eddb641d77dfcf7f8d8c93"},
      {"RFC 6229 40-bit key, offset 4096", FromHex("0102030405"), Bytes(4112), 4096,
       "ff25b58995996707e51fbdf08b34d875"},
      {"RFC 6229 56-bit key, offset 0", FromHex("01020304050607"), Bytes(16), 0,
       "293f02d47f37c9b633f2af5285feb46b"},
      {"RFC 6229 64-bit key, offset 0", FromHex("0102030405060708"), Bytes(16), 0,
       "97ab8a1bf0afb96132f2f67258da15a8"},
      {"Key / Plaintext", BytesOf("Key"), BytesOf("Plaintext"), 0, "bbf316e8d940af0ad3"},
      {"Wiki / pedia", BytesOf("Wiki"), BytesOf("pedia"), 0, "1021bf0420"},
      {"Secret / Attack at dawn", BytesOf("Secret"), BytesOf("Attack at dawn"), 0,
       "45a01f645fc35b383552544b9bf5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes enciphered = RC4::Encrypt(c.key, c.plain);
    ASSERT_EQ(enciphered.size(), c.plain.size());
    // Compares at most 16 bytes. The short texts have fewer, so their whole output is checked; the
    // offset rows encipher 16 bytes past the offset, such as 272 = 256 + 16.
    EXPECT_EQ(Hex(enciphered, c.offset, 16), c.expected);
    EXPECT_EQ(RC4::Decrypt(c.key, c.plain), enciphered);
    EXPECT_EQ(RC4::Decrypt(c.key, enciphered), c.plain);
  }
}

TEST(RC4Test, EveryLengthIsAPrefixOfTheSameKeyStream) {
  // The transform works in words of eight bytes with a byte-wise tail; every length must
  // see the same stream from its first byte.
  const Bytes key = BytesOf("prefix key");
  // Forty bytes are five whole words, so the lengths 0 to 40 cover every tail of 0 to 7 bytes,
  // with and without words before it.
  const Bytes longest = RC4::Encrypt(key, Bytes(40));
  for (std::size_t length = 0; length <= 40; ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(RC4::Encrypt(key, Bytes(length)), Bytes(longest.begin(), longest.begin() + length));
  }
}

TEST(RC4Test, KeysFromOneByteUpToTheFirst256Bytes) {
  const Bytes data = BytesOf("some data to encipher");
  EXPECT_EQ(RC4::Encrypt(Bytes{0x42}, data).size(), data.size());
  EXPECT_NE(RC4::Encrypt(Bytes{0x42}, data), RC4::Encrypt(Bytes{0x43}, data));

  // The five bytes appended to this key must not change the output. The filling wraps modulo 256
  // and, as 7 is odd, gives each byte value once.
  Bytes key(256);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 3);
  Bytes longer = key;
  longer.insert(longer.end(), {1, 2, 3, 4, 5});
  EXPECT_EQ(RC4::Encrypt(longer, data), RC4::Encrypt(key, data));
}

TEST(RC4Test, EmptyDataGivesEmptyOutputAndAnEmptyKeyIsRefused) {
  const Bytes key = BytesOf("k");
  EXPECT_TRUE(RC4::Encrypt(key, Bytes{}).empty());
  EXPECT_EQ(RC4::Encrypt("k", ""), "");
  EXPECT_EQ(RC4::Decrypt("k", ""), "");
  EXPECT_THROW(RC4::Encrypt(Bytes{}, BytesOf("data")), std::out_of_range);
  // The key is checked even when there is nothing to encipher.
  EXPECT_THROW(RC4::Encrypt(Bytes{}, Bytes{}), std::out_of_range);
  EXPECT_THROW(RC4::Encrypt("", "data"), std::out_of_range);
  // The inner call has a valid key, so the expected exception is that of the outer one.
  EXPECT_THROW(RC4::Decrypt("", RC4::Encrypt("k", "data")), std::out_of_range);
}

TEST(RC4Test, NothingSurvivesBetweenCalls) {
  const Bytes key = BytesOf("same key");
  const Bytes data = BytesOf("same data, twice");
  // The cipher's state changes with every byte, so the second call matches only if it starts from
  // a fresh key setup.
  EXPECT_EQ(RC4::Encrypt(key, data), RC4::Encrypt(key, data));
  EXPECT_EQ(RC4::Encrypt("same key", "same text"), RC4::Encrypt("same key", "same text"));
}

TEST(RC4Test, TextFormsUseUtf16LittleEndianAndBase64) {
  struct Case {
    const char* key;
    const char* text;
    const char* base64;
  };
  // The first text has 9 letters, so 18 bytes in UTF-16 and 24 Base64 characters without padding.
  // The second has 10 UTF-16 units, so 20 bytes and 28 characters, the last of them padding.
  const Case cases[] = {
      {"Key", "Plaintext", "ciGSrUgfhagN2zHmdYJ50p3W"},
      // Two-byte, three-byte and four-byte UTF-8 (a surrogate pair in UTF-16).
      {"\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87",
       "Gr\xC3\xBC\xC3\x9F"
       "e, \xE2\x82\xAC\xF0\x9F\x98\x80",
       "08XdkHjJDEOr5j3nPsnv2eynPI4="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RC4::Encrypt(c.key, c.text), c.base64);
    EXPECT_EQ(RC4::Decrypt(c.key, c.base64), c.text);
  }
  // The text form is the byte form over UTF-16LE bytes: "Key" is the six bytes K 0 e 0 y 0.
  const Bytes utf16Key = {'K', 0, 'e', 0, 'y', 0};
  const Bytes utf16Text = {'P', 0, 'l', 0, 'a', 0, 'i', 0, 'n', 0, 't', 0, 'e', 0, 'x', 0, 't', 0};
  EXPECT_EQ(BrindleCore::Base64Encode(RC4::Encrypt(utf16Key, utf16Text)), "ciGSrUgfhagN2zHmdYJ50p3W");
}

TEST(RC4Test, DecryptOfTextThatIsNotBase64FailsWithTheDecodersError) {
  // In turn: a length that isn't a multiple of four, a character outside the alphabet, padding
  // before the end, and nothing but padding.
  for (const char* text : {"abc", "ab$d", "a=bc", "====="}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(RC4::Decrypt("key", text), BrindleCore::Base64FormatError);
  }
}

}  // namespace
