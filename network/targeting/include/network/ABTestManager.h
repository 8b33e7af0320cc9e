// ABTestManager: fetches the player's A/B test assignments after every login attempt; the
// group of each test goes into the common save record, its payload, enciphered, into the
// preferences under "ABTEST_" + key, where GetConfig reads it back. Main thread.
#pragma once

#include "core/Manager.h"

#include <string>
#include <string_view>

namespace BrindleCore::Network::API::Protocol {
class SGetABTestConfig;
}

namespace BrindleCore::Network::ABTest {

class ABTestManager : public Manager<ABTestManager> {
 public:
  static constexpr std::string_view ABTEST_CONFIG_PREFIX = "ABTEST_";

  // Sends CGetABTestConfig (extras empty) and returns at once. The answer stores each test
  // (group into StorageCommon.abtests, payload under "ABTEST_" + key; an empty payload
  // deletes that key, since the cipher refuses empty texts) and fires
  // ABTestRequestFinishEvent(true); an error answer, or a send that throws, leaves
  // everything stored as it was, logs, and fires the event with false; so does an answer
  // with tests while there is no common save record to keep their groups. Tests missing
  // from a later answer keep their group and payload.
  void Init();

  // The deciphered payload of test `key`; "" for an empty key, a test never fetched, an
  // empty value, or a stored text that does not decode or decipher (logged with the key).
  std::string GetConfig(const std::string& key);

 private:
  void OnResponse(const API::Protocol::SGetABTestConfig& response);
  static void Finish(bool success);
};

}  // namespace BrindleCore::Network::ABTest
