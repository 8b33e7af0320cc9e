// The settings asset that maps a sprite atlas's name to the paths of its high- and
// standard-definition variants, and the edit-time refresh of that table from the atlas
// files of a project folder. Read-only at run time; Instance() from any thread, the
// refresh on the main thread.
#pragma once

#include "core/SettingsInstance.h"
#include "engine/Fields.h"
#include "engine/Resources.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One atlas. Paths are relative to the atlases' export root, use "/" and carry no
// extension ("Atlas/Hd/Common").
class AtlasPathNode {
 public:
  std::string AtlasName;  // without extension
  std::string HdPath;
  std::string SdPath;

  static const engine::RecordType& Fields();
};

// Filled by field name from the built-in resource "Settings/AtlasConfigController".
class AtlasConfigController : public engine::SettingsAsset {
 public:
  static constexpr std::string_view AtlasConfigPath = "Settings/AtlasConfigController";

  // The asset in effect, loaded on first access; never null. A missing or unreadable file
  // is logged (naming it) and answered with an empty table, and is tried again on the
  // next access. Any thread.
  static std::shared_ptr<const AtlasConfigController> Instance();

  // The node of the atlas `atlasName`, or null. A name with folders ("Ui/Common/Main") is
  // looked up by its last part; the first node in list order whose AtlasName equals it
  // exactly (case-sensitive) wins. The node belongs to this asset.
  const AtlasPathNode* GetAtlasPath(std::string_view atlasName) const;

  // Edit time: refreshes the table from the "*.spriteatlas" files under the folder named by
  // the data folder followed directly by `path` (nothing happens when it does not exist).
  // Folders are walked depth first, a folder's own files before its subfolders, entries in
  // ordinal name order so that the table comes out the same on every machine. Files whose
  // name holds ".SD" are skipped; every other file's full name is logged. Its path below
  // the first "Export/" gives the atlas's path: under a "/Sd/" folder it sets SdPath only,
  // elsewhere both paths. A file with no "Export/" in its path is logged as an error and
  // left out. REQUIRES: a runtime exists; main thread.
  void ParseAtlasPath(std::string_view path);

  static const engine::RecordType& Fields();
  std::string_view TypeName() const override { return "AtlasConfigController"; }

  // In insertion order; empty in an asset never filled.
  std::vector<AtlasPathNode> AtlasPathNodeList;

 private:
  void SearchDirectory(const std::filesystem::path& path);
  void GetFileName(const std::filesystem::path& path);
  void AddAtlasPathNode(std::string atlasName, std::string fullPath);
  static void RefreshAtlasPath(AtlasPathNode& atlasPathNode, std::string relativePath);

  static BrindleCore::SettingsInstance<AtlasConfigController> _instance;
};
