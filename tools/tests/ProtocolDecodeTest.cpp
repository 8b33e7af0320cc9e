// The body decoder behind brindle-protocol-decode: a message encoded, compressed and
// enciphered as the client sends it decodes back to the message's own text; every failure
// names its step; the command line takes the secret from the environment or a file, never
// from the command line itself, and never prints it.
#include "tools/ProtocolDecode.h"

#include "account.pb.h"
#include "bi.pb.h"
#include "core/RC4.h"
#include "mail.pb.h"
#include "testsupport/TempDir.h"
#include "wardline2_bi.pb.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace P = BrindleCore::Network::API::Protocol;

// Key of most bodies here. One case further down spells it out in "--secret=pwyhex", so the two
// must change together.
constexpr std::string_view kSecret = "pwyhex";

using tools::Gzip;

// The sender's direction of the cipher, which DecodeBody has to undo with RC4::Decrypt.
std::string Rc4(std::string_view key, std::string_view data) {
  const std::vector<std::uint8_t> out =
      RC4::Encrypt(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()),
                   std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  return std::string(out.begin(), out.end());
}

// What the client posts: the encoding, gzip-compressed when asked, then enciphered.
std::string Body(const google::protobuf::Message& message, bool gzip) {
  std::string bytes = message.SerializeAsString();
  // Compression has to come before the cipher, whose output looks random and would not shrink;
  // DecodeBody undoes the two in the opposite order.
  if (gzip) bytes = Gzip(bytes);
  return Rc4(kSecret, bytes);
}

// Uses the same protobuf printer as DecodeBody, so a comparison of the two texts shows whether the
// message survived and does not depend on a fixed layout.
std::string Text(const google::protobuf::Message& message) {
  std::string text;
  google::protobuf::TextFormat::PrintToString(message, &text);
  return text;
}

// A login with several shapes of field: a number, text outside ASCII (the bytes E2 82 AC are the
// euro sign in UTF-8), a map, a nested message and an unknown field. The map has a single entry,
// so its order in the text cannot vary.
std::unique_ptr<google::protobuf::Message> Login() {
  auto login = std::make_unique<P::SLogin>();
  login->set_player_id(123456789);
  login->set_token("tok-\xE2\x82\xAC");
  (*login->mutable_abtests())["shop"] = "b";
  login->mutable_region()->set_country_code("DE");
  // A field this schema does not know, as a newer server might send.
  login->GetReflection()->MutableUnknownFields(login.get())->AddVarint(999, 7);
  return login;
}

// Each event is serialized on its own and stored as the payload of a wrapper, so the batch holds
// encodings inside an encoding. The fixed time and the numbered data1 make the content the same on
// every run.
std::unique_ptr<google::protobuf::Message> GameEvents(int count) {
  auto batch = std::make_unique<P::CSendEvents>();
  batch->set_sent_at(1700000000000);
  for (int i = 0; i < count; ++i) {
    wardline2_bi::BiEventWardline2 event;
    event.mutable_game_event()->set_game_event_type(wardline2_bi::BiEventWardline2::GAME_EVENT_PASS_1_10);
    event.mutable_game_event()->set_data1("level " + std::to_string(i));
    P::BiEvent* wrapped = batch->add_bi_events();
    wrapped->set_payload_type("BiEventWardline2");
    wrapped->set_payload(event.SerializeAsString());
    wrapped->mutable_common()->set_player_id(42);
  }
  return batch;
}

// Sends each message through Body and DecodeBody and compares the result with Text of the
// original. The cases mix short, full and nested names with compressed and plain bodies.
// SLogin.Region encodes to no bytes at all, whereas the equally empty Mail.MailInfo is compressed
// and so arrives as a real gzip stream around nothing.
TEST(ProtocolDecodeTest, EncipheredAndCompressedBodiesDecodeToTheMessagesText) {
  const struct {
    std::string_view name;  // as given to --type
    std::unique_ptr<google::protobuf::Message> message;
    bool gzip;
  } cases[] = {
      {"SLogin", Login(), false},
      {"BrindleCore.Network.API.Protocol.SLogin", Login(), true},
      {"CSendEvents", GameEvents(200), true},  // well over the 1024 bytes the client compresses from
      {"SLogin.Region", std::make_unique<P::SLogin_Region>(), false},  // all default: an empty body
      {"Mail.MailInfo", std::make_unique<P::Mail_MailInfo>(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const engine::StatusOr<std::string> text =
        tools::DecodeBody(Body(*c.message, c.gzip), {std::string(c.name), std::string(kSecret), c.gzip});
    // Must be an ASSERT, as the next line dereferences text, which holds a value only on success.
    ASSERT_TRUE(text.ok()) << text.status().Message();
    EXPECT_EQ(*text, Text(*c.message));
  }
}

// Each case spoils one step and looks for a fragment that names it, so the rest of the wording is
// free to change. The type google.protobuf.Any exists in the library, but it gets the protocol
// prefix like any short name and is not found; the error still contains the name as given.
TEST(ProtocolDecodeTest, EachFailureNamesItsStep) {
  const std::string login = Body(*Login(), false);
  const std::string gzipped = Body(*Login(), true);
  // Compressed but not yet enciphered, so a case can damage the gzip stream and then encipher it
  // properly. A gzip trailer has 8 bytes, so cutting 6 leaves the compressed data whole and only
  // the trailer short; the decoder has to insist on the end of the stream to notice.
  const std::string gzipData = Gzip(Login()->SerializeAsString());
  const struct {
    std::string_view what;
    std::string body;
    tools::DecodeOptions options;
    std::string_view errorFragment;
  } cases[] = {
      {"empty secret", login, {"SLogin", "", false}, "secret is empty"},
      {"unknown type", login, {"SNoSuchThing", std::string(kSecret), false}, "SNoSuchThing"},
      {"type of another library",
       login,
       {"google.protobuf.Any", std::string(kSecret), false},
       "google.protobuf.Any"},
      {"not gzip", login, {"SLogin", std::string(kSecret), true}, "gunzip"},
      {"truncated gzip",
       Rc4(kSecret, gzipData.substr(0, gzipData.size() - 6)),
       {"SLogin", std::string(kSecret), true},
       "gunzip"},
      {"bytes after the gzip stream",
       Rc4(kSecret, gzipData + "xx"),
       {"SLogin", std::string(kSecret), true},
       "gunzip"},
      {"compressed body read as plain", gzipped, {"SLogin", std::string(kSecret), false}, "SLogin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    const engine::StatusOr<std::string> text = tools::DecodeBody(c.body, c.options);
    ASSERT_FALSE(text.ok());
    EXPECT_NE(text.status().Message().find(c.errorFragment), std::string::npos) << text.status().Message();
  }
}

// Gunzip works in chunks of 65536 bytes, the same as the limit here. The first chunk therefore
// fits exactly and is appended, and the second, with the remaining 34464 bytes, goes over; out has
// to be empty again afterwards.
TEST(ProtocolDecodeTest, GunzipRefusesDataThatInflatesBeyondItsLimit) {
  const std::string zeros(100000, '\0');
  std::string out;
  std::string error;
  EXPECT_FALSE(tools::Gunzip(Gzip(zeros), out, error, 65536));
  EXPECT_NE(error.find("more than 65536"), std::string::npos) << error;
  EXPECT_TRUE(out.empty());
  // A limit equal to the inflated size is enough, as only more than the limit is refused.
  ASSERT_TRUE(tools::Gunzip(Gzip(zeros), out, error, zeros.size()));
  EXPECT_EQ(out, zeros);
}

// Runs the whole command inside the test: string streams stand for input, output and errors, and
// environment_ for the process environment, which is left untouched.
class ProtocolDecodeCommandTest : public ::testing::Test {
 protected:
  int Run(std::vector<std::string_view> args, const std::string& input = {}) {
    std::istringstream in(input);
    // Emptied on each call, so the expectations after a Run see the output of that run alone.
    out_.str({});
    err_.str({});
    return tools::RunProtocolDecode(args, in, out_, err_,
                                    [this](std::string_view name) -> std::optional<std::string> {
                                      // A missing entry gives nullopt and an entry set to "" gives
                                      // an empty string, so tests can present an unset variable
                                      // and an empty one separately.
                                      const auto found = environment_.find(std::string(name));
                                      if (found == environment_.end()) return std::nullopt;
                                      return found->second;
                                    });
  }

  // A file in the test's folder holding `bytes`; returns its path.
  std::string WriteFile(const std::string& name, std::string_view bytes) {
    const std::filesystem::path path = dir_ / name;
    // Binary mode keeps "\r\n" as written on every platform, and the temporary stream closes the
    // file before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  std::map<std::string, std::string> environment_;
  std::ostringstream out_;
  std::ostringstream err_;
  testsupport::TempDir dir_;
};

// One body is decoded with the secret taken from each permitted source, and the text must be the
// same each time. The flags stand in different orders, as Parse is not to depend on them.
TEST_F(ProtocolDecodeCommandTest, SecretComesFromTheEnvironmentOrAFile) {
  const std::string body = Body(*Login(), true);
  const std::string expected = Text(*Login());
  environment_["BRINDLE_API_SECRET"] = std::string(kSecret);
  environment_["CAPTURE_SECRET"] = std::string(kSecret);
  // The argument lists below hold views, so these paths need names of their own to outlive the
  // cases.
  const std::string plain = WriteFile("plain", kSecret);
  const std::string echoed = WriteFile("echoed", std::string(kSecret) + "\n");
  const std::string windows = WriteFile("windows", std::string(kSecret) + "\r\n");
  const struct {
    std::string_view what;
    std::vector<std::string_view> args;
  } cases[] = {
      {"default variable", {"--type", "SLogin", "--gunzip"}},
      {"named variable", {"--gunzip", "--secret-env", "CAPTURE_SECRET", "--type", "SLogin"}},
      {"file", {"--type", "SLogin", "--secret-file", plain, "--gunzip"}},
      {"file ending in a line break", {"--type", "SLogin", "--secret-file", echoed, "--gunzip"}},
      {"file ending in CR LF", {"--secret-file", windows, "--type", "SLogin", "--gunzip"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    EXPECT_EQ(Run(c.args, body), 0) << err_.str();
    EXPECT_EQ(out_.str(), expected);
    // A successful run writes nothing to err.
    EXPECT_EQ(err_.str(), "");
  }
}

TEST_F(ProtocolDecodeCommandTest, ErrorsNeverShowTheSecret) {
  // Occurs in no flag, message or file name used here, so finding it in the output can only mean
  // that the secret was shown.
  constexpr std::string_view kDistinctSecret = "s3cr3t-value";
  environment_["CAPTURE_SECRET"] = std::string(kDistinctSecret);
  const std::string body = Rc4(kDistinctSecret, Login()->SerializeAsString());
  const std::string file = WriteFile("secret", kDistinctSecret);
  const std::string attached = "--secret=" + std::string(kDistinctSecret);
  // Status 1 goes with a body or body file that fails after the secret was obtained, 2 with
  // arguments refused before any secret is read.
  const struct {
    std::vector<std::string_view> args;
    int status;
  } cases[] = {
      {{"--type", "SNoSuchThing", "--secret-file", file}, 1},
      {{"--type", "SLogin", "--secret-env", "CAPTURE_SECRET", "--gunzip"}, 1},
      {{"--type", "SLogin", "--secret-env", "CAPTURE_SECRET", "--secret-file", file}, 2},
      {{"--secret-file", file, "--bogus"}, 2},
      {{"--secret-file", file}, 2},
      {{"--type", "SLogin", "--secret-env", "CAPTURE_SECRET", "--input", "/nonexistent/body.bin"}, 1},
      // The secret on the command line is refused without being repeated.
      {{"--type", "SLogin", "--secret", kDistinctSecret}, 2},
      {{"--type", "SLogin", attached}, 2},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    EXPECT_EQ(Run(c.args, body), c.status);
    // Without this, a run that reported nothing would pass the search below.
    EXPECT_FALSE(err_.str().empty());
    EXPECT_EQ(err_.str().find(kDistinctSecret), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str().find(kDistinctSecret), std::string::npos);
  }
}

TEST_F(ProtocolDecodeCommandTest, MissingSecretIsAUsageError) {
  // environment_ is still empty, so the default variable is looked up in vain and the message has
  // to name it.
  EXPECT_EQ(Run({"--type", "SLogin"}), 2);
  EXPECT_NE(err_.str().find("BRINDLE_API_SECRET"), std::string::npos) << err_.str();
  environment_["EMPTY"] = "";
  // A variable set to nothing counts as no secret, and the message names the variable that was
  // asked for, not the default.
  EXPECT_EQ(Run({"--type", "SLogin", "--secret-env", "EMPTY"}), 2);
  EXPECT_NE(err_.str().find("EMPTY"), std::string::npos) << err_.str();

  // Three bytes, all of them line breaks, so nothing is left after trimming and the file counts as
  // empty.
  const std::string empty = WriteFile("empty", "\r\n\n");
  // One byte over the limit, the smallest file that is refused for its size.
  const std::string large = WriteFile("large", std::string(tools::kMaxSecretFileBytes + 1, 'k'));
  const std::string missing = (dir_ / "missing").string();
  const std::string folder = dir_.Path().string();
  const struct {
    std::string_view file;
    std::string_view errorFragment;
  } files[] = {
      {empty, " is empty"},
      {large, " is larger than 65536 bytes"},
      {missing, " does not exist"},
      {folder, " is a folder"},
  };
  for (const auto& c : files) {
    SCOPED_TRACE(std::string(c.file));
    EXPECT_EQ(Run({"--type", "SLogin", "--secret-file", c.file}), 2);
    // The fragments begin with a space because they must follow the path directly in the message.
    const std::string expected = std::string(c.file) + std::string(c.errorFragment);
    EXPECT_NE(err_.str().find(expected), std::string::npos) << err_.str();
  }
}

TEST_F(ProtocolDecodeCommandTest, ASecretFlagIsRefusedWithTheWaysToPassIt) {
  // The environment holds the right secret and the body would decode with it, so status 2 can come
  // only from the refused flag.
  environment_["BRINDLE_API_SECRET"] = std::string(kSecret);
  // The flag is refused before a value is looked for, so "--secret" in last place gets the same
  // message as the other forms and no complaint about a missing value.
  const struct {
    std::string_view what;
    std::vector<std::string_view> args;
  } cases[] = {
      {"flag and value", {"--type", "SLogin", "--secret", kSecret}},
      {"value attached", {"--secret=pwyhex", "--type", "SLogin"}},
      {"flag alone", {"--type", "SLogin", "--secret"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    EXPECT_EQ(Run(c.args, Body(*Login(), false)), 2);
    EXPECT_EQ(out_.str(), "");
    // The refusal has to name every permitted way, so that the user can go on without opening the
    // help.
    for (std::string_view way : {"BRINDLE_API_SECRET", "--secret-env VAR", "--secret-file PATH"}) {
      EXPECT_NE(err_.str().find(way), std::string::npos) << err_.str();
    }
  }
}

TEST_F(ProtocolDecodeCommandTest, HelpDocumentsEveryFlag) {
  // Help needs neither a type nor a secret; Run passes an empty environment here.
  EXPECT_EQ(Run({"--help"}), 0);
  for (std::string_view flag : {"--type", "--secret-env", "--secret-file", "--gunzip", "--input", "--help"}) {
    EXPECT_NE(out_.str().find(flag), std::string::npos) << flag;
  }
  // The space at the end keeps --secret-env and --secret-file from matching, so only the bare flag
  // would be found.
  EXPECT_EQ(out_.str().find("--secret "), std::string::npos) << "documents the refused flag";
}

}  // namespace
