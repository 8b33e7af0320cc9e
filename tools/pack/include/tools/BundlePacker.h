// The bundle packer (brindle-pack): turns a project's export folder and asset settings into
// bundles, the server tree with the remote manifest, the shared libraries' trees, and the
// app package (built-in manifest and initial package). The same input gives the same bytes.
// Any thread; one pack at a time per output folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// What to pack. The project root holds "Assets/Export/" and "Settings/" with the asset
// settings (AssetConfigController.json), optionally their prototype
// (AssetConfigPrototype.json, expanded when `expandPrototype`) and the shared libraries
// (ResPublicLibraryController.json).
struct PackOptions {
  std::filesystem::path projectRoot;
  std::filesystem::path output;
  std::string version;  // the resource version, one URL segment ("v1_0_1")
  std::string uniqueId;
  std::string engineVersion = "2020.3.34f1";
  bool expandPrototype = false;
};

// Where the pack writes, below the output folder:
//   server/android/Version.<VersionCode>.txt        the remote manifest
//   server/android/<version>/<bundle name>          the bundles of the resource server
//   library/<CustomName>/android/<Commit>/v10000_0_1/<path outside>   shared-library bundles
//   library/<CustomName>/android/<Commit>/Version.10000.txt           their manifest
//   package/versionfile/Version.txt                 the built-in manifest
//   package/Settings/AssetConfigController.json     the asset settings the bundles follow
//   package/assetpack/<bundle name>                 the initial package (streaming assets)
// The package folder is a resources overlay for the app, beside its streaming assets.
struct PackLayout {
  static std::filesystem::path ServerRoot(const std::filesystem::path& output) { return output / "server"; }
  static std::filesystem::path LibraryRoot(const std::filesystem::path& output, std::string_view name) {
    return output / "library" / std::string(name);
  }
  static std::filesystem::path PackageRoot(const std::filesystem::path& output) { return output / "package"; }
};

struct PackReport {
  std::vector<std::string> errors;    // the pack wrote nothing when there is any
  std::vector<std::string> warnings;  // empty folders, repeated paths, dependency cycles
  std::size_t bundles = 0;            // on the resource server
  std::size_t libraryBundles = 0;
  std::size_t initialPackage = 0;
  std::uint64_t bytes = 0;            // of all bundle files written
  std::string remoteManifest;         // its text

  bool ok() const { return errors.empty(); }
};

// Packs `options`. Errors found before anything is written leave the output untouched: a
// missing project or export folder or settings file, a bundle folder that does not exist,
// a bundle, entry or dependency name the name check refuses, a dependency on a bundle the
// settings do not list, a library the settings do not know, a version that is not one URL
// segment, a file that cannot be read, an entry whose extension no asset type loads
// ("terrain.bin"), an entry that does not build as the type its extension gives (as the
// engine's bundles read it), two entries of a bundle that answer
// one name for one type ("a.txt" and "a.json" both answer "a" as a text asset). A file
// that cannot be written is an error too, found while writing.
PackReport PackProject(const PackOptions& options);

// Packs the files of one folder (not its sub-folders) into the single bundle `bundleName`
// at `output`, plain, written crash-safely: a bundle that the app ships inside one of its
// built-in resources. Errors as PackProject's, and nothing is written when there is any.
PackReport PackFolder(const std::filesystem::path& folder, const std::string& bundleName,
                      const std::filesystem::path& output);

// "packed N bundles (B bytes) ..." and one line per warning and error.
std::string FormatPackSummary(const PackReport& report, const PackOptions& options);

// The command line: --project DIR --out DIR --version V --unique-id ID
// [--engine-version V] [--prototype], or --folder DIR --bundle-name NAME --out FILE for one
// bundle of one folder (PackFolder). Prints the summary; returns 0 after a pack, 1 on
// errors, 2 for a usage error.
int RunPack(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace tools
