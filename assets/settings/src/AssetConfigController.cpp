/*
 * Answers which bundles of a group are inside or outside ones and which ship in the initial
 * package, and gives access to the asset settings and the shared library settings. The group
 * queries scan Paths from the front and return copies, so callers may change the results without
 * touching the settings. Each settings class keeps one slot of its own, through which its
 * Instance() goes. The field tables nest: the settings list groups, and a group lists its bundle
 * states.
 */
#include "assets/AssetConfigController.h"
#include "assets/ResPublicLibraryController.h"

#include "SettingsSlot.h"
#include "core/DebugUtil.h"
#include "engine/Log.h"

#include <algorithm>
#include <unordered_set>

namespace BrindleCore::Asset {

void PretreatmentStreamDelegate::ExecutePretreatment() {
  engine::Log::Error("PretreatmentStreamDelegate.ExecutePretreatment");
}

const engine::RecordType& BundleState::Fields() {
  using engine::Field;
  // BundleGroup's Paths holds these records, so a field added to BundleState must be listed here
  // to be part of a group's table too.
  static const engine::RecordType type = engine::Record<BundleState>(
      "BundleState", {Field<&BundleState::Path>("Path"), Field<&BundleState::InInitialPacket>("InInitialPacket"),
                      Field<&BundleState::FromOutside>("FromOutside"), Field<&BundleState::NameOutside>("NameOutside"),
                      Field<&BundleState::GroupOutside>("GroupOutside"),
                      Field<&BundleState::PathOutside>("PathOutside")});
  return type;
}

const engine::RecordType& BundleGroup::Fields() {
  using engine::Field;
  static const engine::RecordType type = engine::Record<BundleGroup>(
      "BundleGroup", {Field<&BundleGroup::GroupName>("GroupName"), Field<&BundleGroup::Version>("Version"),
                      Field<&BundleGroup::GroupIndex>("GroupIndex"), Field<&BundleGroup::Paths>("Paths"),
                      Field<&BundleGroup::UpdateWholeAB>("UpdateWholeAB")});
  return type;
}

std::vector<std::string> BundleGroup::GetBundlePaths(bool inside) const {
  std::vector<std::string> out;
  for (const BundleState& state : Paths) {
    // The two flags are opposites: with `inside` true an entry passes when FromOutside is false,
    // and with `inside` false when it is true.
    if (state.FromOutside != inside) out.push_back(state.Path);
  }
  return out;
}

std::vector<std::string> BundleGroup::GetInInitialPacketPaths(bool inside) const {
  std::vector<std::string> out;
  for (const BundleState& state : Paths) {
    // Lower-casing makes these paths comparable with bundle names, whereas GetBundlePaths keeps
    // the authored case.
    if (state.FromOutside != inside && state.InInitialPacket) out.push_back(LowerAscii(state.Path));
  }
  return out;
}

bool BundleGroup::IsInInitialPacket(std::string_view path) const {
  // size() is unsigned, so for a two-character name size() - 3 would wrap to a huge number and
  // substr would keep the whole name instead of a stem.
  if (path.size() < 3) return false;
  // The ending is cut by length, without checking that it is ".ab": "maps/room1.ab" has 13
  // characters and leaves the first 10, "maps/room1".
  const std::string_view stem = path.substr(0, path.size() - 3);
  for (const BundleState& state : Paths) {
    // Only the authored Path is lower-cased, so the caller must pass a lower-case name;
    // "Maps/Room1.ab" matches nothing. The first match decides, even if a later entry with the
    // same path has another flag.
    if (LowerAscii(state.Path) == stem) return state.InInitialPacket;
  }
  return false;
}

std::vector<BundleState> BundleGroup::GetOutsideBundles() const {
  std::vector<BundleState> out;
  // Copies whole entries in authored order, so the outside name, group and path stay together.
  std::copy_if(Paths.begin(), Paths.end(), std::back_inserter(out), [](const BundleState& s) { return s.FromOutside; });
  return out;
}

std::vector<BundleState> BundleGroup::GetInInitialPacketOutsideBundles() const {
  std::vector<BundleState> out;
  std::copy_if(Paths.begin(), Paths.end(), std::back_inserter(out),
               [](const BundleState& s) { return s.FromOutside && s.InInitialPacket; });
  return out;
}

std::optional<BundleState> BundleGroup::GetBundleByPathOutside(std::string_view name) const {
  for (const BundleState& state : Paths) {
    // FromOutside is not tested here, only the text of PathOutside. As above, `name` has to be
    // lower-case already to match.
    if (LowerAscii(state.PathOutside) + ".ab" == name) return state;
  }
  return std::nullopt;
}

std::shared_ptr<AssetConfigController> AssetConfigController::Instance() {
  // The slot is created on the first call and lives until the program ends. Each call asks it
  // again through Get() instead of keeping a pointer here.
  static internal::SettingsSlot<AssetConfigController> slot(AssetConfigPath);
  return slot.Get();
}

// Counts every entry and puts its path into a set; the totals differ as soon as one path repeats,
// within a group or across groups. Paths "a", "b", "a" give 3 entries but 2 distinct paths, so the
// answer is false. Case counts as a difference, and settings without entries answer true.
bool AssetConfigController::IsPathsNoRepetition() const {
  std::size_t count = 0;
  std::unordered_set<std::string> distinct;
  for (const BundleGroup& group : Groups) {
    for (const BundleState& state : group.Paths) {
      ++count;
      distinct.insert(state.Path);
    }
  }
  return count == distinct.size();
}

const engine::RecordType& AssetConfigController::Fields() {
  using engine::Field;
  using C = AssetConfigController;
  // `Groups` brings in the BundleGroup table and, through its Paths, the BundleState table.
  static const engine::RecordType type = engine::Record<C>(
      "AssetConfigController",
      {Field<&C::RootVersion>("RootVersion"), Field<&C::IOSRootVersion>("IOSRootVersion"),
       Field<&C::VersionCode>("VersionCode"), Field<&C::IOSVersionCode>("IOSVersionCode"),
       Field<&C::UseAssetBundle>("UseAssetBundle"), Field<&C::CopyBundleToDownloadPath>("CopyBundleToDownloadPath"),
       Field<&C::ResPubLibraryUseAssetBundle>("ResPubLibraryUseAssetBundle"), Field<&C::Groups>("Groups"),
       Field<&C::ActivityResPaths>("ActivityResPaths"),
       Field<&C::EnhancedEncryptionSecret>("EnhancedEncryptionSecret")});
  return type;
}

std::shared_ptr<ResPublicLibraryController> ResPublicLibraryController::Instance() {
  // A slot separate from the one of the asset settings, so the two objects are obtained
  // independently.
  static internal::SettingsSlot<ResPublicLibraryController> slot(AssetConfigPath);
  return slot.Get();
}

const engine::RecordType& ResPublicLibraryController::Fields() {
  using engine::Field;
  using C = ResPublicLibraryController;
  // All four fields are lists of ResPublicLibraryCommit, whose own table describes the elements.
  static const engine::RecordType type = engine::Record<C>(
      "ResPublicLibraryController", {Field<&C::Commit_Android>("Commit_Android"), Field<&C::Commit_iOS>("Commit_iOS"),
                                     Field<&C::Commit_Mac>("Commit_Mac"), Field<&C::Commit_Win>("Commit_Win")});
  return type;
}

}  // namespace BrindleCore::Asset
