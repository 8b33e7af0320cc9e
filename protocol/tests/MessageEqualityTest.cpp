// Value equality of messages and its hash: floats by bit pattern, unknown fields counted,
// presence of sub-messages and oneof members counted, map order not counted, types never
// mixed; equal messages hash alike.
#include "protocol/MessageEquality.h"
#include "protocol/MessageText.h"

#include "bi.pb.h"
#include "common.pb.h"
#include "personas_api.pb.h"
#include "personas_common.pb.h"
#include "wardline2_bi.pb.h"

#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace P = BrindleCore::Network::API::Protocol;
using google::protobuf::Message;
using Make = std::function<std::unique_ptr<Message>()>;

// Copies the bits unchanged, which lets a test choose the payload of a NaN; a numeric conversion
// from the integer would give an ordinary number instead.
float FloatFromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Nothing is built until the returned function is called, and each call builds a fresh message, so
// the two sides of a case never share an object. The fill is captured by copy because it outlives
// this call.
Make PersonasWith(std::function<void(P::Personas&)> fill) {
  return [fill] {
    auto personas = std::make_unique<P::Personas>();
    fill(*personas);
    return std::unique_ptr<Message>(std::move(personas));
  };
}

Make PersonasWithRevenue(float revenue) {
  return PersonasWith([revenue](P::Personas& p) { p.set_revenue_ads_total(revenue); });
}

// A Personas record as a newer server might send it: its own fields plus `extra` bytes of
// fields this schema does not declare.
Make PersonasParsedWith(std::string extra) {
  // The extra bytes are appended to a valid encoding, which is still one valid encoding as long as
  // they are whole fields. The parser keeps a field it does not know in the message's unknown
  // fields. With an empty string the result holds the known field alone, which makes it the
  // counterpart for the unknown-field cases.
  return [extra] {
    P::Personas known;
    known.set_marketing_cpi(1.5f);
    auto parsed = std::make_unique<P::Personas>();
    // A typing error in the test bytes stops the test here; otherwise a half-parsed message could
    // make an "unequal" case pass for the wrong reason.
    if (!parsed->ParseFromString(known.SerializeAsString() + extra)) {
      throw std::runtime_error("test bytes do not parse");
    }
    return std::unique_ptr<Message>(std::move(parsed));
  };
}

// The counterpart of PersonasWith for the event type, whose oneof members the cases below need.
Make EventWith(std::function<void(wardline2_bi::BiEventWardline2&)> fill) {
  return [fill] {
    auto event = std::make_unique<wardline2_bi::BiEventWardline2>();
    fill(*event);
    return std::unique_ptr<Message>(std::move(event));
  };
}

// Each case builds two messages and states whether they are equal. Most rows differ in a single
// respect, so a failing row points at the rule that broke.
TEST(MessageEqualityTest, ComparesByValueTheWayTheProtocolDefinesIt) {
  // Both patterns have all exponent bits set and a non-zero fraction, so both are NaN; they differ
  // only in the lowest bit.
  const float nan = FloatFromBits(0x7fc00000);
  const float otherNan = FloatFromBits(0x7fc00001);
  // The tag is 1000 * 8 + 0 = 8000, where 0 is the varint wire type. In groups of seven bits, low
  // group first, that is 0x40 and 0x3e; the first byte carries the continuation bit and becomes
  // 0xc0.
  const std::string unknownVarint = "\xc0\x3e\x07";  // field 1000, varint 7
  const std::string otherUnknown = "\xc0\x3e\x08";   // field 1000, varint 8

  struct Case {
    std::string what;
    Make a;
    Make b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"two new messages", PersonasWith([](P::Personas&) {}), PersonasWith([](P::Personas&) {}), true},
      {"the same float", PersonasWithRevenue(2.5f), PersonasWithRevenue(2.5f), true},
      {"0.0 and -0.0 differ in their bits", PersonasWithRevenue(0.0f), PersonasWithRevenue(-0.0f), false},
      {"a NaN equals the same NaN", PersonasWithRevenue(nan), PersonasWithRevenue(nan), true},
      {"NaNs with other bits differ", PersonasWithRevenue(nan), PersonasWithRevenue(otherNan), false},
      {"the same unknown field", PersonasParsedWith(unknownVarint), PersonasParsedWith(unknownVarint), true},
      {"an unknown field against none", PersonasParsedWith(unknownVarint), PersonasParsedWith(""), false},
      {"unknown fields with other values", PersonasParsedWith(unknownVarint),
       PersonasParsedWith(otherUnknown), false},
      {"map entries added in another order", PersonasWith([](P::Personas& p) {
         (*p.mutable_extras())["a"] = "1";
         (*p.mutable_extras())["b"] = "2";
         (*p.mutable_remote_group_id_datas())["x"] = 1;
         (*p.mutable_remote_group_id_datas())["y"] = 2;
       }),
       PersonasWith([](P::Personas& p) {
         (*p.mutable_remote_group_id_datas())["y"] = 2;
         (*p.mutable_remote_group_id_datas())["x"] = 1;
         (*p.mutable_extras())["b"] = "2";
         (*p.mutable_extras())["a"] = "1";
       }),
       true},
      {"a map entry with another value",
       PersonasWith([](P::Personas& p) { (*p.mutable_extras())["a"] = "1"; }),
       PersonasWith([](P::Personas& p) { (*p.mutable_extras())["a"] = "2"; }), false},
      {"a present empty sub-message against an absent one",
       [] {
         // Asking for the mutable sub-message creates it, so the field counts as present although
         // nothing in it is set. It is then encoded as a tag with length 0, while an absent one
         // adds no bytes.
         auto response = std::make_unique<P::SGetPersonas>();
         response->mutable_personas();
         return std::unique_ptr<Message>(std::move(response));
       },
       [] { return std::unique_ptr<Message>(std::make_unique<P::SGetPersonas>()); }, false},
      {"an empty oneof member against no member", EventWith([](auto& e) { e.mutable_game_event(); }),
       EventWith([](auto&) {}), false},
      {"empty members of two oneof cases", EventWith([](auto& e) { e.mutable_game_event(); }),
       EventWith([](auto& e) { e.mutable_level_info(); }), false},
      {"an enum number the schema does not name",
       [] {
         auto common = std::make_unique<P::BiEvent::Common>();
         common->set_platform(static_cast<P::Platform>(9));
         return std::unique_ptr<Message>(std::move(common));
       },
       [] {
         auto common = std::make_unique<P::BiEvent::Common>();
         common->set_platform(static_cast<P::Platform>(9));
         return std::unique_ptr<Message>(std::move(common));
       },
       true},
      {"two types with the same (empty) encoding",
       [] { return std::unique_ptr<Message>(std::make_unique<P::CGetPersonas>()); },
       [] { return std::unique_ptr<Message>(std::make_unique<P::SGetPersonas>()); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto a = c.a();
    const auto b = c.b();
    // Equality has to be symmetric, so both orders are tried; a comparison that walks only the
    // fields of its first argument could pass one and fail the other.
    EXPECT_EQ(c.equal, P::Equals(*a, *b));
    EXPECT_EQ(c.equal, P::Equals(*b, *a));
    // Hashes are compared for equal messages only: unequal ones may collide, so a check that their
    // hashes differ would demand more than a hash promises.
    if (c.equal) {
      EXPECT_EQ(P::GetHashCode(*a), P::GetHashCode(*b));
    }
  }
}

TEST(MessageEqualityTest, ACopyEqualsItsSourceEvenHoldingNaN) {
  // A NaN is unequal to itself under the float operator ==, so a field-by-field comparison with it
  // would make this message differ even from itself.
  P::Personas source;
  source.set_marketing_cpi(std::numeric_limits<float>::quiet_NaN());
  (*source.mutable_abtest_config())["exp"].set_group_id(3);
  P::Personas copy(source);
  EXPECT_TRUE(P::Equals(source, source));
  EXPECT_TRUE(P::Equals(source, copy));
  EXPECT_EQ(P::GetHashCode(source), P::GetHashCode(copy));
  (*copy.mutable_abtest_config())["exp"].set_group_id(4);
  // The copy owns its own map: after the change it holds group 4 under "exp" while the source
  // still holds 3, and that difference inside a map value's sub-message must be seen.
  EXPECT_FALSE(P::Equals(source, copy));
}

TEST(MessageTextTest, EveryMessageHasTheSameFixedText) {
  P::Personas full;
  full.set_marketing_cpi(1.0f);
  (*full.mutable_extras())["k"] = "v";
  // The casts give the braced list a single element type, since pointers to different message
  // classes would not deduce one. A filled message and two default instances cover both content
  // and type: neither may alter the text.
  for (const Message* message :
       {static_cast<const Message*>(&full), static_cast<const Message*>(&P::CGetPersonas::default_instance()),
        static_cast<const Message*>(&wardline2_bi::BiEventWardline2::default_instance())}) {
    SCOPED_TRACE(message->GetDescriptor()->full_name());
    EXPECT_EQ("pb::JsonFormatter.ToDiagnosticString not supported on Native Platform", P::ToString(*message));
  }
}

}  // namespace
