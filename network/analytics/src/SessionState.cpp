// BIManager::SessionState: play sessions, reported when the next one starts.
#include "network/BIManager.h"

#include "core/DebugUtil.h"
#include "core/DeviceHelper.h"
#include "engine/Fields.h"
#include "engine/Json.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"

#include <exception>

namespace BrindleCore::Network::BI {
namespace {

// The stored form: {"sessionStartTime":n,"lastTickTime":n}.
struct StoredSession {
  std::uint64_t sessionStartTime = 0;
  std::uint64_t lastTickTime = 0;

  static const engine::RecordType& Fields() {
    static const engine::RecordType type = engine::Record<StoredSession>(
        "SessionState", {engine::Field<&StoredSession::sessionStartTime>("sessionStartTime"),
                         engine::Field<&StoredSession::lastTickTime>("lastTickTime")});
    return type;
  }
};

}  // namespace

// Load comes first so that Tick measures the gap from the last saved tick and can report a session
// left over from an earlier run.
void BIManager::SessionState::Init() {
  Load();
  Tick();
}

void BIManager::SessionState::Tick() {
  const std::uint64_t now = DeviceHelper::CurrentTimeMillis();
  // Differences are unsigned, so a clock set back behind lastTickTime wraps to a huge gap and also
  // ends the session. With start 1000, last tick 5000 and a `now` beyond the interval, the report
  // is 1000 to 5000 and the new session starts at `now`.
  if (now - lastTickTime > SESSION_INTERVAL || lastTickTime - sessionStartTime > MAX_SESSION_LENGTH) {
    BiEventCommon::SessionEvent session;
    session.set_session_start_time(sessionStartTime);
    // The end is the last tick, not `now`, which keeps the idle gap out of the session.
    session.set_session_end_time(lastTickTime);
    owner_.SendCommonEvent(session);
    sessionStartTime = now;
  }
  lastTickTime = now;
  // Saved on each tick, because the session is reported only by a later tick, perhaps after a
  // restart.
  Save();
}

void BIManager::SessionState::Load() {
  try {
    engine::Preferences& prefs = engine::Prefs();
    if (!prefs.HasKey(SESSION_STATE_KEY)) return;
    StoredSession stored{sessionStartTime, lastTickTime};
    const engine::Status result = engine::ReadJson(prefs.GetString(SESSION_STATE_KEY), stored);
    if (!result) {
      DebugUtil::LogError("BIManager: \"{0}\" cannot be read: {1}", SESSION_STATE_KEY, result.Message());
      return;
    }
    // Copied only after a successful read, so a failed one leaves both members as they were.
    sessionStartTime = stored.sessionStartTime;
    lastTickTime = stored.lastTickTime;
  } catch (const std::exception& error) {
    DebugUtil::LogError(error);
  }
}

void BIManager::SessionState::Save() {
  try {
    const StoredSession stored{sessionStartTime, lastTickTime};
    engine::Prefs().SetString(SESSION_STATE_KEY, engine::WriteJson(stored));
  } catch (const std::exception& error) {
    DebugUtil::LogError(error);
  }
}

}  // namespace BrindleCore::Network::BI
