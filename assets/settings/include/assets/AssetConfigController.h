// The asset settings every run reads (the built-in resource
// "Settings/AssetConfigController"): bundle groups, the remote manifest's version code,
// the local and bundle modes and the bundle decryption secret. Main thread.
#pragma once

#include "assets/BundleGroup.h"
#include "assets/PretreatmentStreamDelegate.h"
#include "engine/Fields.h"
#include "engine/Resources.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore::Asset {

class AssetConfigController : public engine::SettingsAsset {
 public:
  static constexpr std::string_view AssetConfigPath = "Settings/AssetConfigController";

  // The settings of the current runtime's built-in resources, loaded on first use and kept
  // (changes to it, such as UseAssetBundle, last while it lives); loaded again once
  // destroyed or under another runtime. Null when the asset is missing or unreadable.
  static std::shared_ptr<AssetConfigController> Instance();

  std::string RootVersion = "v1_0_0";
  std::string IOSRootVersion = "v1_0_0";
  std::string VersionCode = "1";  // names the remote manifest "Version.{code}.txt"
  std::string IOSVersionCode = "1";
  bool UseAssetBundle = false;
  bool CopyBundleToDownloadPath = false;
  bool ResPubLibraryUseAssetBundle = true;
  std::vector<BundleGroup> Groups;
  std::vector<std::string> ActivityResPaths;
  std::shared_ptr<PretreatmentStreamDelegate> ProjectPretreatmentDelegate;  // not stored
  std::string EnhancedEncryptionSecret;

  // No effect.
  void ApplyPrototype() {}
  bool LocalMode() const { return CopyBundleToDownloadPath; }
  bool BundleMode() const { return !CopyBundleToDownloadPath || UseAssetBundle; }
  // True when no Path occurs twice across all groups (exact, case-sensitive).
  bool IsPathsNoRepetition() const;

  std::string_view TypeName() const override { return "AssetConfigController"; }
  static const engine::RecordType& Fields();
};

}  // namespace BrindleCore::Asset
