// The settings of the Kettlework side library ("Settings/KettleworkGameConfigController"):
// its resource servers, folders, maps, version code and resource entries, and the download
// URL and digest of each entry. Nothing in the client reads them at run time; the game
// logic may. Main thread.
#pragma once

#include "assets/ResFakeInfo.h"
#include "engine/OrderedMap.h"
#include "engine/Resources.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore::Asset {

class KettleworkFolderInfo {
 public:
  std::string LocalPath;
  std::string RemotePath;
  static const engine::RecordType& Fields();
};

class KettleworkMapInfo {
 public:
  int LocalId = 0;
  int RemoteId = 0;
  bool InInitialPacket = false;
  static const engine::RecordType& Fields();
};

class KettleworkGameFakeInfo : public BaseResFakeInfo {
 public:
  KettleworkGameFakeInfo() = default;
  // An entry of the current settings' version code: "<localPath>.ab" locally,
  // "<code>/<remotePath>.ab" on the server, no dependencies.
  KettleworkGameFakeInfo(bool inInitialPacket, std::string_view localPath, std::string_view remotePath);

  std::string GetDownLoadUrl() const override;
  std::string GetDownLoadUrlForInitial() const override;

  static const engine::RecordType& Fields();
};

class KettleworkGameVersionFileItem : public BaseVersionFileItem {
 public:
  static const engine::RecordType& Fields() { return BaseVersionFileItem::Fields(); }
};

class KettleworkGameConfigEditor {};

class KettleworkGameConfigController : public engine::SettingsAsset {
 public:
  static constexpr std::string_view AssetConfigPath = "Settings/KettleworkGameConfigController";
  // The settings loaded from the built-in resources, loaded again once destroyed; null
  // when there are none.
  static std::shared_ptr<KettleworkGameConfigController> Instance();
  // ResServerURL of Instance() followed directly by "android"; "android" alone without settings.
  static std::string AssetBundleDownloadPath();

  std::string VersionFileName = "pathfile/pathfile_kettlework.json";
  std::string Res_Server_URL_Release;
  std::string Res_Server_URL_Beta;
  std::vector<KettleworkFolderInfo> FolderPaths;
  std::vector<KettleworkMapInfo> MapInfos;
  int ResVersionCode = 0;
  std::vector<KettleworkGameFakeInfo> FakeVersionInfos;

  // The release server in a RELEASE environment of the SDK settings, the beta one otherwise.
  const std::string& ResServerURL() const;
  // The first entry whose local bundle name equals `abPath`, compared lower-cased; null
  // when none does. The pointer lives as long as the entries are not changed.
  const KettleworkGameFakeInfo* GetRoomResInfoByABPath(std::string_view abPath) const;
  // Copies into each entry the digest of the first item, in the map's order, of the same
  // version code and target path (compared lower-cased): into Md5Ios when `isIos`, else
  // into Md5. Entries without a match keep theirs.
  void RefreshMd5(const engine::OrderedMap<std::string, KettleworkGameVersionFileItem>& items, bool isIos);

  std::string_view TypeName() const override { return "KettleworkGameConfigController"; }
  static const engine::RecordType& Fields();
};

}  // namespace BrindleCore::Asset
