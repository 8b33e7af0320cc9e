// BIManager: forwarding of selected events to the outside analytics services by the
// attribution tracking table, game events by their type's display name, and purchase
// lifetime-value milestones.
#include "network/BIManager.h"

#include "engine/MainThread.h"
#include "protocol/EnumText.h"
#include "vendor/FacebookSdk.h"

#include <google/protobuf/descriptor.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace BrindleCore::Network::BI {
namespace {

// 24 * 60 * 60 * 1000, held in 64 bits so that multiplying it by a number of days does not
// overflow 32 bits.
constexpr std::uint64_t kDayMilliseconds = 86'400'000;

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // Six characters and the terminating null need seven bytes.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

// The JSON object text of the parameters, in their order; numbers in their shortest
// form, a double that is not finite as null.
std::string JsonObjectText(const API::TrackParameters& parameters) {
  std::string out = "{";
  for (const auto& [key, value] : parameters) {
    // The text is longer than the opening brace once an entry has been written, so the comma goes
    // between entries and not before the first.
    if (out.size() > 1) out += ',';
    AppendJsonString(out, key);
    out += ':';
    if (const auto* text = std::get_if<std::string>(&value)) {
      AppendJsonString(out, *text);
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
      out += std::to_string(*integer);
    } else if (const double number = std::get<double>(value); std::isfinite(number)) {
      // to_chars writes a decimal point whatever the locale, as JSON requires. Infinity and NaN
      // have no JSON form and take the branch below.
      char digits[32];
      out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
    } else {
      out += "null";
    }
  }
  out += '}';
  return out;
}

vendor::AppEventParameters AppEventParametersOf(const API::TrackParameters& parameters) {
  vendor::AppEventParameters converted;
  converted.reserve(parameters.size());
  for (const auto& [key, value] : parameters) {
    // visit hands on the alternative actually held, so numbers reach the service as numbers and
    // not as text.
    std::visit([&converted, &key](const auto& v) { converted.emplace_back(key, v); }, value);
  }
  return converted;
}

}  // namespace

void BIManager::AddThirdPartyTrackingConfig(std::string_view gameEvent, ThirdPartyTrackingConfig config) {
  // The table is a single shared instance, so a row added here is seen by every later lookup.
  TrackingTable::Instance().AddThirdPartyTrackingConfig(gameEvent, std::move(config));
}

std::optional<ThirdPartyTrackingConfig> BIManager::GetThirdPartyTrackingConfig(std::string_view gameEvent) const {
  return TrackingTable::Instance().GetThirdPartyTrackingConfig(gameEvent);
}

// An event without a row in the table goes nowhere. With one, each service is decided by its own
// flag, independently of the others. The parameters may be null: Firebase gets the pointer as it
// came, Adjust gets the text "{}" and Facebook gets null, the latter two for an empty list as
// well.
void BIManager::ThirdPartyTrack(std::string_view eventName, const API::TrackParameters* parameters) {
  const std::optional<ThirdPartyTrackingConfig> row = GetThirdPartyTrackingConfig(eventName);
  if (!row) return;
  const bool hasParameters = parameters != nullptr && !parameters->empty();
  const std::shared_ptr<API::IPluginHub> hub = API::GetPluginHub();
  if (row->enableFirebase) {
    if (API::IFirebasePlugin* firebase = hub->firebasePlugin()) firebase->TrackEvent(eventName, parameters);
  }
  // The token only decides whether Adjust is called; the call itself passes the event name.
  if (row->enableAdjust && !row->adjustEventToken.empty()) {
    if (API::IAdjustPlugin* adjust = hub->adjustPlugin()) {
      adjust->TrackEvent(eventName, 0, hasParameters ? JsonObjectText(*parameters) : std::string("{}"));
    }
  }
  if (row->enableFacebook && vendor::FacebookSdk::IsInitialized()) {
    if (hasParameters) {
      const vendor::AppEventParameters converted = AppEventParametersOf(*parameters);
      vendor::FacebookSdk::LogAppEvent(eventName, std::nullopt, &converted);
    } else {
      vendor::FacebookSdk::LogAppEvent(eventName, std::nullopt, nullptr);
    }
  }
}

// Finds the game event by field name through reflection, so it works for any message type with
// such a field and needs none of the generated classes. A message without a suitable field, or
// with it unset, is ignored.
void BIManager::onSendEvent(const google::protobuf::Message& message) {
  const google::protobuf::FieldDescriptor* member = message.GetDescriptor()->FindFieldByName("game_event");
  // The shape of the field is checked before HasField, which must not be called on a repeated
  // field.
  if (member == nullptr || member->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE ||
      member->is_repeated() || !message.GetReflection()->HasField(message, member)) {
    return;
  }
  const google::protobuf::Message& gameEvent = message.GetReflection()->GetMessage(message, member);
  const google::protobuf::FieldDescriptor* type = gameEvent.GetDescriptor()->FindFieldByName("game_event_type");
  if (type == nullptr || type->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_ENUM || type->is_repeated()) {
    return;
  }
  std::string name = Protocol::EnumText(*type->enum_type(), gameEvent.GetReflection()->GetEnumValue(gameEvent, type));
  // The services are main-thread services.
  if (engine::MainThread::IsCurrent()) {
    ThirdPartyTrack(name, nullptr);
  } else {
    // Only the name is captured, since the message is a reference that may be gone by the time the
    // task runs.
    engine::MainThread::Post([name = std::move(name)] { BIManager::Instance()->ThirdPartyTrack(name, nullptr); });
  }
}

// Expects the record to include this purchase already, since the earlier total is worked out by
// subtraction. It calls the services directly on the current thread, so it has to be called on the
// main thread.
void BIManager::TrackIAPLTV(std::string_view eventName, std::uint64_t revenue, std::uint64_t threshold,
                            std::uint32_t day) {
  const std::optional<API::CommonRecord> record = API::GetCommonRecordSource()->GetCommonRecord();
  if (!record) return;
  // The window of `day` days after install has passed.
  if (record->updatedAt > record->installedAt &&
      record->updatedAt - record->installedAt >= static_cast<std::uint64_t>(day) * kDayMilliseconds) {
    return;
  }
  const std::uint64_t total = record->revenueUSDCents;
  // The second test guards the subtraction below, which would wrap if the purchase were larger
  // than the total.
  if (total < threshold || total < revenue) return;
  // Crossed with this purchase: the whole lifetime value; crossed earlier: this purchase.
  const std::uint64_t cents = total - revenue < threshold ? total : revenue;
  const API::TrackParameters parameters = {{"value", static_cast<double>(cents) / 100.0},
                                           {"currency", std::string("USD")}};
  ThirdPartyTrack(eventName, &parameters);
}

}  // namespace BrindleCore::Network::BI
