// UserGroupConfigManager: asks the segmentation service which group of each configuration
// module the player is in, with that group's data; stores the groups (and, after a request
// by names, the campaign type) in the common save record, reports each outcome to
// analytics and hands the reply to its caller. Main thread.
#pragma once

#include "core/Manager.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace BrindleCore::Network::API::Protocol {
class SGetSegmentationConfig;
}

namespace BrindleCore::Network::RemoteConfig {

class UserGroupConfigManager : public Manager<UserGroupConfigManager> {
 public:
  // (success, the reply or null). On success it runs before the save record changes.
  using Callback = std::function<void(bool success, const API::Protocol::SGetSegmentationConfig* reply)>;

  // By names: config_key = `configNames` in order (none for an empty list; sent all the
  // same). The reply calls back, sets StorageCommon.CampaignTypeCode, then stores each
  // group_id_data entry into StorageCommon.remoteGroupIdDatas with the game event
  // USER_GROUP_CONFIG_SUCCESS [name, group]. An error queues USER_GROUP_CONFIG_FAILURE
  // [message], logs and calls back (false, null).
  void Request(const std::vector<std::string>& configNames, Callback callback, bool onlyGroupConfig);
  // By name and group: nothing is sent, and `callback` never runs, for an empty map;
  // otherwise config_key = the names, config_group_id = the map. The reply is handled as
  // above, without touching CampaignTypeCode.
  static void Request(const std::map<std::string, std::uint32_t>& configs, Callback callback, bool onlyGroupConfig);

 private:
  static void Send(const std::vector<std::string>& names, const std::map<std::string, std::uint32_t>* groups,
                   Callback callback, bool onlyGroupConfig);
};

}  // namespace BrindleCore::Network::RemoteConfig
