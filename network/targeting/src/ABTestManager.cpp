/*
 * Fetches the player's test groups and keeps them for later reads: each group goes into the common
 * save record, each payload goes enciphered and Base64-encoded into the preferences. Init sends
 * the request, whose answer ends in OnResponse or the error handler, and both report through
 * Finish, which fires the event carrying the outcome. GetConfig is the read side and works from
 * the preferences alone, so payloads stored by an earlier run can be read before any answer has
 * arrived.
 */
#include "network/ABTestManager.h"

#include "core/Base64.h"
#include "core/DebugUtil.h"
#include "core/EventManager.h"
#include "core/RijndaelManager.h"
#include "core/SDKEvents/ConfigEvents.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "network/APIManager.h"
#include "network/CommonRecord.h"

#include "abtest_api.pb.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace BrindleCore::Network::ABTest {
namespace {

namespace Protocol = API::Protocol;

}  // namespace

void ABTestManager::Init() {
  try {
    Protocol::CGetABTestConfig request;
    API::APIManager::Instance()->Send<Protocol::CGetABTestConfig, Protocol::SGetABTestConfig>(
        request, [this](const Protocol::SGetABTestConfig& response) { OnResponse(response); },
        [](API::ErrorCode, const std::string& message, const Protocol::SGetABTestConfig*) {
          DebugUtil::LogError("{0}", "### GetABTestConfigRequest response Error ###" + message);
          Finish(false);
        });
  } catch (const std::exception& failure) {
    // Reached when building or sending the request throws; listeners of the finish event then
    // still hear of the failure.
    DebugUtil::LogError("{0}", std::string("### GetABTestConfigRequest response Exception ###") + failure.what());
    Finish(false);
  }
}

void ABTestManager::OnResponse(const Protocol::SGetABTestConfig& response) {
  const auto save = API::GetCommonRecordSource();
  // Without the common save record the groups have nowhere to go: the answer is not taken
  // over, and the fetch is the failure it is.
  if (!response.abtest_config().empty() && !save->GetCommonRecord()) {
    DebugUtil::LogError("{0}", "### GetABTestConfigRequest response Error ###no common save record to keep the " +
                                   std::to_string(response.abtest_config().size()) + " groups of the answer");
    Finish(false);
    return;
  }
  DebugUtil::Log("{0}", std::string("### GetABTestConfigRequest response Success ###"));
  // The wire order of a map is not kept by the message; key order makes the writes repeatable.
  std::vector<std::string> keys;
  for (const auto& entry : response.abtest_config()) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  engine::Preferences& prefs = engine::Prefs();
  for (const std::string& key : keys) {
    const Protocol::ABTestData& data = response.abtest_config().at(key);
    // A group that cannot be kept costs only a warning; its payload is still stored below and the
    // loop goes on.
    if (!save->SetAbtest(key, data.group())) {
      DebugUtil::LogWarning("{0}", "ABTest: no common save record to keep the group of " + key);
    }
    const std::string prefKey = std::string(ABTEST_CONFIG_PREFIX) + key;
    // An empty payload deletes the key, so that the payload of an earlier answer does not outlive
    // it and GetConfig returns "".
    if (data.payload().empty()) {
      prefs.DeleteKey(prefKey);
    } else {
      try {
        // The cipher is raw bytes while a preference holds text, hence the Base64 step; GetConfig
        // undoes both in reverse order. If enciphering throws, the payload stored earlier under
        // this key stays and the next key is handled.
        const std::vector<std::uint8_t> cipher = Util::RijndaelManager::Instance()->EncryptStringToBytes(data.payload());
        prefs.SetString(prefKey, Base64Encode(cipher));
      } catch (const std::exception& failure) {
        DebugUtil::LogError("{0}", "ABTest: the payload of " + key + " could not be stored: " + failure.what());
      }
    }
    DebugUtil::Log("{0}", "### GetABTestConfigRequest response Success ### " + key + " : " + data.group());
  }
  // One save covers the whole loop and comes before Finish, so a listener that calls GetConfig
  // from the event already reads the new payloads. A failed save is logged and the fetch still
  // counts as a success.
  if (!prefs.Save()) DebugUtil::LogError("{0}", std::string("ABTest: the preferences could not be saved"));
  Finish(true);
}

void ABTestManager::Finish(bool success) {
  EventManager::Instance().Trigger<SDKEvents::ABTestRequestFinishEvent>().Data(success).Trigger();
}

std::string ABTestManager::GetConfig(const std::string& key) {
  if (key.empty()) return {};
  const std::string prefKey = std::string(ABTEST_CONFIG_PREFIX) + key;
  engine::Preferences& prefs = engine::Prefs();
  if (!prefs.HasKey(prefKey)) return {};
  const std::string stored = prefs.GetString(prefKey);
  if (stored.empty()) return {};
  try {
    return Util::RijndaelManager::Instance()->DecryptStringFromBytes(Base64Decode(stored));
  } catch (const std::exception& failure) {
    DebugUtil::LogError("{0}", "ABTest: the stored payload of " + key + " cannot be read: " + failure.what());
    // An unreadable payload looks to the caller like a missing one; the stored text stays until a
    // later answer replaces or deletes it.
    return {};
  }
}

}  // namespace BrindleCore::Network::ABTest
