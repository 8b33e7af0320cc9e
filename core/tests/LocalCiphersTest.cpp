/*
 * Pins the behaviour of Base64 coding and of three AES helpers, in CBC, ECB and CFB mode. Round
 * trips alone would pass if both directions shared a mistake, so outputs are also compared with
 * fixed vectors or with a direct OpenSSL run in Evp. Keys come from ConfigurationController; tests
 * either replace them on the shared RijndaelManager or write new settings through a
 * temporary-resources fixture. Failures take distinct shapes that the tests keep apart:
 * ArgumentError with a parameter name, CryptographicError, Base64FormatError, or an empty optional
 * plus a logged error. A capturing log sink has to exist before the calls whose lines it should
 * hold.
 */
#include "TempSettings.h"
#include "core/AESUtils.h"
#include "core/Base64.h"
#include "core/CipherErrors.h"
#include "core/ConfigurationController.h"
#include "core/EncryptDecrypt.h"
#include "core/RijndaelManager.h"
#include "engine/Log.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using BrindleCore::AESUtils;
using BrindleCore::ArgumentError;
using BrindleCore::CryptographicError;
using BrindleCore::Asset::EncryptDecrypt;
using BrindleCore::Util::RijndaelManager;
using Bytes = std::vector<std::uint8_t>;
using engine::LogType;

// Takes two digits per byte, so "603d" gives {0x60, 0x3d}. An odd last digit is ignored, because
// the loop needs i + 1 to lie inside the text.
Bytes FromHex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    // std::stoi takes a std::string, not a string_view, hence the two-character copy.
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// Copies the bytes as they are, with no change of encoding. A literal passed here ends at its
// first NUL, because string_view measures it that way.
Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// An independent one-shot run of the crypto library, to pin wire formats.
Bytes Evp(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& iv, const Bytes& input, bool encipher,
          bool padding) {
  // The checks below are EXPECT and not ASSERT because ASSERT may only be used in functions
  // returning void.
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // ECB callers pass an empty IV, which becomes a null pointer. The key's length is not passed on:
  // the cipher reads as many bytes as it needs, so the caller must supply at least that many.
  EXPECT_EQ(
      EVP_CipherInit_ex(context, cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data(), encipher), 1);
  // With padding off, deciphered output keeps its padding bytes, so a test can inspect them.
  EVP_CIPHER_CTX_set_padding(context, padding ? 1 : 0);
  // PKCS7 can add up to one whole block: 16 bytes of input give 32 of output.
  Bytes out(input.size() + 16);
  int n = 0;
  int total = 0;
  EXPECT_EQ(EVP_CipherUpdate(context, out.data(), &n, input.data(), static_cast<int>(input.size())), 1);
  total = n;
  // Writes behind what Update produced and overwrites n, which is why the first count was saved in
  // total.
  EXPECT_EQ(EVP_CipherFinal_ex(context, out.data() + total, &n), 1);
  total += n;
  EVP_CIPHER_CTX_free(context);
  out.resize(static_cast<std::size_t>(total));
  return out;
}

// Runs `call`, expecting an ArgumentError naming `param`.
void ExpectArgumentError(const std::function<void()>& call, const std::string& param) {
  // An error of another type is not caught here; it leaves the helper and fails the test through
  // GoogleTest.
  try {
    call();
    // Reached only when the call returned normally. The failure is non-fatal, so a caller's loop
    // goes on to its other cases.
    ADD_FAILURE() << "no error; expected one naming " << param;
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.ParamName(), param);
  }
}

// --- Base64 ---

TEST(Base64Test, EncodesAndDecodesTheStandardAlphabetWithPadding) {
  // Lengths 0 to 6 cover each remainder modulo 3, and so each padding form. The last pair reaches
  // the two symbols outside letters and digits: FB FF splits into the 6-bit values 62, 63 and 60,
  // written "+", "/" and "8".
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF", "+/8="},
  };
  for (const auto& [plain, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(BrindleCore::Base64Encode(BytesOf(plain)), text);
    EXPECT_EQ(BrindleCore::Base64Decode(text), BytesOf(plain));
  }
  // Spaces, tabs and line breaks are skipped, before, inside and after the text.
  EXPECT_EQ(BrindleCore::Base64Decode(" Zm9v\r\nYmFy\t"), BytesOf("foobar"));
}

TEST(Base64Test, RefusesTextThatIsNotBase64) {
  // In order: lengths 3 and 5 that are not multiples of four, padding before data, a single data
  // character (6 bits, too few for a byte), a foreign character, data after padding, and the
  // URL-safe spelling of "+/8=".
  for (const char* text : {"Zm9", "Zm9vY", "Zm=v", "Z===", "Zm9v!A==", "Zg=A", "-_8="}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(BrindleCore::Base64Decode(text), BrindleCore::Base64FormatError);
  }
}

// --- RijndaelManager ---

// NIST SP 800-38A F.2.5, CBC-AES256.
constexpr std::string_view kNistKey = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
constexpr std::string_view kNistIv = "000102030405060708090a0b0c0d0e0f";
// Four blocks, 64 bytes. The expected cipher text below has the same length, as the published
// vector uses no padding.
constexpr std::string_view kNistPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
constexpr std::string_view kNistCipher =
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
    "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";

using RijndaelManagerTest = testsupport::RuntimeTest;

TEST_F(RijndaelManagerTest, TakesItsKeyAndIvFromTheSettings) {
  const auto settings = ConfigurationController::Instance();
  RijndaelManager* manager = RijndaelManager::Instance();
  // Both settings are hexadecimal text, so a 32-byte key is written as 64 digits and a 16-byte IV
  // as 32.
  EXPECT_EQ(manager->RijndaelKey(), FromHex(settings->Local_Data_Key));
  EXPECT_EQ(manager->RijndaelKey().size(), 32u);
  EXPECT_EQ(manager->RijndaelIV(), FromHex(settings->Local_Data_IV));
  EXPECT_EQ(manager->RijndaelIV().size(), 16u);
  // AES-256-CBC with PKCS7 under them, readable by any AES implementation.
  const Bytes enciphered = manager->EncryptStringToBytes("{\"save\":1}");
  // Comparing the whole output also shows that no IV is put in front of it: a reader must already
  // know the IV.
  EXPECT_EQ(enciphered, Evp(EVP_aes_256_cbc(), manager->RijndaelKey(), manager->RijndaelIV(),
                            BytesOf("{\"save\":1}"), true, true));
}

TEST_F(RijndaelManagerTest, ReproducesTheNistVectorWithAPaddingBlock) {
  RijndaelManager* manager = RijndaelManager::Instance();
  manager->SetRijndaelKey(FromHex(kNistKey));
  manager->SetRijndaelIV(FromHex(kNistIv));
  const Bytes enciphered = manager->EncryptBytesToBytes(FromHex(kNistPlain));
  // The 64 bytes already fill their blocks, so padding adds a fifth: 64 + 16 = 80. The check is
  // fatal because the next line steps 64 bytes into the vector.
  ASSERT_EQ(enciphered.size(), 80u);
  // Only the first four blocks belong to the vector; the padding block is covered by deciphering
  // the whole.
  EXPECT_EQ(Bytes(enciphered.begin(), enciphered.begin() + 64), FromHex(kNistCipher));
  EXPECT_EQ(manager->DecryptBytesFromBytes(enciphered), FromHex(kNistPlain));
}

TEST_F(RijndaelManagerTest, OutputIsWholeBlocksWithOneToSixteenBytesOfPadding) {
  RijndaelManager* manager = RijndaelManager::Instance();
  // A text that fills its last block gains a full block of padding, so 16 bytes become 32. For
  // 1000 bytes, 62 blocks leave 8 over, and 8 bytes of padding make 1008.
  const std::pair<std::string, std::size_t> cases[] = {
      {"a", 16},
      {std::string(15, 'x'), 16},
      {std::string(16, 'x'), 32},
      {std::string(17, 'x'), 32},
      {std::string(1000, 'x'), 1008},
  };
  for (const auto& [text, size] : cases) {
    SCOPED_TRACE(text.size());
    const Bytes enciphered = manager->EncryptStringToBytes(text);
    EXPECT_EQ(enciphered.size(), size);
    EXPECT_EQ(manager->DecryptStringFromBytes(enciphered), text);
  }
}

TEST_F(RijndaelManagerTest, TextRoundTripsUnchangedAndALeadingByteOrderMarkIsDropped) {
  RijndaelManager* manager = RijndaelManager::Instance();
  // The literal is split before "e" because a hex escape takes in all hex digits that follow, and
  // "\x9Fe" would be read as one escape.
  for (const char* text : {"plain ASCII",
                           "Gr\xC3\xBC\xC3\x9F"
                           "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD\xE6\x96\x87"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(manager->DecryptStringFromBytes(manager->EncryptStringToBytes(text)), text);
  }
  EXPECT_EQ(manager->DecryptStringFromBytes(manager->EncryptStringToBytes("\xEF\xBB\xBFsave")), "save");
  // The byte methods treat the same three bytes as plain data and return them; only the text path
  // drops the mark.
  const Bytes withMark = BytesOf("\xEF\xBB\xBFsave");
  EXPECT_EQ(manager->DecryptBytesFromBytes(manager->EncryptBytesToBytes(withMark)), withMark);
}

TEST_F(RijndaelManagerTest, ChecksTheInputThenTheKeyThenTheIv) {
  RijndaelManager* manager = RijndaelManager::Instance();
  const Bytes data = BytesOf("data");
  // Pairs a method with the parameter name its error must carry when the input is empty.
  struct Operation {
    const char* param;
    std::function<void(bool emptyInput)> call;
  };
  // "data" is four bytes, not a whole block, yet the decrypting calls must still complain about
  // the key or IV: those checks come before any deciphering.
  const Operation operations[] = {
      {"plainText", [&](bool e) { (void)manager->EncryptStringToBytes(e ? "" : "data"); }},
      {"plainBytes", [&](bool e) { (void)manager->EncryptBytesToBytes(e ? Bytes{} : data); }},
      {"cipherText", [&](bool e) { (void)manager->DecryptStringFromBytes(e ? Bytes{} : data); }},
      {"cipherBytes", [&](bool e) { (void)manager->DecryptBytesFromBytes(e ? Bytes{} : data); }},
  };
  // Kept so that each missing value can be put back in turn below.
  const Bytes key = manager->RijndaelKey();
  const Bytes iv = manager->RijndaelIV();
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.param);
    manager->SetRijndaelKey({});
    manager->SetRijndaelIV({});
    // Input, key and IV are all missing here, so the name reported tells which check runs first.
    // The next steps supply one value at a time and expect the next name.
    ExpectArgumentError([&] { operation.call(true); }, operation.param);
    ExpectArgumentError([&] { operation.call(false); }, "Key");
    manager->SetRijndaelKey(key);
    ExpectArgumentError([&] { operation.call(false); }, "IV");
    manager->SetRijndaelIV(iv);
  }
}

TEST_F(RijndaelManagerTest, AWrongKeyOrDamagedDataFailsWithTheCiphersError) {
  RijndaelManager* manager = RijndaelManager::Instance();
  // Fixed key and IV keep the outcome repeatable. Deciphering with a wrong key can by chance end
  // in valid padding, for instance a last byte of 1, so random values would make this test fail
  // now and then.
  manager->SetRijndaelKey(Bytes(32, 0x11));
  manager->SetRijndaelIV(Bytes(16, 0x22));
  // 34 bytes of text, so three blocks with 14 bytes of padding.
  const Bytes enciphered = manager->EncryptStringToBytes("a value kept among the preferences");

  Bytes damaged = enciphered;
  // In CBC one changed bit garbles the whole plain block it belongs to, here the one holding the
  // padding.
  damaged.back() ^= 0x01;
  Bytes cut = enciphered;
  // Leaves 47 bytes, which is not a multiple of 16.
  cut.pop_back();
  struct Case {
    const char* name;
    Bytes key;
    Bytes input;
  };
  // The two damaged inputs keep the right key, so their failure can only come from the data.
  const Case cases[] = {
      {"wrong key", Bytes(32, 0x33), enciphered},
      {"last block damaged", Bytes(32, 0x11), damaged},
      {"not whole blocks", Bytes(32, 0x11), cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager->SetRijndaelKey(c.key);
    EXPECT_THROW((void)manager->DecryptStringFromBytes(c.input), CryptographicError);
    EXPECT_THROW((void)manager->DecryptBytesFromBytes(c.input), CryptographicError);
  }
}

TEST_F(RijndaelManagerTest, KeysOfOtherSizesThanAesTakesAreRefused) {
  RijndaelManager* manager = RijndaelManager::Instance();
  struct Case {
    std::size_t keyBytes;
    std::size_t ivBytes;
    bool works;
  };
  // AES takes keys of 16, 24 or 32 bytes, and CBC an IV of exactly one block. Each refused pair
  // has one wrong size and one right one.
  for (const Case& c : {Case{16, 16, true}, Case{24, 16, true}, Case{32, 16, true}, Case{20, 16, false},
                        Case{33, 16, false}, Case{32, 8, false}, Case{32, 17, false}}) {
    SCOPED_TRACE(testing::Message() << c.keyBytes << "-byte key, " << c.ivBytes << "-byte IV");
    // The setters must accept odd sizes without throwing; the refusal comes from the cipher call.
    // It is a CryptographicError, unlike the ArgumentError for an empty key.
    manager->SetRijndaelKey(Bytes(c.keyBytes, 0x5A));
    manager->SetRijndaelIV(Bytes(c.ivBytes, 0xA5));
    if (c.works) {
      EXPECT_EQ(manager->DecryptStringFromBytes(manager->EncryptStringToBytes("value")), "value");
    } else {
      EXPECT_THROW((void)manager->EncryptStringToBytes("value"), CryptographicError);
    }
  }
}

// Separate from RijndaelManagerTest because its test writes its own settings, which has to happen
// before the manager is asked for.
class RijndaelSettingsTest : public coretest::TempResourcesTest {};

TEST_F(RijndaelSettingsTest, AMalformedKeySettingIsLoggedByNameAndEveryCallFailsNamingKey) {
  const std::string badKey = std::string(63, 'a') + "g";  // 64 characters, one not hexadecimal
  WriteSettings<ConfigurationController>(
      ConfigurationController::ConfigurationControllerPath,
      "{\"Local_Data_Key\": \"" + badKey + "\", \"Local_Data_IV\": \"" + std::string(32, '0') + "\"}");
  // Installed before Instance() so that errors logged while the manager reads its settings are
  // caught.
  testsupport::CapturingLogSink log(false);
  RijndaelManager* manager = RijndaelManager::Instance();
  EXPECT_TRUE(log.Contains(LogType::Error, "Local_Data_Key"));
  // The message may name the setting but must not repeat its value, even a malformed one.
  EXPECT_FALSE(log.Contains(LogType::Error, badKey));
  // A bad key is left empty while the IV is still read, so one broken setting does not discard the
  // other. The empty key then surfaces at the first cipher call.
  EXPECT_TRUE(manager->RijndaelKey().empty());
  EXPECT_EQ(manager->RijndaelIV(), Bytes(16, 0));
  ExpectArgumentError([&] { (void)manager->EncryptStringToBytes("value"); }, "Key");
}

// --- EncryptDecrypt ---

using EncryptDecryptTest = testsupport::RuntimeTest;

TEST_F(EncryptDecryptTest, RoundTripsTextAsBase64OfAes128Ecb) {
  const std::string longText(1000, 'q');
  for (const std::string& text : {std::string("{\"package\":\"com.example\"}"),
                                  std::string("Gr\xC3\xBC\xC3\x9F"
                                              "e \xE2\x82\xAC \xF0\x9F\x98\x80"),
                                  longText}) {
    SCOPED_TRACE(text.substr(0, 20));
    const std::optional<std::string> enciphered = EncryptDecrypt::Encrypt(text);
    ASSERT_TRUE(enciphered.has_value());
    // One block more than the full blocks in the text: 1000 / 16 + 1 = 63 blocks, or 1008 bytes.
    EXPECT_EQ(BrindleCore::Base64Decode(*enciphered).size(), 16 * (text.size() / 16 + 1));
    EXPECT_EQ(EncryptDecrypt::Encrypt(text), enciphered);  // no IV: always the same
    EXPECT_EQ(EncryptDecrypt::Decrypt(*enciphered), text);
  }
  // The shipped resources are made by any AES-ECB-PKCS7 tool under the setting's key bytes.
  const Bytes key = BytesOf(ConfigurationController::Instance()->Resource_Cipher_Key);
  const Bytes plain = BytesOf("[{\"package\":\"com.example\",\"inter-a\":\"id\"}]");
  // The key setting is used as raw characters here, not as hexadecimal like Local_Data_Key.
  EXPECT_EQ(EncryptDecrypt::EncryptBytes(plain), Evp(EVP_aes_128_ecb(), key, {}, plain, true, true));
  // Equal blocks encipher alike (ECB).
  const Bytes twoBlocks = EncryptDecrypt::EncryptBytes(Bytes(32, 'z'));
  // 32 equal bytes give three blocks, the last being padding; only the first two are compared.
  EXPECT_TRUE(std::equal(twoBlocks.begin(), twoBlocks.begin() + 16, twoBlocks.begin() + 16));
}

TEST_F(EncryptDecryptTest, EmptyTextGivesNothingAndEmptyBytesAPaddingBlock) {
  // The text methods report empty input as no value, whereas the byte methods below treat it as
  // real data and pad it to one block.
  EXPECT_EQ(EncryptDecrypt::Encrypt(""), std::nullopt);
  EXPECT_EQ(EncryptDecrypt::Decrypt(""), std::nullopt);
  const Bytes padding = EncryptDecrypt::EncryptBytes(Bytes{});
  EXPECT_EQ(padding.size(), 16u);
  EXPECT_TRUE(EncryptDecrypt::DecryptBytes(padding).empty());
}

TEST_F(EncryptDecryptTest, BadInputFailsAndLeavesTheSharedTransformsUsable) {
  const Bytes otherKey = BytesOf("0123456789abcdef");
  // Valid Base64 and whole blocks, so this input passes the format checks and fails only once it
  // is deciphered.
  const std::string wrongKey = BrindleCore::Base64Encode(
      Evp(EVP_aes_128_ecb(), otherKey, {}, BytesOf("made under another key"), true, true));
  struct Case {
    const char* name;
    std::string input;
    bool base64Error;
  };
  // "AAAA" is proper Base64 but decodes to three bytes, so it gets past the decoder and is refused
  // by the cipher.
  const Case cases[] = {
      {"not Base64", "not base64!", true},
      {"not whole blocks", "AAAA", false},
      {"wrong key", wrongKey, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.base64Error) {
      EXPECT_THROW((void)EncryptDecrypt::Decrypt(c.input), BrindleCore::Base64FormatError);
    } else {
      EXPECT_THROW((void)EncryptDecrypt::Decrypt(c.input), CryptographicError);
    }
    // Runs after each failure: state left over from a broken call in a shared transform would
    // spoil this round trip.
    EXPECT_EQ(EncryptDecrypt::Decrypt(*EncryptDecrypt::Encrypt("still fine")), "still fine");
  }
}

// --- AESUtils ---

class AESUtilsTest : public coretest::TempResourcesTest {
 protected:
  // GoogleTest calls only the override, so the base set-up has to be called by hand, and before
  // UseKey writes any settings.
  void SetUp() override {
    TempResourcesTest::SetUp();
    UseKey(kKey);
  }
  // Later AESUtils calls use the new key, so a test can switch keys midway. The text goes into the
  // JSON unescaped and must not contain quotes or backslashes.
  void UseKey(const std::string& key) {
    WriteSettings<ConfigurationController>(ConfigurationController::ConfigurationControllerPath,
                                           "{\"_AesKey\": \"" + key + "\"}");
  }
  // A plain IV followed by the CFB-128 encipherment of `padded` under `key`.
  static Bytes PlainIvMessage(const std::string& key, const Bytes& iv, const Bytes& padded) {
    // Any length other than 16 selects AES-256, so keys passed here must have 16 or 32 bytes.
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cfb128() : EVP_aes_256_cfb128();
    Bytes message = iv;
    // Padding is already in the input, correct or deliberately wrong. CFB keeps the length, so the
    // body is as long as `padded`.
    const Bytes body = Evp(cipher, BytesOf(key), iv, padded, true, false);
    message.insert(message.end(), body.begin(), body.end());
    return message;
  }

  const std::string kKey = "aes-utils-key-16";
};

TEST_F(AESUtilsTest, RoundTripsUnderEveryAesKeySizeAndStripsThePadding) {
  // Key size is counted in UTF-8 bytes, not characters. The last literal is split so that its hex
  // escape does not swallow the digits after it.
  for (const std::string key :
       {"0123456789abcdef", "0123456789abcdef01234567", "0123456789abcdef0123456789abcdef",
        "\xC3\xA9"
        "23456789abcdef"}) {  // 16 UTF-8 bytes in 15 characters
    SCOPED_TRACE(key.size());
    UseKey(key);
    for (std::size_t length : {0, 1, 15, 16, 17, 100}) {
      SCOPED_TRACE(length);
      const Bytes data(length, 0x61);
      const std::optional<Bytes> message = AESUtils::AESEncrypt(data);
      ASSERT_TRUE(message.has_value());
      // The IV block plus the padded data: 15 bytes give 16 + 16 = 32, and 16 bytes give 16 + 32 =
      // 48.
      EXPECT_EQ(message->size(), 16 + 16 * (length / 16 + 1));
      EXPECT_EQ(AESUtils::AESDecryptBytes(*message), data);
    }
  }
  const std::string text =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xF0\x9F\x98\x80";
  EXPECT_EQ(AESUtils::AESDecrypt(*AESUtils::AESEncrypt(text)), text);
}

TEST_F(AESUtilsTest, EachMessageHasAFreshIvAndKeepsTheWireFormat) {
  const Bytes data = BytesOf("same data");
  const Bytes first = *AESUtils::AESEncrypt(data);
  const Bytes second = *AESUtils::AESEncrypt(data);
  // Same data and key, so only a different IV can make the messages differ.
  EXPECT_NE(first, second);
  EXPECT_EQ(AESUtils::AESDecryptBytes(first), data);
  EXPECT_EQ(AESUtils::AESDecryptBytes(second), data);

  // Any CFB-128 decipherer reads the data and its PKCS7 padding after the first block.
  Bytes padded = data;
  // "same data" has 9 bytes, so PKCS7 fills the block with seven bytes of value 7.
  padded.insert(padded.end(), 7, 7);
  const Bytes body(first.begin() + 16, first.end());
  EXPECT_EQ(
      Evp(EVP_aes_128_cfb128(), BytesOf(kKey), Bytes(first.begin(), first.begin() + 16), body, false, false),
      padded);
  // And a message made of a plain IV and the CFB encipherment deciphers as well.
  EXPECT_EQ(AESUtils::AESDecryptBytes(PlainIvMessage(kKey, Bytes(16, 0x3C), padded)), data);
}

TEST_F(AESUtilsTest, InvalidPaddingAWrongKeyOrBrokenLengthsGiveNothingAndAreLogged) {
  const Bytes iv(16, 0x3C);
  // 15 bytes plus one padding byte make a full block, so the length is fine and only the value 0
  // is wrong. In the next one, 17 exceeds the block size.
  Bytes zeroPad = BytesOf("fifteen bytes..");
  zeroPad.push_back(0);
  Bytes overlong = BytesOf("fifteen bytes..");
  overlong.push_back(17);
  Bytes mixed = BytesOf("fourteen bytes");
  // The last byte announces two bytes of padding, but the one before it is 3, so checking the last
  // byte alone would miss this.
  mixed.insert(mixed.end(), {3, 2});
  Bytes goodPad = BytesOf("fifteen bytes..");
  goodPad.push_back(1);
  const Bytes valid = PlainIvMessage(kKey, iv, goodPad);
  struct Case {
    const char* name;
    Bytes message;
  };
  // The bare IV meets the minimum length but has no padded block behind it; the last case is 31
  // bytes long.
  const Case cases[] = {
      {"zero padding byte", PlainIvMessage(kKey, iv, zeroPad)},
      {"padding longer than a block", PlainIvMessage(kKey, iv, overlong)},
      {"inconsistent padding bytes", PlainIvMessage(kKey, iv, mixed)},
      {"wrong key", PlainIvMessage("another-key-16by", iv, goodPad)},
      {"only an IV", iv},
      {"not whole blocks after the IV", Bytes(valid.begin(), valid.end() - 1)},
  };
  // Shows that a hand-built message with correct padding is accepted, so the cases below fail for
  // their own defect and not for their construction.
  ASSERT_EQ(AESUtils::AESDecryptBytes(valid), BytesOf("fifteen bytes.."));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sink for each case starts the count at zero; the two calls must log one error each.
    testsupport::CapturingLogSink log(false);
    EXPECT_EQ(AESUtils::AESDecryptBytes(c.message), std::nullopt);
    EXPECT_EQ(AESUtils::AESDecrypt(c.message), std::nullopt);
    EXPECT_EQ(log.Messages(LogType::Error).size(), 2u);
  }
}

TEST_F(AESUtilsTest, InputShorterThanTheIvIsRefusedBeforeAnyCipherWork) {
  // 15 is the longest refused length. With 16 bytes, the bare IV in the test above, the result is
  // an empty optional instead of an exception.
  for (std::size_t length : {0, 1, 15}) {
    SCOPED_TRACE(length);
    ExpectArgumentError([&] { (void)AESUtils::AESDecryptBytes(Bytes(length)); }, "encryptedArray");
    ExpectArgumentError([&] { (void)AESUtils::AESDecrypt(Bytes(length)); }, "encryptedArray");
  }
}

TEST_F(AESUtilsTest, AKeyTextOfAnotherSizeMakesEveryOperationGiveNothing) {
  // Made while the key is still valid, so deciphering it later can fail only because of the new
  // key.
  const Bytes message = *AESUtils::AESEncrypt(BytesOf("data"));
  for (const std::string& key :
       {std::string(), std::string("fifteen-bytes!!"), std::string("seventeen-bytes!!"), std::string(33, 'k'),
        std::string("\xC3\xA9"
                    "123456789abcdef")}) {  // 16 characters, 17 UTF-8 bytes
    SCOPED_TRACE(key.size());
    UseKey(key);
    testsupport::CapturingLogSink log(false);
    EXPECT_EQ(AESUtils::AESEncrypt("data"), std::nullopt);
    EXPECT_EQ(AESUtils::AESDecryptBytes(message), std::nullopt);
    EXPECT_EQ(AESUtils::AESDecrypt(message), std::nullopt);
    EXPECT_EQ(log.Messages(LogType::Error).size(), 3u);
    // An empty string is found in any text, so the search would prove nothing for the empty key.
    if (!key.empty()) {
      EXPECT_FALSE(log.Contains(LogType::Error, key));
    }
  }
}

TEST_F(AESUtilsTest, WorksFromSeveralThreadsAtOnce) {
  (void)ConfigurationController::Instance();
  // One slot per thread, sized in advance, so the threads write to separate elements and need no
  // lock.
  std::vector<int> failures(6, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < failures.size(); ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 50; ++i) {
        // Differs for each thread and step, so a result mixed up between threads would not match.
        const std::string text = "thread " + std::to_string(t) + " value " + std::to_string(i);
        const auto message = AESUtils::AESEncrypt(text);
        if (!message || AESUtils::AESDecrypt(*message) != text) ++failures[t];
      }
    });
  }
  // All threads must have ended before their counts are read.
  for (auto& thread : threads) thread.join();
  for (int failed : failures) EXPECT_EQ(failed, 0);
}

// --- keys stay out of the logs ---

using ShippedKeysTest = testsupport::RuntimeTest;

TEST_F(ShippedKeysTest, NoLogLineCarriesAKeyOrSecret) {
  // In place before the settings are fetched, so lines logged while loading them are searched as
  // well.
  testsupport::CapturingLogSink log(false);
  const auto settings = ConfigurationController::Instance();
  RijndaelManager* manager = RijndaelManager::Instance();
  (void)manager->DecryptStringFromBytes(manager->EncryptStringToBytes("value"));
  EXPECT_THROW((void)manager->DecryptStringFromBytes(Bytes(16, 0)), CryptographicError);
  (void)EncryptDecrypt::Decrypt(*EncryptDecrypt::Encrypt("value"));
  // Decodes to one whole block of 16 bytes, so the failure comes from deciphering and not from the
  // Base64 or length checks. Failing calls matter here because error messages are where a key
  // could slip out.
  EXPECT_THROW((void)EncryptDecrypt::Decrypt("AAAAAAAAAAAAAAAAAAAAAA=="), CryptographicError);
  (void)AESUtils::AESEncrypt("value");  // the shipped AES key text is empty: logged failure

  for (const std::string& secret : {settings->Local_Data_Key, settings->Local_Data_IV,
                                    settings->Resource_Cipher_Key, settings->API_Server_Secret_Beta}) {
    // find("") succeeds at position 0 of any line, so an empty setting would make the search below
    // meaningless.
    ASSERT_FALSE(secret.empty());
    for (const auto& line : log.Lines())
      EXPECT_EQ(line.message.find(secret), std::string::npos) << line.message;
  }
}

}  // namespace
