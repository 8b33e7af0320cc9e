// The shared resource libraries per platform ("Settings/ResPublicLibraryController").
// Main thread.
#pragma once

#include "assets/ResPublicLibraryCommit.h"
#include "engine/Resources.h"

#include <memory>
#include <string_view>
#include <vector>

namespace BrindleCore::Asset {

// Data holder only: Instance() hands out the settings object, Fields() names the four lists for
// the engine's records, and picking the list for a platform is left to the caller.
class ResPublicLibraryController : public engine::SettingsAsset {
 public:
  static constexpr std::string_view AssetConfigPath = "Settings/ResPublicLibraryController";
  static std::shared_ptr<ResPublicLibraryController> Instance();

  // The four lists share one element type, so code that handles one platform's libraries works
  // unchanged on the others.
  std::vector<ResPublicLibraryCommit> Commit_Android;
  std::vector<ResPublicLibraryCommit> Commit_iOS;
  std::vector<ResPublicLibraryCommit> Commit_Mac;
  std::vector<ResPublicLibraryCommit> Commit_Win;

  std::string_view TypeName() const override { return "ResPublicLibraryController"; }
  static const engine::RecordType& Fields();
};

}  // namespace BrindleCore::Asset
