// Request/response pairing (the run-time rule, the compile-time trait and its agreement
// with the schemas) and the by-name registry of message types, which must find every
// protocol type under its class name and refuse every other name.
#include "protocol/MessageEquality.h"
#include "protocol/MessageRegistry.h"
#include "protocol/Pairing.h"

#include "account.pb.h"
#include "bi.pb.h"
#include "common.pb.h"
#include "mail.pb.h"
#include "personas_api.pb.h"
#include "profile.pb.h"
#include "wardline2_bi.pb.h"

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

namespace P = BrindleCore::Network::API::Protocol;
using Registry = P::MessageRegistry;

// The trait is checked where it matters, at compile time.
static_assert(std::is_same_v<P::ResponseOf<P::CLogin>, P::SLogin>);
static_assert(std::is_same_v<P::ResponseOf<P::CGetPersonas>, P::SGetPersonas>);
// The pair checks take both types and so can refuse a wrong partner or swapped roles; the request
// checks further down take one type and must also answer for types that are not messages at all,
// such as int, without failing to compile.
static_assert(P::RequestResponsePair<P::CSendEvents, P::SSendEvents>);
static_assert(!P::RequestResponsePair<P::CLogin, P::SBindFacebook>);
static_assert(!P::RequestResponsePair<P::SLogin, P::CLogin>);
static_assert(!P::ProtocolRequest<P::ClientConfig>);  // a record, despite its "C"
static_assert(!P::ProtocolRequest<P::SLogin>);
static_assert(!P::ProtocolRequest<int>);
// Being consteval, the function can run only during compilation, so the pair check inside it has
// to be usable in a constant expression. The returned true merely gives the static_assert below a
// value to test.
consteval bool PairAssertCompiles() {
  P::StaticAssertPair<P::CUpdateProfile, P::SUpdateProfile>();
  return true;
}
static_assert(PairAssertCompiles());

// The run-time rule sees plain strings, so a row may use names that no schema declares, such as
// "TLogin", as well as empty names and a bare letter.
TEST(PairingTest, NamesPairOnlyAsCAndSWithTheSameRest) {
  struct Case {
    std::string request;
    std::string response;
    bool pairs;
  };
  const std::vector<Case> cases = {
      {"CLogin", "SLogin", true},
      {"CGetPersonas", "SGetPersonas", true},
      {"CLogin", "SBindFacebook", false},
      {"CLogin", "TLogin", false},  // the response must begin with "S"
      {"XLogin", "SLogin", false},  // the request must begin with "C"
      {"SLogin", "CLogin", false},  // swapped
      {"CLogin", "CLogin", false},
      {"cLogin", "sLogin", false},  // the letters are case-sensitive
      {"CLogin", "SLogin2", false},
      {"CLogin", "Slogin", false},
      {"", "", false},
      {"C", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request + " / " + c.response);
    EXPECT_EQ(c.pairs, P::IsRequestResponsePair(c.request, c.response));
  }
}

TEST(PairingTest, AMismatchedPairFailsWithParameterError) {
  // The template form takes the types themselves; the refused pairs below go through the form that
  // takes descriptors, so both ways in are covered.
  const auto ok = P::CheckPairing<P::CLogin, P::SLogin>();
  EXPECT_TRUE(ok);
  EXPECT_EQ(P::SUCCESS, ok.code);
  EXPECT_TRUE(ok.message.empty());

  struct Case {
    const google::protobuf::Descriptor* request;
    const google::protobuf::Descriptor* response;
  };
  const std::vector<Case> refused = {
      {P::CLogin::descriptor(), P::SBindFacebook::descriptor()},
      {P::CLogin::descriptor(), P::Profile::descriptor()},       // response of another letter
      {P::ClientConfig::descriptor(), P::SLogin::descriptor()},  // a record as the request
      {P::SLogin::descriptor(), P::CLogin::descriptor()},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.request->name() + " / " + c.response->name());
    const auto result = P::CheckPairing(*c.request, *c.response);
    EXPECT_FALSE(result);
    // Checked as a number and as the enum constant, so renumbering the constant fails here even
    // though the code would still compile.
    EXPECT_EQ(2, result.code);
    EXPECT_EQ(P::PARAMETER_ERROR, result.code);
    EXPECT_EQ("request and response type not match", result.message);
  }
}

TEST(PairingTest, TheResponseIsFoundUnderSAndTheRequestNameWithoutItsFirstLetter) {
  EXPECT_EQ("BrindleCore.Network.API.Protocol.SGetPersonas", P::ResponseClassName("CGetPersonas"));
  // The result must be usable as a registry key as it stands: "CGetPersonas" loses its "C", gains
  // "S" and the namespace, and Find has to return the very descriptor of the generated class.
  EXPECT_EQ(P::SGetPersonas::descriptor(), Registry::Instance().Find(P::ResponseClassName("CGetPersonas")));
  EXPECT_EQ(P::SLogin::descriptor(), Registry::Instance().Find(P::ResponseClassName("CLogin")));
}

// The trait's list against the schemas: every pair the schemas hold is listed and nothing
// else, and no top-level C<Name> or S<Name> type lacks its partner.
TEST(PairingTest, TraitListsExactlyThePairsOfTheSchemas) {
  // Holds short names without their package. A file descriptor lists only its top-level messages
  // here, so nested types such as SLogin.Region stay out.
  std::set<std::string> topLevel;
  for (const auto* file : Registry::Instance().Files()) {
    for (int i = 0; i < file->message_type_count(); ++i) {
      topLevel.insert(file->message_type(i)->name());
    }
  }
  std::set<std::string> inSchemas;
  for (const auto& name : topLevel) {
    // The second letter tells a prefix from an ordinary word: "CLogin" has "L" and counts,
    // "ClientConfig" has "l" and does not. The size test comes first so that name[1] is read only
    // when it exists.
    const bool prefixed =
        name.size() > 1 && (name[0] == 'C' || name[0] == 'S') && name[1] >= 'A' && name[1] <= 'Z';
    if (!prefixed) {
      continue;  // records such as ClientConfig and ShopSaleConfig
    }
    // Looking for the partner from both sides catches a lone S type as well as a lone C type.
    const std::string partner = (name[0] == 'C' ? "S" : "C") + name.substr(1);
    EXPECT_TRUE(topLevel.count(partner)) << name << " has no " << partner;
    // Only the C side adds the name, and without its letter, so CLogin and SLogin together give
    // one entry, "Login", in the same form as the trait's list.
    if (name[0] == 'C' && topLevel.count(partner)) {
      inSchemas.insert(name.substr(1));
    }
  }
  std::set<std::string> listed;
// The list macro applies this one to each of its names, and #Name turns the name into text. A set
// would silently swallow a repeated name, so the result of the insert is tested: it is false when
// the name was already there.
#define BRINDLE_TEST_LIST_PAIR(Name) EXPECT_TRUE(listed.insert(#Name).second) << #Name " twice";
  BRINDLE_PROTOCOL_REQUESTS(BRINDLE_TEST_LIST_PAIR)
#undef BRINDLE_TEST_LIST_PAIR
  EXPECT_EQ(inSchemas, listed);
  // The comparison above still holds when a pair disappears from the schemas and the list
  // together; the fixed count does not. It has to be changed whenever a pair is added or removed.
  EXPECT_EQ(56u, listed.size());
}

// Class name and full name are separate columns because they differ for a type outside the
// protocol's package: BiEventWardline2 is looked up under the protocol namespace, but its
// descriptor reports wardline2_bi.
TEST(MessageRegistryTest, FindsProtocolTypesUnderTheirClassNames) {
  struct Case {
    std::string className;
    std::string fullName;
  };
  const std::vector<Case> cases = {
      {"BrindleCore.Network.API.Protocol.CLogin", "BrindleCore.Network.API.Protocol.CLogin"},
      {"BrindleCore.Network.API.Protocol.SLogin.Region", "BrindleCore.Network.API.Protocol.SLogin.Region"},
      {"BrindleCore.Network.API.Protocol.Mail.MailInfo", "BrindleCore.Network.API.Protocol.Mail.MailInfo"},
      {"BrindleCore.Network.API.Protocol.BiEventCommon.CommonGameEvent",
       "BrindleCore.Network.API.Protocol.BiEventCommon.CommonGameEvent"},
      {"BrindleCore.Network.API.Protocol.ConfigVersionCode",
       "BrindleCore.Network.API.Protocol.ConfigVersionCode"},
      {"BrindleCore.Network.API.Protocol.Request", "BrindleCore.Network.API.Protocol.Request"},
      // The game's own package: the class name is in the protocol's namespace all the same.
      {"BrindleCore.Network.API.Protocol.BiEventWardline2", "wardline2_bi.BiEventWardline2"},
      {"BrindleCore.Network.API.Protocol.BiEventWardline2.GameEvent",
       "wardline2_bi.BiEventWardline2.GameEvent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    const auto* found = Registry::Instance().Find(c.className);
    // Ends the test on null, since the next line dereferences the pointer.
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(c.fullName, found->full_name());
  }
}

TEST(MessageRegistryTest, RefusesEveryOtherName) {
  const auto* generated = google::protobuf::DescriptorPool::generated_pool();
  // These exist in the program; the registry must refuse them anyway.
  ASSERT_NE(nullptr, generated->FindMessageTypeByName("google.protobuf.FileDescriptorProto"));
  ASSERT_NE(nullptr,
            generated->FindMessageTypeByName("BrindleCore.Network.API.Protocol.SLogin.AbtestsEntry"));

  // The entry with an explicit length of 40 is the 39 characters of a valid name plus a zero byte.
  // Without the length the string would end before that byte and be the valid name itself. The
  // entries with a leading or trailing space likewise check that names are compared whole, without
  // trimming.
  const std::vector<std::string> refused = {
      "google.protobuf.Any",
      "google.protobuf.FileDescriptorProto",
      "BrindleCore.Network.API.Protocol.google.protobuf.FileDescriptorProto",
      "BrindleCore.Network.API.Protocol.SLogin.AbtestsEntry",  // a map field's entry type
      "BrindleCore.Network.API.Protocol.ErrorCode",            // an enum, not a message
      "wardline2_bi.BiEventWardline2",                         // package name, not class name
      "CLogin",
      "BrindleCore.Network.API.Protocol.",
      "BrindleCore.Network.API.Protocol.NoSuchType",
      "brindlecore.network.api.protocol.CLogin",
      "BrindleCore.Network.API.Protocol.CLogin ",
      " BrindleCore.Network.API.Protocol.CLogin",
      std::string("BrindleCore.Network.API.Protocol.CLogin\0", 40),
      "",
  };
  for (const auto& name : refused) {
    // The quotes make an empty name or a stray space visible in the failure output.
    SCOPED_TRACE("'" + name + "'");
    EXPECT_EQ(nullptr, Registry::Instance().Find(name));
    // Empty input is a valid encoding of a message without required fields, so the failure can
    // come only from the name.
    const auto parsed = Registry::Instance().Parse(name, "");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.status().Code(), Registry::kUnknownType);
    EXPECT_NE(std::string::npos, parsed.status().Message().find("is not a protocol message type"));
  }
}

TEST(MessageRegistryTest, ParsesByNameOrSaysWhyNot) {
  P::SLogin login;
  login.set_player_id(42);
  (*login.mutable_abtests())["a"] = "b";
  const std::string loginBytes = login.SerializeAsString();

  struct Case {
    std::string what;
    std::string bytes;
    bool parses;  // otherwise it fails with kInvalidEncoding
  };
  // In the broken rows, 0x08 announces a varint whose only byte 0xff says that more follow; 0x00
  // is a tag with field number 0, which the wire format forbids; and 0x0a 0x05 promises five bytes
  // where two are left. The row starting with a zero byte gives its length, or the string would be
  // empty and would parse.
  const std::vector<Case> cases = {
      {"a full message", loginBytes, true},
      {"no bytes", "", true},
      {"truncated", loginBytes.substr(0, loginBytes.size() - 1), false},
      {"a varint without its end", "\x08\xff", false},
      {"field number 0", std::string("\x00\x01", 2), false},
      {"a length beyond the input", "\x0a\x05\x61\x62", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parsed = Registry::Instance().Parse("BrindleCore.Network.API.Protocol.SLogin", c.bytes);
    if (c.parses) {
      ASSERT_TRUE(parsed) << parsed.status().Message();
      EXPECT_EQ(P::SLogin::descriptor(), (*parsed)->GetDescriptor());
      // Without bytes there is nothing to compare with the login, so the result must be a message
      // with all fields at their defaults, which encodes to zero bytes.
      if (!c.bytes.empty()) {
        EXPECT_TRUE(P::Equals(login, **parsed));
      } else {
        EXPECT_EQ(0u, (*parsed)->ByteSizeLong());
      }
    } else {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.status().Code(), Registry::kInvalidEncoding);
      // The error has to name the type, so that a failed parse can be traced to its message.
      EXPECT_NE(std::string::npos, parsed.status().Message().find("BrindleCore.Network.API.Protocol.SLogin"))
          << parsed.status().Message();
    }
  }
}

TEST(MessageRegistryTest, ErrorTextShowsAHostileNameCutAndPrintable) {
  // 5000 letters test the length limit, and the line feed and escape character test the
  // replacement of control characters.
  const std::string name = std::string(5000, 'A') + "\n\x1b[2J";
  const auto parsed = Registry::Instance().Parse(name, "");
  ASSERT_FALSE(parsed);
  EXPECT_LT(parsed.status().Message().size(), 200u);
  for (char c : parsed.status().Message()) {
    // Accepts 0x20 to 0x7e, the printable ASCII range. A byte of 0x80 or more fails whether char
    // is signed, where it is negative, or unsigned, where it is too large.
    EXPECT_TRUE(c >= 0x20 && c < 0x7f) << static_cast<int>(c);
  }
}

// Every schema file is in the registry, each after the files it imports, so a schema added
// later cannot be forgotten.
TEST(MessageRegistryTest, HoldsEverySchemaFileInImportOrder) {
  std::set<std::string> onDisk;
  // Reads this one folder without descending into subfolders, and keeps bare file names, the form
  // in which the descriptors are expected to name their files.
  for (const auto& entry : std::filesystem::directory_iterator(BRINDLE_PROTOCOL_SCHEMAS_DIR)) {
    if (entry.path().extension() == ".proto") {
      onDisk.insert(entry.path().filename().string());
    }
  }
  std::set<std::string> registered;
  // The set grows as the list is walked, so at each file it holds exactly the files listed before
  // it; an import missing from it is either listed later or not listed at all.
  for (const auto* file : Registry::Instance().Files()) {
    SCOPED_TRACE(file->name());
    for (int i = 0; i < file->dependency_count(); ++i) {
      EXPECT_TRUE(registered.count(file->dependency(i)->name()))
          << "imports " << file->dependency(i)->name() << ", which comes later";
    }
    registered.insert(file->name());
  }
  // Fails in both directions: for a schema on disk that was not registered and for a registered
  // file that is not in the folder.
  EXPECT_EQ(onDisk, registered);
}

}  // namespace
