/*
 * Builds the field tables of the bundle record, the manifest group and the shared library record,
 * fills a group's bundle map, and composes a shared library's addresses. The table functions stand
 * alone and build their table on first use. Add keeps the record already stored under a key, while
 * the Refresh overloads overwrite one record or replace the whole map. The address functions all
 * start from GetServerURL, which picks the server, and then append fixed path parts around Commit.
 */
#include "assets/AssetBundleInfo.h"
#include "assets/ResPublicLibraryCommit.h"
#include "assets/VersionItemInfo.h"

#include "core/ConfigurationController.h"
#include "core/DebugUtil.h"

namespace BrindleCore::Asset {

const engine::RecordType& AssetBundleInfo::Fields() {
  using engine::Field;
  // A function-local static is built once, on the first call, and later calls return the same
  // object. The names given as text are separate from the members, so renaming a member does not
  // change its name in the table.
  static const engine::RecordType type = engine::Record<AssetBundleInfo>(
      "AssetBundleInfo", {Field<&AssetBundleInfo::AssetBundleName>("AssetBundleName"),
                          Field<&AssetBundleInfo::DependenciesBundleNames>("DependenciesBundleNames"),
                          Field<&AssetBundleInfo::HashString>("HashString"),
                          Field<&AssetBundleInfo::Md5>("Md5"),
                          Field<&AssetBundleInfo::Crc>("Crc"),
                          Field<&AssetBundleInfo::State>("State"),
                          Field<&AssetBundleInfo::FromOutside>("FromOutside"),
                          Field<&AssetBundleInfo::AssetBundleNameOutside>("AssetBundleNameOutside"),
                          Field<&AssetBundleInfo::AssetBundleGroupOutside>("AssetBundleGroupOutside"),
                          Field<&AssetBundleInfo::AssetBundlePathOutside>("AssetBundlePathOutside")});
  return type;
}

const engine::RecordType& VersionItemInfo::Fields() {
  using engine::Field;
  static const engine::RecordType type = engine::Record<VersionItemInfo>(
      "VersionItemInfo", {Field<&VersionItemInfo::AssetBundles>("AssetBundles"),
                          Field<&VersionItemInfo::Version>("Version"),
                          Field<&VersionItemInfo::UpdateWholeGroup>("UpdateWholeGroup")});
  return type;
}

void VersionItemInfo::Add(const std::string& key, const AssetBundleInfo& record) {
  // try_emplace leaves an existing record untouched and reports false in `second`; that result
  // alone tells a duplicate from a new key, with no separate lookup.
  if (!AssetBundles.try_emplace(key, record).second) {
    DebugUtil::LogError("VersionItemInfo.Add: bundle '{0}' is already in the group; the new record is ignored", key);
  }
}

void VersionItemInfo::Refresh(const std::string& key, const AssetBundleInfo& record) {
  AssetBundles.insert_or_assign(key, record);
}

void VersionItemInfo::Refresh(const engine::OrderedMap<std::string, AssetBundleInfo>& records) {
  // Passing the group's own map must leave it as it is: without this return, clear() would empty
  // the source before the loop copies from it.
  if (&records == &AssetBundles) return;
  AssetBundles.clear();
  AssetBundles.reserve(records.size());
  // Unlike Add, no duplicate can turn up here, since the source is itself a map with unique keys
  // and the target was just emptied.
  for (const auto& [key, record] : records) AssetBundles.try_emplace(key, record);
}

const engine::RecordType& ResPublicLibraryCommit::Fields() {
  using engine::Field;
  static const engine::RecordType type = engine::Record<ResPublicLibraryCommit>(
      "ResPublicLibraryCommit", {Field<&ResPublicLibraryCommit::CustomName>("CustomName"),
                                 Field<&ResPublicLibraryCommit::Res_Server_URL_Release>("Res_Server_URL_Release"),
                                 Field<&ResPublicLibraryCommit::Res_Server_URL_Beta>("Res_Server_URL_Beta"),
                                 Field<&ResPublicLibraryCommit::Commit>("Commit")});
  return type;
}

std::string ResPublicLibraryCommit::GetServerURL(bool forceBeta) const {
  // With `forceBeta` the SDK settings are not consulted at all; otherwise Instance() is
  // dereferenced, so those settings must be available by then.
  const bool beta = forceBeta || ConfigurationController::Instance()->version != VersionStatus::RELEASE;
  return std::string(TextOf(beta ? Res_Server_URL_Beta : Res_Server_URL_Release));
}

std::string ResPublicLibraryCommit::GetVersionFileUrl(bool forceBeta) const {
  // The parts are joined as they stand, so the server address must not end with "/". Server "S"
  // and Commit "r5" give "S/android/r5/Version.10000.txt".
  return GetServerURL(forceBeta) + "/android/" + std::string(TextOf(Commit)) + "/Version.10000.txt";
}

std::string ResPublicLibraryCommit::GetResServerURL(bool forceBeta) const {
  return GetServerURL(forceBeta) + "/android/" + std::string(TextOf(Commit)) + "/v10000_0_1";
}

}  // namespace BrindleCore::Asset
