/*
 * Packs in two passes over a list of Planned records. The first reads the export folders, checks
 * names, dependencies and entries, and gathers the faults in the report's error list; the second
 * starts only if that list is empty, and builds the containers, describes them in the manifest,
 * removes the old output trees and writes the new ones. Lower-cased bundle names join the steps:
 * dependencies, cycle search and initial package all look bundles up by them. Packing one folder
 * shares the collecting and entry checks but makes no manifest.
 */
#include "tools/BundlePacker.h"

#include "assets/AssetConfigController.h"
#include "assets/AssetConfigPrototype.h"
#include "assets/AssetNames.h"
#include "assets/AssetUtils.h"
#include "assets/ResPublicLibraryController.h"
#include "assets/VersionInfo.h"
#include "engine/Bundle.h"
#include "engine/FileEnv.h"
#include "engine/Json.h"
#include "engine/Resources.h"

#include "EntryChecks.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace tools {
namespace {

namespace Asset = BrindleCore::Asset;
namespace fs = std::filesystem;

// The optional ".bundle.json" of a bundle folder.
struct BundleFile {
  std::vector<std::string> dependencies;
  static const engine::RecordType& Fields() {
    static const engine::RecordType type =
        engine::Record<BundleFile>("BundleFile", {engine::Field<&BundleFile::dependencies>("dependencies")});
    return type;
  }
};

// One bundle to pack, from one settings entry.
struct Planned {
  // In a project pack "UI/Login" becomes "ui/login.ab"; PackFolder sets the caller's name as it
  // stands.
  std::string name;  // lower(Path) + ".ab"
  std::string group;
  Asset::BundleState state;
  std::vector<std::pair<std::string, std::string>> entries;  // name, bytes
  // nullopt when the folder has no ".bundle.json", an empty list when that file names none. Checks
  // treat both as no dependencies, but the manifest record receives the value as it is.
  std::optional<std::vector<std::string>> dependencies;
  // Filled only after the checks have passed, and kept until the end because the same bytes go to
  // the server or library tree and again to the initial package.
  std::string bytes;  // the container
  Asset::AssetBundleInfo record;
};

std::string Hex(const unsigned char* bytes, std::size_t size) {
  return Asset::AssetUtils::FormatMD5({bytes, size});
}

// The build hash: a digest of the entries' names and bytes, so it does not follow the key.
std::string HashOf(const Planned& bundle) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  for (const auto& [name, bytes] : bundle.entries) {
    const std::uint64_t size = bytes.size();
    // The NUL and the size mark where each name and content end. Without them an entry "a" holding
    // "bc" and an entry "ab" holding "c" would feed the digest the same bytes.
    EVP_DigestUpdate(context, name.data(), name.size() + 1);  // with its NUL
    EVP_DigestUpdate(context, &size, sizeof size);
    EVP_DigestUpdate(context, bytes.data(), bytes.size());
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  // Keeps the first 16 of SHA-256's 32 bytes, so the text has the same form as an MD5.
  return Hex(digest, 16);
}

// Taken over the finished container, so unlike HashOf it describes the exact file that is written,
// enciphered or not.
std::string Md5Of(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  return Hex(digest, length);
}

// A failure becomes an error in the report and the caller carries on, so one run can list several
// unreadable files.
bool ReadFile(const fs::path& path, std::string& bytes, PackReport& report) {
  if (const engine::FileStatus status = engine::ReadWholeFile(*engine::FileEnv::Default(), path, &bytes); !status) {
    report.errors.push_back(status.Message());
    return false;
  }
  return true;
}

// Lists the bundle's entries and dependencies from its folder.
void Collect(const fs::path& exportRoot, Planned& bundle, PackReport& report) {
  // PackFolder leaves Path empty, and joining an empty path names the given folder itself.
  const fs::path folder = exportRoot / bundle.state.Path;
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    report.errors.push_back("bundle folder " + folder.string() + " does not exist");
    return;
  }
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    const std::string name = it->path().filename().string();
    // Names that begin with a dot are left out, which also keeps ".bundle.json" from being packed
    // as an entry.
    if (!name.empty() && name[0] != '.') names.push_back(name);
  }
  // A directory is listed in no fixed order. Sorting makes the container and the hash the same for
  // the same files on any machine.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string why;
    if (!Asset::AssetNames::IsValidFileName(name, &why) || !engine::IsValidBundleName(name)) {
      report.errors.push_back("entry '" + name + "' of " + bundle.name + ": " + why);
      continue;
    }
    std::string bytes;
    if (ReadFile(folder / name, bytes, report)) bundle.entries.emplace_back(name, std::move(bytes));
  }
  // Only a warning: the empty bundle is still packed and listed.
  if (names.empty()) report.warnings.push_back("bundle folder " + bundle.state.Path + " holds no file; " + bundle.name + " is empty");
  const fs::path description = folder / ".bundle.json";
  if (!fs::exists(description, error)) return;
  std::string text;
  if (!ReadFile(description, text, report)) return;
  BundleFile file;
  if (const engine::Status read = engine::ReadJson(text, file); !read) {
    report.errors.push_back(description.string() + ": " + read.Message());
    return;
  }
  // Set before the loop, so that a file with an empty list differs from having no file at all.
  bundle.dependencies.emplace();
  for (const std::string& dependency : file.dependencies) {
    // "UI/Common" becomes "ui/common.ab", while a name that already ends in ".ab" is kept as
    // written, case included. The length test stops a bare ".ab" from counting as a complete name.
    std::string name = dependency.size() > 3 && dependency.ends_with(".ab") ? dependency : Asset::LowerAscii(dependency) + ".ab";
    if (std::string why; !Asset::AssetNames::IsValidBundleName(name, &why)) {
      report.errors.push_back("dependency '" + dependency + "' of " + bundle.name + ": " + why);
      continue;
    }
    bundle.dependencies->push_back(std::move(name));
  }
}

// Warns about each dependency cycle once.
void FindCycles(const std::vector<Planned>& bundles, PackReport& report) {
  std::map<std::string, const Planned*> byName;
  for (const Planned& bundle : bundles) byName.emplace(bundle.name, &bundle);
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::set<std::string> reported;
  std::function<void(const Planned&)> visit = [&](const Planned& bundle) {
    state[bundle.name] = 1;
    path.push_back(bundle.name);
    for (const std::string& dependency : bundle.dependencies.value_or(std::vector<std::string>{})) {
      const auto found = byName.find(dependency);
      // Unknown names are skipped here because PackProject reports them as errors itself.
      if (found == byName.end()) continue;
      if (state[dependency] == 1) {
        const auto start = std::find(path.begin(), path.end(), dependency);
        std::string cycle;
        for (auto it = start; it != path.end(); ++it) cycle += *it + " -> ";
        cycle += dependency;
        // The smallest name in the cycle is its identity, so the warning does not depend on where
        // the walk entered. Cycles that share their smallest name give one warning.
        if (reported.insert(*std::min_element(start, path.end())).second)
          report.warnings.push_back("dependency cycle: " + cycle);
      } else if (state[dependency] == 0) {
        visit(*found->second);
      }
    }
    path.pop_back();
    // A finished bundle is not walked again; a second route to it, as when a and b both need c, is
    // no cycle.
    state[bundle.name] = 2;
  };
  for (const Planned& bundle : bundles) {
    if (state[bundle.name] == 0) visit(bundle);
  }
}

// The first commit with that name, or nullptr. The pointer leads into `commits`, so that vector
// must not change while it is in use.
const Asset::ResPublicLibraryCommit* CommitOf(const std::vector<Asset::ResPublicLibraryCommit>& commits,
                                              const std::string& name) {
  for (const auto& commit : commits) {
    if (Asset::TextOf(commit.CustomName) == name) return &commit;
  }
  return nullptr;
}

}  // namespace

PackReport PackProject(const PackOptions& options) {
  PackReport report;
  const fs::path exportRoot = options.projectRoot / "Assets" / "Export";
  std::error_code error;
  // These first checks do not return one by one, so a bad version, a missing export folder and
  // missing settings are reported together.
  if (!Asset::AssetNames::IsUrlSegment(options.version))
    report.errors.push_back("version '" + options.version + "' is not one URL segment");
  if (!fs::is_directory(exportRoot, error)) report.errors.push_back("no export folder " + exportRoot.string());
  engine::Resources project(options.projectRoot);
  auto settings = project.Load<Asset::AssetConfigController>(Asset::AssetConfigController::AssetConfigPath);
  if (settings == nullptr) {
    report.errors.push_back("no asset settings " + (options.projectRoot / "Settings/AssetConfigController.json").string());
  }
  if (!report.ok()) return report;
  if (options.expandPrototype) {
    auto prototype = project.Load<Asset::AssetConfigPrototype>(Asset::AssetConfigPrototype::AssetConfigPath);
    if (prototype == nullptr) {
      report.errors.push_back("no prototype " + (options.projectRoot / "Settings/AssetConfigPrototype.json").string());
      return report;
    }
    // Only ever grows the list: groups beyond the prototype's count stay. The expansion has to
    // come before the loops below, which read the groups it changes.
    if (settings->Groups.size() < prototype->Groups.size()) settings->Groups.resize(prototype->Groups.size());
    prototype->Modify(*settings, true, options.projectRoot);
  }
  std::vector<Asset::ResPublicLibraryCommit> commits;
  // The library file is optional; without it the list is empty and any bundle from outside is an
  // error below.
  if (auto libraries = project.Load<Asset::ResPublicLibraryController>(Asset::ResPublicLibraryController::AssetConfigPath))
    commits = libraries->Commit_Android;
  if (!settings->IsPathsNoRepetition()) report.warnings.push_back("a bundle folder is listed twice; the first entry counts");

  std::vector<Planned> bundles;
  std::set<std::string> names;
  for (const Asset::BundleGroup& group : settings->Groups) {
    for (const Asset::BundleState& state : group.Paths) {
      Planned bundle;
      bundle.name = Asset::LowerAscii(state.Path) + ".ab";
      bundle.group = group.GroupName;
      bundle.state = state;
      if (std::string why; !Asset::AssetNames::IsValidBundleName(bundle.name, &why)) {
        report.errors.push_back("bundle folder '" + state.Path + "': " + why);
        continue;
      }
      // The set holds lower-cased names, so "UI/Login" and "ui/login" are one bundle and the first
      // listed wins. It later serves to check the dependencies.
      if (!names.insert(bundle.name).second) continue;
      if (state.FromOutside) {
        // The writing pass dereferences CommitOf's result without a test, and relies on this error
        // having stopped the pack.
        if (CommitOf(commits, state.NameOutside) == nullptr)
          report.errors.push_back(bundle.name + " comes from the unknown library '" + state.NameOutside + "'");
        if (std::string why; !Asset::AssetNames::IsValidBundleName(Asset::LowerAscii(state.PathOutside) + ".ab", &why))
          report.errors.push_back(bundle.name + ": path outside refused: " + why);
      }
      // Bundles from outside are also read from this project's export folder; PathOutside only
      // decides where they are written.
      Collect(exportRoot, bundle, report);
      bundles.push_back(std::move(bundle));
    }
  }
  // Needs the complete set of names, since a bundle may depend on one that is listed after it.
  for (const Planned& bundle : bundles) {
    for (const std::string& dependency : bundle.dependencies.value_or(std::vector<std::string>{})) {
      if (!names.contains(dependency)) report.errors.push_back(bundle.name + " depends on the unknown bundle " + dependency);
    }
  }
  for (const Planned& bundle : bundles) CheckBundleEntries(bundle.name, bundle.entries, report.errors);
  FindCycles(bundles, report);
  // The last gate: nothing above this line writes, and the old output is still whole.
  if (!report.ok()) return report;

  std::optional<engine::BundleKey> key;
  // With an empty secret there is no key and the bundles are written plain.
  if (!settings->EnhancedEncryptionSecret.empty()) key = engine::BundleKey::FromSecret(settings->EnhancedEncryptionSecret);
  Asset::VersionInfo manifest;
  manifest.Version = options.version;
  manifest.UniqueID = options.uniqueId;
  manifest.EngineVersion = options.engineVersion;
  for (const Asset::BundleGroup& group : settings->Groups) {
    // Groups of the same name share one manifest item, which takes its version and whole-group
    // flag from the first. Each planned bundle's group gets an item here, so the lookup before
    // Refresh finds one.
    if (manifest.GetVersionItemInfo(group.GroupName) != nullptr) continue;
    auto items = std::make_shared<Asset::VersionItemInfo>();
    items->Version = group.Version;
    items->UpdateWholeGroup = group.UpdateWholeAB;
    manifest.Add(group.GroupName, items);
  }
  for (const auto& commit : commits) manifest.ResPublicLibraryCommits.push_back(std::make_shared<Asset::ResPublicLibraryCommit>(commit));
  for (Planned& bundle : bundles) {
    engine::BundleWriter writer(bundle.name);
    for (const auto& [name, bytes] : bundle.entries) (void)writer.Add(name, bytes, nullptr);
    bundle.bytes = writer.Finish(key ? &*key : nullptr);
    Asset::AssetBundleInfo& record = bundle.record;
    record.AssetBundleName = bundle.name;
    record.DependenciesBundleNames = bundle.dependencies;
    record.HashString = HashOf(bundle);
    // MD5 and CRC cover the container, so they must follow Finish and change with the key, while
    // HashString stays the same for the same entries.
    record.Md5 = Md5Of(bundle.bytes);
    record.Crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bundle.bytes.data()), static_cast<uInt>(bundle.bytes.size())));
    if (bundle.state.FromOutside) {
      record.FromOutside = true;
      record.AssetBundleNameOutside = bundle.state.NameOutside;
      record.AssetBundleGroupOutside = bundle.state.GroupOutside;
      record.AssetBundlePathOutside = Asset::LowerAscii(bundle.state.PathOutside) + ".ab";
    }
    manifest.GetVersionItemInfo(bundle.group)->Refresh(bundle.name, record);
  }

  engine::FileEnv& files = *engine::FileEnv::Default();
  const auto write = [&](const fs::path& path, std::string_view bytes) {
    // A failed write is recorded and the remaining files are still attempted.
    if (const engine::FileStatus status = engine::WriteFileAtomically(files, path, bytes); !status)
      report.errors.push_back(status.Message());
  };
  // Removes the three trees whole, so bundles no longer listed do not linger. Bundles of earlier
  // versions under "server" go too, as does anything else kept in these folders.
  for (const fs::path& stale : {PackLayout::ServerRoot(options.output), options.output / "library",
                                PackLayout::PackageRoot(options.output)})
    fs::remove_all(stale, error);
  const fs::path server = PackLayout::ServerRoot(options.output) / "android";
  std::map<std::string, Asset::VersionInfo> libraries;
  for (const Planned& bundle : bundles) {
    report.bytes += bundle.bytes.size();
    if (!bundle.state.FromOutside) {
      write(server / options.version / bundle.name, bundle.bytes);
      ++report.bundles;
      continue;
    }
    const Asset::ResPublicLibraryCommit& commit = *CommitOf(commits, bundle.state.NameOutside);
    const fs::path root = PackLayout::LibraryRoot(options.output, bundle.state.NameOutside) / "android" /
                          std::string(Asset::TextOf(commit.Commit));
    // A bundle from library "common" at commit "abc" with PathOutside "UI/Icons" lands in
    // library/common/android/abc/v10000_0_1/ui/icons.ab.
    write(root / "v10000_0_1" / *bundle.record.AssetBundlePathOutside, bundle.bytes);
    ++report.libraryBundles;
    Asset::VersionInfo& library = libraries[bundle.state.NameOutside];
    library.Version = "v10000_0_1";
    auto group = library.GetVersionItemInfo(bundle.state.GroupOutside);
    if (group == nullptr) {
      group = std::make_shared<Asset::VersionItemInfo>();
      library.Add(bundle.state.GroupOutside, group);
    }
    // A copy, because the app's manifest must keep its own name and the outside mark, while the
    // library's manifest lists the bundle under the library's path as one of its own.
    Asset::AssetBundleInfo libraryRecord = bundle.record;
    libraryRecord.AssetBundleName = *bundle.record.AssetBundlePathOutside;
    libraryRecord.FromOutside = false;
    group->Refresh(*libraryRecord.AssetBundleName, libraryRecord);
  }
  // Runs after the bundle loop, since a library's manifest is complete only once all its bundles
  // have been added.
  for (const auto& [name, library] : libraries) {
    const Asset::ResPublicLibraryCommit& commit = *CommitOf(commits, name);
    write(PackLayout::LibraryRoot(options.output, name) / "android" / std::string(Asset::TextOf(commit.Commit)) /
              "Version.10000.txt",
          library.ToJson() + "\n");
  }
  report.remoteManifest = manifest.ToJson();
  // The file is named by the settings' VersionCode, the bundle folder by options.version, so the
  // two need not match.
  write(server / ("Version." + settings->VersionCode + ".txt"), report.remoteManifest + "\n");
  const fs::path package = PackLayout::PackageRoot(options.output);
  write(package / "versionfile" / "Version.txt", report.remoteManifest);
  // The settings the bundles were made by (the prototype expanded) ship with the app.
  write(package / "Settings" / "AssetConfigController.json", engine::WriteJson(*settings, {.indent = 2}) + "\n");
  std::map<std::string, const Planned*> byName;
  for (const Planned& bundle : bundles) byName.emplace(bundle.name, &bundle);
  for (const Asset::BundleGroup& group : settings->Groups) {
    for (const bool inside : {true, false}) {
      for (const std::string& path : group.GetInInitialPacketPaths(inside)) {
        // The path is matched as given, so it must already be in lower case to find its bundle.
        // Paths without a planned bundle are passed over.
        const auto found = byName.find(path + ".ab");
        if (found == byName.end()) continue;
        write(package / "assetpack" / found->first, found->second->bytes);
        ++report.initialPackage;
      }
    }
  }
  return report;
}

// A ".bundle.json" in the folder is still read, and a bad one is an error, but its list goes
// nowhere because no manifest is made.
PackReport PackFolder(const fs::path& folder, const std::string& bundleName, const fs::path& output) {
  PackReport report;
  Planned bundle;
  bundle.name = bundleName;
  if (std::string why; !Asset::AssetNames::IsValidBundleName(bundleName, &why)) {
    report.errors.push_back("bundle name '" + bundleName + "': " + why);
    return report;
  }
  Collect(folder, bundle, report);
  if (report.ok()) CheckBundleEntries(bundle.name, bundle.entries, report.errors);
  if (!report.ok()) return report;
  engine::BundleWriter writer(bundle.name);
  for (const auto& [name, bytes] : bundle.entries) (void)writer.Add(name, bytes, nullptr);
  const std::string bytes = writer.Finish();
  if (const engine::FileStatus status = engine::WriteFileAtomically(*engine::FileEnv::Default(), output, bytes); !status) {
    report.errors.push_back("cannot write " + output.string() + ": " + status.Message());
    return report;
  }
  report.bundles = 1;
  report.bytes = bytes.size();
  return report;
}

std::string FormatPackSummary(const PackReport& report, const PackOptions& options) {
  std::string text;
  // The headline appears only for a pack without errors; warnings are printed either way.
  if (report.ok()) {
    text += "packed " + std::to_string(report.bundles) + " bundles, " + std::to_string(report.libraryBundles) +
            " library bundles, " + std::to_string(report.initialPackage) + " in the initial package (" +
            std::to_string(report.bytes) + " bytes) as " + options.version + " into " + options.output.string() + "\n";
  }
  for (const std::string& warning : report.warnings) text += "warning: " + warning + "\n";
  for (const std::string& error : report.errors) text += "error: " + error + "\n";
  return text;
}

}  // namespace tools
