/*
 * Pairs local bundle names with versioned remote ones for a game's folders and maps, and gives
 * access to the settings that hold these entries. The local and remote paths are given separately,
 * so a bundle may have a different name on the server than on the device. Entries read the
 * resource version on construction and the server address only when a URL is requested, so the two
 * can come from different states of the settings.
 */
#include "assets/KettleworkGameConfigController.h"

#include "SettingsSlot.h"
#include "SideLibrary.h"

#include <fmt/format.h>

namespace BrindleCore::Asset {

const engine::RecordType& KettleworkFolderInfo::Fields() {
  using engine::Field;
  using C = KettleworkFolderInfo;
  // A function-local static is initialized once, so the returned reference stays valid for later
  // callers.
  static const engine::RecordType type = engine::Record<C>(
      "KettleworkFolderInfo", {Field<&C::LocalPath>("LocalPath"), Field<&C::RemotePath>("RemotePath")});
  return type;
}

const engine::RecordType& KettleworkMapInfo::Fields() {
  using engine::Field;
  using C = KettleworkMapInfo;
  static const engine::RecordType type = engine::Record<C>(
      "KettleworkMapInfo", {Field<&C::LocalId>("LocalId"), Field<&C::RemoteId>("RemoteId"),
                            Field<&C::InInitialPacket>("InInitialPacket")});
  return type;
}

KettleworkGameFakeInfo::KettleworkGameFakeInfo(bool inInitialPacket, std::string_view localPath,
                                               std::string_view remotePath) {
  auto settings = KettleworkGameConfigController::Instance();
  InInitialPacket = inInitialPacket;
  // Without settings the version falls back to 0, and the remote path then starts with "0/".
  VersionCode = settings != nullptr ? settings->ResVersionCode : 0;
  LocalABPath = fmt::format("{0}.ab", localPath);
  // Only the remote path carries the version: local "maps/1" and remote "maps/9" with version 3
  // give "maps/1.ab" and "3/maps/9.ab".
  DownloadABPath = fmt::format("{0}/{1}.ab", VersionCode, remotePath);
  TargetPath = DownloadABPath;
}

std::string KettleworkGameFakeInfo::GetDownLoadUrl() const {
  // Lowercasing covers only the bundle path; the server address keeps its case. The stored
  // DownloadABPath is not changed either.
  return fmt::format("{0}/{1}", KettleworkGameConfigController::AssetBundleDownloadPath(), LowerAscii(DownloadABPath));
}

std::string KettleworkGameFakeInfo::GetDownLoadUrlForInitial() const {
  auto settings = KettleworkGameConfigController::Instance();
  // Takes the beta address whatever ResServerURL would select; without settings the URL starts
  // with "android/".
  const std::string beta = settings != nullptr ? settings->Res_Server_URL_Beta : std::string();
  return fmt::format("{0}/{1}", beta + "android", LowerAscii(DownloadABPath));
}

const engine::RecordType& KettleworkGameFakeInfo::Fields() {
  // Requires the base to have virtual functions and this type to be no larger than the base, since
  // the record built below knows only the base's fields.
  static_assert(std::is_polymorphic_v<BaseResFakeInfo> && sizeof(KettleworkGameFakeInfo) == sizeof(BaseResFakeInfo),
                "the entry adds no data to its base");
  static const engine::RecordType type("KettleworkGameFakeInfo", BaseFields());
  return type;
}

std::shared_ptr<KettleworkGameConfigController> KettleworkGameConfigController::Instance() {
  // The slot outlives the call and keeps the asset between calls. Callers get shared ownership, so
  // a pointer they hold stays valid even if the slot loads the asset again.
  static internal::SettingsSlot<KettleworkGameConfigController> slot(AssetConfigPath);
  return slot.Get();
}

std::string KettleworkGameConfigController::AssetBundleDownloadPath() {
  auto settings = Instance();
  // The platform folder is appended directly: "host/" becomes "host/android", but "host" becomes
  // "hostandroid".
  return (settings != nullptr ? settings->ResServerURL() : std::string()) + "android";
}

const std::string& KettleworkGameConfigController::ResServerURL() const {
  return internal::ServerByEnvironment(Res_Server_URL_Release, Res_Server_URL_Beta);
}

const KettleworkGameFakeInfo* KettleworkGameConfigController::GetRoomResInfoByABPath(std::string_view abPath) const {
  return internal::FindByLocalABPath(FakeVersionInfos, abPath);
}

void KettleworkGameConfigController::RefreshMd5(
    const engine::OrderedMap<std::string, KettleworkGameVersionFileItem>& items, bool isIos) {
  internal::RefreshMd5(FakeVersionInfos, items, isIos);
}

const engine::RecordType& KettleworkGameConfigController::Fields() {
  using engine::Field;
  using C = KettleworkGameConfigController;
  // The text names are written separately from the members, so renaming a member leaves its name
  // in the record unchanged unless the string is edited too.
  static const engine::RecordType type = engine::Record<C>(
      "KettleworkGameConfigController",
      {Field<&C::VersionFileName>("VersionFileName"), Field<&C::Res_Server_URL_Release>("Res_Server_URL_Release"),
       Field<&C::Res_Server_URL_Beta>("Res_Server_URL_Beta"), Field<&C::FolderPaths>("FolderPaths"),
       Field<&C::MapInfos>("MapInfos"), Field<&C::ResVersionCode>("ResVersionCode"),
       Field<&C::FakeVersionInfos>("FakeVersionInfos")});
  return type;
}

}  // namespace BrindleCore::Asset
