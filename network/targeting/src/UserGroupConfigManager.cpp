/*
 * Asks the server which group the player has in each named configuration and keeps the answer in
 * the save. Both Request forms end in Send, one with names alone and one with the group numbers
 * already known. The callback runs first, then the groups are saved and one event is sent for
 * each.
 */
#include "network/UserGroupConfigManager.h"

#include "core/DebugUtil.h"
#include "network/APIManager.h"
#include "network/CommonGameEvents.h"
#include "network/CommonRecord.h"

#include "bi.pb.h"
#include "remote_config.pb.h"

#include <algorithm>
#include <memory>

namespace BrindleCore::Network::RemoteConfig {
namespace {

namespace Protocol = API::Protocol;
using Protocol::BiEventCommon;

}  // namespace

void UserGroupConfigManager::Request(const std::vector<std::string>& configNames, Callback callback,
                                     bool onlyGroupConfig) {
  Send(configNames, nullptr, std::move(callback), onlyGroupConfig);
}

void UserGroupConfigManager::Request(const std::map<std::string, std::uint32_t>& configs, Callback callback,
                                     bool onlyGroupConfig) {
  // With nothing to ask for, no request goes out and the callback is not called.
  if (configs.empty()) return;
  std::vector<std::string> names;
  for (const auto& entry : configs) names.push_back(entry.first);
  // The pointer to `configs` is good only during this call; Send copies the entries into the
  // request and does not keep it.
  Send(names, &configs, std::move(callback), onlyGroupConfig);
}

void UserGroupConfigManager::Send(const std::vector<std::string>& names,
                                  const std::map<std::string, std::uint32_t>* groups, Callback callback,
                                  bool onlyGroupConfig) {
  Protocol::CGetSegmentationConfig request;
  for (const std::string& name : names) request.add_config_key(name);
  if (groups != nullptr) {
    for (const auto& [name, group] : *groups) (*request.mutable_config_group_id())[name] = group;
  }
  request.set_only_group_config(onlyGroupConfig);
  // Kept as a plain flag because the caller's map may be gone when the answer arrives.
  const bool byNames = groups == nullptr;
  auto shared = std::make_shared<Callback>(std::move(callback));
  API::APIManager::Instance()->Send<Protocol::CGetSegmentationConfig, Protocol::SGetSegmentationConfig>(
      request,
      [shared, byNames](const Protocol::SGetSegmentationConfig& reply) {
        // The callback sees the save as it was before this answer. The reply is lent for the call
        // only, so a callback that needs it later must copy it.
        if (*shared) (*shared)(true, &reply);
        const auto save = API::GetCommonRecordSource();
        if (byNames) save->SetCampaignTypeCode(reply.campaign_type_code());
        std::vector<std::pair<std::string, std::uint32_t>> entries(reply.group_id_data().begin(),
                                                                   reply.group_id_data().end());
        // A protobuf map has no fixed order; sorting by name makes the order of the writes and
        // events repeatable.
        std::sort(entries.begin(), entries.end());
        for (const auto& [name, group] : entries) {
          save->SetRemoteGroupIdData(name, group);
          API::SendCommonGameEvent(BiEventCommon::COMMON_GAME_EVENT_TYPE_USER_GROUP_CONFIG_SUCCESS,
                                   {name, std::to_string(group)});
        }
      },
      [shared](API::ErrorCode, const std::string& message, const Protocol::SGetSegmentationConfig*) {
        API::SendCommonGameEvent(BiEventCommon::COMMON_GAME_EVENT_TYPE_USER_GROUP_CONFIG_FAILURE, {message});
        DebugUtil::LogError("{0}", "### SGetSegmentationConfig response Error ###" + message);
        if (*shared) (*shared)(false, nullptr);
      });
}

}  // namespace BrindleCore::Network::RemoteConfig
