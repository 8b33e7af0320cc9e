// The folder patterns ("Settings/AssetConfigPrototype") that the authoring step expands
// into the groups of the asset settings, over a project's "Assets/Export/" folder. Meant
// for the packer, not for a device. Main thread.
#pragma once

#include "assets/AssetConfigController.h"
#include "assets/BundleGroup.h"
#include "engine/Resources.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace BrindleCore::Asset {

class AssetConfigPrototype : public engine::SettingsAsset {
 public:
  static constexpr std::string_view AssetConfigPath = "Settings/AssetConfigPrototype";
  static std::shared_ptr<AssetConfigPrototype> Instance();

  std::vector<BundleGroup> Groups;  // Paths hold folder patterns

  // Replaces settings.Groups[i] for every prototype group i by the folders below
  // `projectRoot`/"Assets/Export/" that its patterns match: a pattern holding "\/" after its
  // first character matches whole folder paths at any depth, any other the names of the
  // folders directly in its folder; a folder qualifies when it directly holds a file whose
  // name does not begin with "." and it is not one of the ActivityResPaths; initial-package
  // patterns win over plain ones for the same folder; entries end sorted by Path. With
  // `includeOutside` false, the settings' FromOutside entries stay and no new ones come.
  // Groups of `settings` beyond the prototype's stay. False, with nothing changed, when the
  // settings hold fewer groups than the prototype.
  bool Modify(AssetConfigController& settings, bool includeOutside, const std::filesystem::path& projectRoot) const;

  std::string_view TypeName() const override { return "AssetConfigPrototype"; }
  static const engine::RecordType& Fields();
};

}  // namespace BrindleCore::Asset
