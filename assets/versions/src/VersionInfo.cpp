/*
 * Reads, checks, queries and writes a manifest that lists bundle records by group. Parse reads the
 * JSON text into a by-value document, enforces the size limits, drops unsound records and commits,
 * and moves the rest into the shared groups of a new manifest. Lookups then go through one named
 * group or search the groups in map order, and ToJson writes the same five fields that Parse
 * reads. Groups are held by shared pointer, so a cloned or merged manifest can hold the very group
 * objects of another, and a change to such a group shows in both.
 */
#include "assets/VersionInfo.h"

#include "assets/AssetNames.h"
#include "core/DebugUtil.h"
#include "engine/Json.h"
#include "engine/Text.h"

namespace BrindleCore::Asset {
namespace {

// The manifest as the document holds it, groups and commits by value; read into this,
// then moved into the shared objects of a VersionInfo.
struct Document {
  NullableString Version;
  engine::OrderedMap<std::string, VersionItemInfo> ResGroups;
  NullableString UniqueID;
  NullableString EngineVersion;
  std::optional<std::vector<ResPublicLibraryCommit>> ResPublicLibraryCommits;

  // The JSON names here must stay equal to the ones ToJson writes by hand, or a saved manifest
  // would not read back in full.
  static const engine::RecordType& Fields() {
    using engine::Field;
    static const engine::RecordType type = engine::Record<Document>(
        "VersionInfo", {Field<&Document::Version>("Version"), Field<&Document::ResGroups>("ResGroups"),
                        Field<&Document::UniqueID>("UniqueID"), Field<&Document::EngineVersion>("EngineVersion"),
                        Field<&Document::ResPublicLibraryCommits>("ResPublicLibraryCommits")});
    return type;
  }
};

// Why a record may not stand in a manifest, or "".
std::string RecordFault(const std::string& key, const AssetBundleInfo& record) {
  // The checks run in order and the first fault wins, so a record with a bad key and too many
  // dependencies reports only the key.
  std::string why;
  if (!AssetNames::IsValidBundleName(key, &why)) return why;
  // A missing AssetBundleName passes. One that is present must match, so a record under key "a"
  // that names itself "b" is a fault.
  if (record.AssetBundleName && *record.AssetBundleName != key) return "its AssetBundleName differs from its key";
  if (record.FromOutside && record.AssetBundlePathOutside &&
      !AssetNames::IsValidFileName(*record.AssetBundlePathOutside, &why))
    return "AssetBundlePathOutside: " + why;
  if (record.DependenciesBundleNames) {
    // Exactly kMaxDependencies entries still pass. The count comes first so that an oversized list
    // is refused before its names are checked.
    if (record.DependenciesBundleNames->size() > VersionInfo::kMaxDependencies) return "too many dependencies";
    for (const std::string& dependency : *record.DependenciesBundleNames) {
      if (!AssetNames::IsValidBundleName(dependency, &why)) return "dependency: " + why;
    }
  }
  return {};
}

void AppendText(std::string& out, const NullableString& text) { engine::AppendJson(out, text); }

void AppendText(std::string& out, const std::string& text) { engine::AppendJson(out, text); }

// The record `name` of group `key`, or null (logged by `caller` when `log`).
const AssetBundleInfo* RecordIn(const VersionInfo& info, std::string_view key, std::string_view name,
                                std::string_view caller) {
  const auto group = info.GetVersionItemInfo(key);
  if (group != nullptr && !name.empty()) {
    const auto found = group->AssetBundles.find(name);
    // The pointer outlives the local group handle because the manifest's own map still holds the
    // group. It is good only while that group keeps the record in place.
    if (found != group->AssetBundles.end()) return &found->second;
  }
  // An empty caller asks for a silent lookup, as GetAssetBundleByKeyAndName does.
  if (!caller.empty()) DebugUtil::LogError("{0}: no record of bundle '{1}' in group '{2}'", caller, name, key);
  return nullptr;
}

}  // namespace

// Makes a new map and a new commit list around the same group and commit objects. Adding a group
// to the copy leaves the original alone, but refreshing records inside an existing group changes
// both.
std::shared_ptr<VersionInfo> VersionInfo::Clone() const {
  auto copy = std::make_shared<VersionInfo>();
  copy->Version = Version;
  copy->UniqueID = UniqueID;
  copy->EngineVersion = EngineVersion;
  copy->ResGroups.reserve(ResGroups.size());
  for (const auto& [key, group] : ResGroups) copy->Add(key, group);
  copy->ResPublicLibraryCommits = ResPublicLibraryCommits;
  return copy;
}

// The first group under a key stays. A second one is logged and dropped, not merged; Refresh is
// the call that merges.
void VersionInfo::Add(const std::string& key, std::shared_ptr<VersionItemInfo> group) {
  if (!ResGroups.try_emplace(key, std::move(group)).second) {
    DebugUtil::LogError("VersionInfo.Add: group '{0}' is already in the manifest; the new group is ignored", key);
  }
}

// An unknown key takes the given group object itself, so caller and manifest then share it. A
// known key keeps its own group object and takes the records over one by one.
void VersionInfo::Refresh(const std::string& key, const std::shared_ptr<VersionItemInfo>& group) {
  const auto found = ResGroups.find(key);
  if (found == ResGroups.end()) {
    ResGroups.try_emplace(key, group);
    return;
  }
  // The identity check also keeps the loop below from refreshing a map while iterating over that
  // same map.
  if (group == nullptr || found->second == group) return;
  if (found->second == nullptr) found->second = std::make_shared<VersionItemInfo>();
  for (const auto& [name, record] : group->AssetBundles) found->second->Refresh(name, record);
}

// Null means either that the key is unknown or that it holds a null group; callers cannot tell the
// two apart.
std::shared_ptr<VersionItemInfo> VersionInfo::GetVersionItemInfo(std::string_view key) const {
  const auto found = ResGroups.find(key);
  return found == ResGroups.end() ? nullptr : found->second;
}

std::vector<std::string> VersionInfo::GetAssetBundlesByKey(std::string_view key) const {
  std::vector<std::string> names;
  if (const auto group = GetVersionItemInfo(key)) {
    names.reserve(group->AssetBundles.size());
    for (const auto& entry : group->AssetBundles) names.push_back(entry.first);
  }
  return names;
}

std::string VersionInfo::GetAssetBundleByKeyAndName(std::string_view key, std::string_view name) const {
  const AssetBundleInfo* record = RecordIn(*this, key, name, {});
  return record == nullptr ? std::string() : std::string(TextOf(record->AssetBundleName));
}

std::string VersionInfo::GetAssetBundleHash(std::string_view key, std::string_view name) const {
  const AssetBundleInfo* record = RecordIn(*this, key, name, "GetAssetBundleHash");
  return record == nullptr ? std::string() : std::string(TextOf(record->HashString));
}

std::string VersionInfo::GetAssetBundleMd5(std::string_view key, std::string_view name) const {
  const AssetBundleInfo* record = RecordIn(*this, key, name, "GetAssetBundleMd5");
  return record == nullptr ? std::string() : std::string(TextOf(record->Md5));
}

// Searches the groups in map order and returns the first match, so a name held by two groups
// yields the record of the earlier one. The pointer belongs to the group and must not be kept past
// a change to it.
const AssetBundleInfo* VersionInfo::FindRecord(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (const auto& [key, group] : ResGroups) {
    if (group == nullptr) continue;
    const auto found = group->AssetBundles.find(name);
    if (found != group->AssetBundles.end()) return &found->second;
  }
  return nullptr;
}

bool VersionInfo::GetAssetBundleFromOutside(std::string_view name) const {
  const AssetBundleInfo* record = FindRecord(name);
  return record != nullptr && record->FromOutside;
}

std::string VersionInfo::GetAssetBundleNameOutside(std::string_view name) const {
  const AssetBundleInfo* record = FindRecord(name);
  if (record == nullptr) {
    DebugUtil::LogError("GetAssetBundleNameOutside: no group holds bundle '{0}'", name);
    return {};
  }
  return std::string(TextOf(record->AssetBundleNameOutside));
}

// Faults of the manifest as a whole (size, JSON, Version, counts) fail the parse with null and a
// reason in `error`, which may be null. Faults of a single record or commit only drop that entry
// with a log.
std::shared_ptr<VersionInfo> VersionInfo::Parse(std::string_view text, std::string* error) {
  const auto fail = [&](std::string why) -> std::shared_ptr<VersionInfo> {
    if (error != nullptr) *error = std::move(why);
    return nullptr;
  };
  if (text.size() > kMaxTextBytes) return fail("manifest larger than " + std::to_string(kMaxTextBytes) + " bytes");
  Document document;
  if (const engine::Status read = engine::ReadJson(text, document); !read) return fail(read.Message());
  // The Version becomes one path segment of the download URLs, so a text that is not a single
  // segment fails the whole manifest. A missing Version is accepted here.
  if (document.Version && !AssetNames::IsUrlSegment(*document.Version))
    return fail("manifest Version is not a single URL segment");
  if (document.ResGroups.size() > kMaxGroups) return fail("manifest holds too many groups");
  std::size_t bundles = 0;
  // The bundle limit covers the whole manifest, not each group: groups of 3 and 4 records count as
  // 7.
  for (const auto& [key, group] : document.ResGroups) bundles += group.AssetBundles.size();
  if (bundles > kMaxBundles) return fail("manifest holds too many bundles");
  if (document.ResPublicLibraryCommits && document.ResPublicLibraryCommits->size() > kMaxCommits)
    return fail("manifest holds too many library commits");

  auto info = std::make_shared<VersionInfo>();
  info->Version = std::move(document.Version);
  info->UniqueID = std::move(document.UniqueID);
  info->EngineVersion = std::move(document.EngineVersion);
  info->ResGroups.reserve(document.ResGroups.size());
  for (auto& [key, group] : document.ResGroups) {
    auto shared = std::make_shared<VersionItemInfo>();
    shared->Version = std::move(group.Version);
    shared->UpdateWholeGroup = group.UpdateWholeGroup;
    // Records are checked one by one; the sound ones move over in their order.
    bool allSound = true;
    // This pass only looks. When no record has a fault, the whole map moves at once below instead
    // of being rebuilt entry by entry.
    for (const auto& [name, record] : group.AssetBundles) {
      if (!RecordFault(name, record).empty()) {
        allSound = false;
        break;
      }
    }
    if (allSound) {
      shared->AssetBundles = std::move(group.AssetBundles);
    } else {
      shared->AssetBundles.reserve(group.AssetBundles.size());
      for (auto& [name, record] : group.AssetBundles) {
        // The fault is worked out again because the first pass stopped at the first bad record and
        // kept no reasons.
        if (const std::string why = RecordFault(name, record); !why.empty()) {
          DebugUtil::LogError("manifest record of group '{0}' dropped: {1} ('{2}')", key, why,
                              engine::PrintableText(name, 128));
          continue;
        }
        shared->AssetBundles.try_emplace(name, std::move(record));
      }
    }
    // A group whose records were all dropped still goes in, as an empty group, so its key remains
    // known.
    info->ResGroups.try_emplace(key, std::move(shared));
  }
  if (document.ResPublicLibraryCommits) {
    for (ResPublicLibraryCommit& commit : *document.ResPublicLibraryCommits) {
      if (commit.Commit && !AssetNames::IsUrlSegment(*commit.Commit)) {
        DebugUtil::LogError("manifest library commit '{0}' dropped: its Commit is not a single URL segment",
                            engine::PrintableText(TextOf(commit.CustomName), 128));
        continue;
      }
      info->ResPublicLibraryCommits.push_back(std::make_shared<ResPublicLibraryCommit>(std::move(commit)));
    }
  }
  return info;
}

// Assembled by hand because groups and commits are shared pointers here, while the reflected
// document holds them by value. Only the members go through AppendJson.
std::string VersionInfo::ToJson() const {
  std::string out = "{\"Version\":";
  AppendText(out, Version);
  out += ",\"ResGroups\":{";
  bool first = true;
  for (const auto& [key, group] : ResGroups) {
    if (!first) out += ',';
    first = false;
    AppendText(out, key);
    out += ':';
    if (group != nullptr) {
      engine::AppendJson(out, *group);
    } else {
      out += "null";
    }
  }
  out += "},\"UniqueID\":";
  AppendText(out, UniqueID);
  out += ",\"EngineVersion\":";
  AppendText(out, EngineVersion);
  out += ",\"ResPublicLibraryCommits\":[";
  // The flag is reused for the second list; without the reset, the first commit would be preceded
  // by a comma.
  first = true;
  for (const auto& commit : ResPublicLibraryCommits) {
    if (!first) out += ',';
    first = false;
    if (commit != nullptr) {
      engine::AppendJson(out, *commit);
    } else {
      out += "null";
    }
  }
  out += "]}";
  return out;
}

}  // namespace BrindleCore::Asset
