// The settings of the Hearthbay side library ("Settings/HearthbayConfigController"): its
// resource servers, room folders, version code and resource entries, and the download URL
// and digest of each entry. Nothing in the client reads them at run time; the game logic
// may. Main thread.
#pragma once

#include "assets/ResFakeInfo.h"
#include "engine/OrderedMap.h"
#include "engine/Resources.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore::Asset {

class RoomFolderInfo : public BaseFolderInfo {
 public:
  static const engine::RecordType& Fields() { return BaseFolderInfo::Fields(); }
};

class RoomResFakeInfo : public BaseResFakeInfo {
 public:
  RoomResFakeInfo() = default;
  // The entry of `itemName` in the folder `baseInfo`, of the current settings' version
  // code: "<Path>/<item>.ab" locally, "<code>/<Path>/<item>.ab" on the server. "item"
  // depends on "dummymaterial.ab", "room" on that and the folder's item bundle.
  RoomResFakeInfo(const BaseFolderInfo& baseInfo, std::string_view itemName);

  std::string GetDownLoadUrl() const override;
  std::string GetDownLoadUrlForInitial() const override;

  static const engine::RecordType& Fields();
};

class HearthbayVersionFileItem : public BaseVersionFileItem {
 public:
  static const engine::RecordType& Fields() { return BaseVersionFileItem::Fields(); }
};

class HearthbayConfigEditor {};

class HearthbayConfigController : public engine::SettingsAsset {
 public:
  static constexpr std::string_view AssetConfigPath = "Settings/HearthbayConfigController";
  static std::shared_ptr<HearthbayConfigController> Instance();
  static std::string AssetBundleDownloadPath();

  std::string VersionFileName = "pathfile/pathfile_scene.json";
  std::string Res_Server_URL_Release;
  std::string Res_Server_URL_Beta;
  std::vector<RoomFolderInfo> RoomFolderInfos;
  std::vector<std::string> RoomChildFolders = {"2DRes", "Item", "Room"};
  bool UseCommonAnimator = false;
  int ResVersionCode = 0;
  std::vector<RoomResFakeInfo> FakeVersionInfos;

  const std::string& ResServerURL() const;
  const RoomResFakeInfo* GetRoomResInfoByABPath(std::string_view abPath) const;
  void RefreshMd5(const engine::OrderedMap<std::string, HearthbayVersionFileItem>& items, bool isIos);

  std::string_view TypeName() const override { return "HearthbayConfigController"; }
  static const engine::RecordType& Fields();
};

}  // namespace BrindleCore::Asset
