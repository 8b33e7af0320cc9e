// BIManager: the SDK's own events (members of BiEventCommon), the error-event rate limit,
// exception reports, and the focus, pause and quit handlers.
#include "network/BIManager.h"

#include "core/DebugUtil.h"
#include "core/DeviceHelper.h"
#include "core/TypeName.h"
#include "engine/StackTrace.h"
#include "protocol/EnumText.h"
#include "vendor/Crashlytics.h"

#include <google/protobuf/descriptor.h>

#include <stdexcept>
#include <typeinfo>

namespace BrindleCore::Network::BI {
namespace {

// The reported type name: the exception's full type name, of the exception that
// std::throw_with_nested wrapped rather than of the wrapper.
std::string ExceptionTypeName(const std::exception& e) {
  // typeid on a reference to a polymorphic type gives the dynamic type, so this names the class
  // that was thrown, not std::exception.
  std::string name = FullTypeName(typeid(e));
  constexpr std::string_view kWrapper = "std._Nested_exception<";
  // The prefix is matched with a dot after "std", while the template argument behind it can still
  // hold "::". So "std._Nested_exception<game::NetError>" becomes "game.NetError", in the same
  // dotted form as an unwrapped name. A name that does not fit the pattern is returned unchanged.
  if (name.starts_with(kWrapper) && name.ends_with('>')) {
    std::string inner = name.substr(kWrapper.size(), name.size() - kWrapper.size() - 1);
    name.clear();
    for (std::size_t i = 0; i < inner.size(); ++i) {
      // At the last character compare sees a single character, which cannot equal "::", so looking
      // ahead by two never reads past the end.
      if (inner.compare(i, 2, "::") == 0) {
        name += '.';
        ++i;
      } else {
        name += inner[i];
      }
    }
  }
  return name;
}

// Appends the arguments in order after whatever the field already holds; an empty vector adds
// nothing.
void AddParams(google::protobuf::RepeatedPtrField<std::string>& params, const std::vector<std::string>& args) {
  params.Reserve(static_cast<int>(args.size()));
  for (const std::string& arg : args) params.Add()->assign(arg);
}

}  // namespace

void BIManager::QueueCommon(BiEventCommon& common) { SendEvent(common); }

// Wraps a bare payload message in BiEventCommon without the caller naming the oneof member: the
// first member whose message type is the payload's own type is filled. A type that is no member
// throws, and nothing is queued.
void BIManager::SendCommonEvent(const google::protobuf::Message& message) {
  const google::protobuf::Descriptor* type = message.GetDescriptor();
  const google::protobuf::OneofDescriptor* payload = BiEventCommon::descriptor()->FindOneofByName("payload");
  for (int i = 0; i < payload->field_count(); ++i) {
    const google::protobuf::FieldDescriptor* member = payload->field(i);
    // Descriptors are compared by address, so the message has to come from the same descriptor
    // pool as BiEventCommon. A member that is not a message has a null message_type() and is
    // skipped here as well.
    if (member->message_type() != type) continue;
    BiEventCommon common;
    // MutableMessage selects the oneof member even if the copied message is empty, so the event
    // kind is still recorded. The caller's message is left untouched.
    common.GetReflection()->MutableMessage(&common, member)->CopyFrom(message);
    QueueCommon(common);
    return;
  }
  throw std::invalid_argument("BiEventCommon has no member of type " + type->full_name());
}

void BIManager::SendCommonGameEvent(BiEventCommon::CommonGameEventType commonGameEventType,
                                    const std::vector<std::string>& args) {
  BiEventCommon common;
  BiEventCommon::CommonGameEvent& event = *common.mutable_common_game_event();
  event.set_common_game_event_type(commonGameEventType);
  AddParams(*event.mutable_params(), args);
  QueueCommon(common);
}

void BIManager::SendCommonOpsEvent(std::string_view eventType, std::string_view eventId,
                                   BiEventCommon::CommonOpsEventAction eventAction,
                                   const std::vector<std::string>& args) {
  BiEventCommon common;
  BiEventCommon::CommonOpsEvent& event = *common.mutable_common_ops_event();
  event.set_event_type(std::string(eventType));
  event.set_event_id(std::string(eventId));
  event.set_event_action(eventAction);
  AddParams(*event.mutable_params(), args);
  QueueCommon(common);
}

void BIManager::SendCommonMonetizationAdEvent(BiEventCommon::CommonMonetizationAdEventType eventType,
                                              std::string_view placement,
                                              BiEventCommon::CommonMonetizationAdEventFailedReason reason,
                                              const std::vector<std::string>& args) {
  BiEventCommon common;
  BiEventCommon::CommonMonetizationAdEvent& event = *common.mutable_common_monetization_ad_event();
  event.set_monetization_event_type(eventType);
  event.set_placement(std::string(placement));
  event.set_reason(reason);
  AddParams(*event.mutable_params(), args);
  QueueCommon(common);
}

void BIManager::SendCommonMonetizationAdEvent(BiEventCommon::CommonMonetizationAdEventType eventType,
                                              BiEventCommon::CommonMonetizationAdEventPlacement placement,
                                              BiEventCommon::CommonMonetizationAdEventFailedReason reason,
                                              const std::vector<std::string>& args) {
  // The text form of the enum selects the string overload above, so both overloads build the event
  // in one place.
  SendCommonMonetizationAdEvent(eventType, Protocol::EnumText(placement), reason, args);
}

void BIManager::SendCommonMonetizationIAPEvent(BiEventCommon::CommonMonetizationIAPEventType eventType,
                                               std::string_view placement,
                                               BiEventCommon::CommonMonetizationIAPEventFailedReason reason,
                                               std::string_view productId, std::string_view transactionId,
                                               const std::vector<std::string>& args) {
  BiEventCommon common;
  BiEventCommon::CommonMonetizationIAPEvent& event = *common.mutable_common_monetization_i_a_p_event();
  event.set_monetization_event_type(eventType);
  event.set_placement(std::string(placement));
  event.set_reason(reason);
  // The two ids are set only when there is something to set, whereas the placement is written even
  // if it is empty.
  if (!productId.empty()) event.set_product_id(std::string(productId));
  if (!transactionId.empty()) event.set_transction_id(std::string(transactionId));
  AddParams(*event.mutable_params(), args);
  QueueCommon(common);
}

// mutable_debug_event() selects the payload before the loop runs, so an empty map still sends a
// debug event, just without entries.
void BIManager::SendDebugEvent(const std::map<std::string, std::string>& infos) {
  BiEventCommon common;
  auto& map = *common.mutable_debug_event()->mutable_infos();
  for (const auto& [key, value] : infos) map[key] = value;
  QueueCommon(common);
}

// Drops the event silently once the current window is full; the caller gets no sign of it. Windows
// are fixed slices of the clock, found by integer division, so the count starts afresh at each
// boundary, and a burst across a boundary can pass up to eleven events on either side.
void BIManager::SendErrorEvent(const BiEventCommon::ErrorEvent& errorEvent) {
  const std::uint64_t window = DeviceHelper::CurrentTimeMillis() / ERROR_EVENT_SLIDE_WINDOW_SIZE;
  {
    // The lock covers the window number and its count, which must change together. It is released
    // before the event is built and queued, so queueing never runs under it.
    std::lock_guard lock(errorWindowLock_);
    // Compared with 11, not with the constant: eleven pass per window.
    if (window == errorEventSlidingWindow && errorEventCountInWindow >= ERROR_EVENT_MAX_COUNT_IN_WINDOW + 1) return;
    // Tested for inequality rather than for a later window, so a clock that is set back also
    // starts a new count.
    if (window != errorEventSlidingWindow) {
      errorEventSlidingWindow = window;
      errorEventCountInWindow = 0;
    }
    // Only events that pass are counted. The eleventh finds 10, passes and leaves 11; the twelfth
    // finds 11 and returns above, so the count stays at 11 until the window changes.
    ++errorEventCountInWindow;
  }
  BiEventCommon common;
  *common.mutable_error_event() = errorEvent;
  QueueCommon(common);
}

// Reports the exception, then calls itself for the one nested inside it, outermost first. Each
// level becomes an error event of its own and uses up one place in the window of SendErrorEvent.
// The protocol is handed down unchanged, so the whole chain carries the same one.
void BIManager::SendException(const std::exception& e, int depth, std::string_view protocol) {
  // Failures of the analytics upload are not reported.
  if (protocol == "CSendEvents") return;
  const std::string typeName = ExceptionTypeName(e);
  const std::string message = e.what();
  std::string stack;
  // The trace comes from a separate base class that an exception may or may not have. Without it
  // the stack stays empty and the field is not set.
  if (const auto* carrier = dynamic_cast<const engine::StackTraceCarrier*>(&e)) stack = carrier->StackTrace();

  BiEventCommon::ErrorEvent error;
  error.set_errno(typeName);
  error.set_log_type("Exception");
  if (!message.empty()) error.set_errmsg(message);
  if (!stack.empty()) error.set_stack(stack);
  if (!protocol.empty()) error.set_protocol(std::string(protocol));
  DebugUtil::LogError("Error Type: {0} , Msg : {1}\n Stack : {2}", typeName, message, stack);
  SendErrorEvent(error);
  // The log line and this report lie outside the rate limit: they still happen when SendErrorEvent
  // has dropped the event.
  if (API::GetPluginHub()->FirebaseInitialized()) vendor::Crashlytics::LogException(typeName, message, stack);

  // The check comes after the report, so a chain started at depth 0 reports depths 0 to 4, five
  // exceptions in all, and goes no deeper. This bounds the recursion.
  if (depth > 3) return;
  try {
    // Does nothing when e carries no nested exception. Otherwise it throws the inner one, which is
    // the way to reach it with its real type for the recursive call.
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    SendException(inner, depth + 1, protocol);
  } catch (...) {
    // An inner exception that is no std::exception has nothing to report.
  }
}

// --- application focus, pause and quit ---

void BIManager::OnFocus(bool focus) {
  BiEventCommon common;
  BiEventCommon::CommonGameEvent& event = *common.mutable_common_game_event();
  event.set_common_game_event_type(BiEventCommon::COMMON_GAME_EVENT_TYPE_APPLICATION_FOCUS);
  (*event.mutable_extras())["focus"] = focus ? "True" : "False";
  // Queued before the backup below, so that the backup starts only after this event has been
  // handed over.
  QueueCommon(common);
  // Losing focus may be the last chance to write: the platform can end the app from here.
  if (!focus) LocalBackupImmediately();
}

// Works like OnFocus: the event goes out on pausing and on resuming, but only pausing writes the
// backup.
void BIManager::OnPause(bool pause) {
  BiEventCommon common;
  BiEventCommon::CommonGameEvent& event = *common.mutable_common_game_event();
  event.set_common_game_event_type(BiEventCommon::COMMON_GAME_EVENT_TYPE_APPLICATION_PAUSE);
  (*event.mutable_extras())["pause"] = pause ? "True" : "False";
  QueueCommon(common);
  if (pause) LocalBackupImmediately();
}

// Queues no event of its own; it only has what is already held written out.
void BIManager::OnQuit() { LocalBackupImmediately(); }

}  // namespace BrindleCore::Network::BI
