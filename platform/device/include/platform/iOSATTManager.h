// The preferences of the tracking-consent prompt and its server-side state value. On this
// platform no prompt is ever shown: the manager only keeps whether automatic prompting is
// forbidden and whether the prompt was answered, and fetches the state file named by the
// setting ATT_STATE_URL. A Manager singleton behaviour; main thread.
#pragma once

#include "core/Manager.h"
#include "engine/Routine.h"

#include <string>
#include <string_view>

namespace Ferrule {

class iOSATTManager : public Manager<iOSATTManager> {
 public:
  // "1" once the prompt was answered.
  static constexpr std::string_view KEY_ATT_REQUEST_ALREADY = "ATTREQUESTALREADY";
  // 1: automatic prompting forbidden; 0: allowed.
  static constexpr std::string_view KEY_ATT_FORBID = "ATTFORBIDKeyVersion2";
  // The server-side state value as fetched.
  static constexpr std::string_view KEY_ATT_STATE_VALUE = "ATTSTATEVALUE";
  // A state file longer than this is refused (logged as an error), not stored.
  static constexpr std::size_t kMaxStateBytes = 64 * 1024;

  // The platform's `NULL` need type, renamed: NULL is a macro in C++.
  enum class NeedTrackingType { Null = 0, NEED = 1, ALREADY = 2 };

  std::string_view TypeName() const override { return "iOSATTManager"; }

  // The address of the plain-text state file (PluginSettings' ATT_STATE_URL).
  static std::string ATT_STATE_URL();

  // Logs "[iOSATTManager] alrady forbid." when the forbid preference exists and is 1;
  // otherwise nothing. No prompt is shown either way.
  void AutoTracking();
  // Stores 1 (true) or 0 under "ATTFORBIDKeyVersion2".
  void SetForbidAutoModeState(bool state);
  // Always Null on this platform.
  NeedTrackingType GetNeedTrackingAuthorizationType() const { return NeedTrackingType::Null; }
  // The receivers of the prompt's answer (also as engine messages of the same names to the
  // manager's node): store "1" under "ATTREQUESTALREADY" and log
  // "[iOSATTManager] OnATTAccepted" / "[iOSATTManager] OnATTRefused". The message is not used.
  void OnATTAccepted(const std::string& message);
  void OnATTRefused(const std::string& message);

  // Fetches the state file at ATT_STATE_URL(): a transfer failure or an answer other than
  // 2xx logs "[iOSATTManager] Error : <error>"; a body stores under "ATTSTATEVALUE" and logs
  // "[iOSATTManager] State Value : <text>"; an empty body logs "[iOSATTManager] text is
  // null" and leaves the stored value. Nothing in this system starts it; run it on this
  // behaviour (StartRoutine).
  engine::Routine RequestATTState();

 protected:
  // Registers the two answer receivers as engine message handlers.
  void Awake() override;
};

}  // namespace Ferrule
