/*
 * Describes downloadable room bundles and gives access to the settings that list them, together
 * with server addresses and a resource version. An entry takes the version from the settings when
 * it is built and later joins a server address, the platform folder and its lowercased path into a
 * URL. Lookup, MD5 refresh and server choice are left to shared helpers.
 */
#include "assets/HearthbayConfigController.h"

#include "SettingsSlot.h"
#include "SideLibrary.h"

#include <fmt/format.h>

namespace BrindleCore::Asset {

RoomResFakeInfo::RoomResFakeInfo(const BaseFolderInfo& baseInfo, std::string_view itemName) {
  auto settings = HearthbayConfigController::Instance();
  InInitialPacket = baseInfo.InInitialPacket;
  // The version is written into the paths below, so an entry built earlier keeps its old paths
  // when the settings change.
  VersionCode = settings != nullptr ? settings->ResVersionCode : 0;
  // With version 12, path "Room/A" and item "item" this gives "12/Room/A/item.ab", while the local
  // path is "Room/A/item.ab".
  DownloadABPath = fmt::format("{0}/{1}/{2}.ab", VersionCode, baseInfo.Path, itemName);
  TargetPath = DownloadABPath;
  LocalABPath = fmt::format("{0}/{1}.ab", baseInfo.Path, itemName);
  const std::string item = LowerAscii(itemName);
  if (item == "item") {
    DependenciesBundleNames = {"dummymaterial.ab"};
  } else if (item == "room") {
    // A room also needs the item bundle from its own folder. That name is lowercased,
    // "room/a/item.ab" in the example, whereas LocalABPath keeps its case.
    DependenciesBundleNames = {"dummymaterial.ab", LowerAscii(fmt::format("{0}/{1}.ab", baseInfo.Path, "item"))};
  }
}

std::string RoomResFakeInfo::GetDownLoadUrl() const {
  return fmt::format("{0}/{1}", HearthbayConfigController::AssetBundleDownloadPath(), LowerAscii(DownloadABPath));
}

std::string RoomResFakeInfo::GetDownLoadUrlForInitial() const {
  auto settings = HearthbayConfigController::Instance();
  // Reads the beta address directly, so the server choice made in ResServerURL has no effect on
  // this URL.
  const std::string beta = settings != nullptr ? settings->Res_Server_URL_Beta : std::string();
  return fmt::format("{0}/{1}", beta + "android", LowerAscii(DownloadABPath));
}

const engine::RecordType& RoomResFakeInfo::Fields() {
  // The record below lists only the base fields, so a data member added to this type would be left
  // out of it; this check is there to stop such a build.
  static_assert(sizeof(RoomResFakeInfo) == sizeof(BaseResFakeInfo), "the entry adds no data to its base");
  static const engine::RecordType type("RoomResFakeInfo", BaseFields());
  return type;
}

std::shared_ptr<HearthbayConfigController> HearthbayConfigController::Instance() {
  static internal::SettingsSlot<HearthbayConfigController> slot(AssetConfigPath);
  return slot.Get();
}

std::string HearthbayConfigController::AssetBundleDownloadPath() {
  auto settings = Instance();
  // No slash is inserted, so the address has to bring its own. Without settings the result is just
  // "android".
  return (settings != nullptr ? settings->ResServerURL() : std::string()) + "android";
}

const std::string& HearthbayConfigController::ResServerURL() const {
  return internal::ServerByEnvironment(Res_Server_URL_Release, Res_Server_URL_Beta);
}

const RoomResFakeInfo* HearthbayConfigController::GetRoomResInfoByABPath(std::string_view abPath) const {
  return internal::FindByLocalABPath(FakeVersionInfos, abPath);
}

void HearthbayConfigController::RefreshMd5(const engine::OrderedMap<std::string, HearthbayVersionFileItem>& items,
                                           bool isIos) {
  internal::RefreshMd5(FakeVersionInfos, items, isIos);
}

const engine::RecordType& HearthbayConfigController::Fields() {
  using engine::Field;
  using C = HearthbayConfigController;
  // Built on the first call and shared by later ones; a new setting needs its own entry here to be
  // part of the record.
  static const engine::RecordType type = engine::Record<C>(
      "HearthbayConfigController",
      {Field<&C::VersionFileName>("VersionFileName"), Field<&C::Res_Server_URL_Release>("Res_Server_URL_Release"),
       Field<&C::Res_Server_URL_Beta>("Res_Server_URL_Beta"), Field<&C::RoomFolderInfos>("RoomFolderInfos"),
       Field<&C::RoomChildFolders>("RoomChildFolders"), Field<&C::UseCommonAnimator>("UseCommonAnimator"),
       Field<&C::ResVersionCode>("ResVersionCode"), Field<&C::FakeVersionInfos>("FakeVersionInfos")});
  return type;
}

}  // namespace BrindleCore::Asset
