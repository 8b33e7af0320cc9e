/*
 * Expands the prototype's folder patterns into concrete bundle entries and writes them into the
 * asset settings. For each prototype group, Modify lets Candidates find the folders on disk that a
 * pattern names, drops activity folders and folders without a visible file, and collects the rest
 * in a map keyed by path. That map settles which entry wins when several patterns match one
 * folder. The sorted result then replaces the settings group at the same index, so both group
 * lists must be in the same order.
 */
#include "assets/AssetConfigPrototype.h"

#include "SettingsSlot.h"
#include "assets/FilePathTools.h"
#include "core/DebugUtil.h"

#include <algorithm>
#include <map>
#include <regex>

namespace BrindleCore::Asset {
namespace {

constexpr std::string_view kExportRoot = "Assets/Export/";
// Two characters, a backslash and a slash. In a regular expression they match a plain "/", so a
// pattern holding them can span several folder levels.
constexpr std::string_view kMarker = "\\/";

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Paths ordered as a culture-aware comparison orders plain names: letters compared
// without regard to case first, and on a tie a lower-case letter before its upper case.
bool PathLess(const std::string& a, const std::string& b) {
  const std::string la = LowerAscii(a);
  const std::string lb = LowerAscii(b);
  if (la != lb) return la < lb;
  // Equal lower-case forms mean equal lengths, so b[i] stays in range. For "room" and "Room" the
  // first characters differ, 0x72 > 0x52, and "room" comes first.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return a[i] > b[i];  // 'a' (0x61) before 'A' (0x41)
  }
  return false;
}

// Whether `folder` directly holds a file whose name does not begin with ".".
bool HoldsVisibleFile(const std::filesystem::path& folder) {
  std::vector<engine::DirectoryEntry> entries;
  // A folder that cannot be listed counts as holding nothing, so it yields no bundle. Subfolders
  // do not count either: a folder with only folders in it is no bundle itself.
  if (!FilePathTools::Files().ListDirectory(folder, &entries)) return false;
  return std::any_of(entries.begin(), entries.end(),
                     [](const engine::DirectoryEntry& e) { return !e.isDirectory && !e.name.empty() && e.name[0] != '.'; });
}

// The folders below `projectRoot` a pattern entry names, as paths relative to the root
// ("Assets/Export/..."), and the folder part D of the pattern.
std::vector<std::string> Candidates(const std::filesystem::path& projectRoot, const std::string& pattern,
                                    std::string& folderPart) {
  const std::string root = FilePathTools::NormalizeDirectory(projectRoot.string());
  const auto relative = [&](const std::vector<std::string>& found) {
    std::vector<std::string> out;
    // Cuts the root off by length, which relies on the found paths starting with it. With root
    // "/work/game/" (11 characters), "/work/game/Assets/Export/Maps" becomes "Assets/Export/Maps".
    // The minimum keeps substr from throwing on a shorter path.
    for (const std::string& path : found) out.push_back(path.substr(std::min(root.size(), path.size())));
    return out;
  };
  const std::size_t marker = pattern.find(kMarker);
  if (marker != std::string::npos && marker > 0) {
    const std::string plain = ReplaceAll(pattern, kMarker, "");
    folderPart = FilePathTools::GetDirectoryName(plain);
    const std::string base = root + std::string(kExportRoot) + folderPart;
    // Lists all levels with a pattern that accepts any name, because a marked pattern describes
    // the whole path and can only be tested on the full relative path below.
    auto found = FilePathTools::GetDirectories(base, ".*", SearchOption::AllDirectories);
    if (!found) return {};
    std::vector<std::string> out;
    // The anchors demand a match of the entire path from the export root on, ignoring case. The
    // pattern goes in unescaped, so "." stands for any character.
    const std::regex whole{"^" + std::string(kExportRoot) + pattern + "$", std::regex::ECMAScript | std::regex::icase};
    for (const std::string& path : relative(*found)) {
      if (std::regex_search(path, whole)) out.push_back(path);
    }
    return out;
  }
  folderPart = FilePathTools::GetDirectoryName(pattern);
  const std::string name = FilePathTools::GetFileName(pattern);
  const std::string base = root + std::string(kExportRoot) + folderPart;
  // Without a marker only the last part is a pattern, tested against the direct subfolders. The
  // anchors make "Room" select "Room" but not "Room1"; "Room.*" selects both.
  auto found = FilePathTools::GetDirectories(base, "^" + name + "$", SearchOption::TopDirectoryOnly);
  return found ? relative(*found) : std::vector<std::string>{};
}

}  // namespace

std::shared_ptr<AssetConfigPrototype> AssetConfigPrototype::Instance() {
  static internal::SettingsSlot<AssetConfigPrototype> slot(AssetConfigPath);
  return slot.Get();
}

const engine::RecordType& AssetConfigPrototype::Fields() {
  static const engine::RecordType type = engine::Record<AssetConfigPrototype>(
      "AssetConfigPrototype", {engine::Field<&AssetConfigPrototype::Groups>("Groups")});
  return type;
}

bool AssetConfigPrototype::Modify(AssetConfigController& settings, bool includeOutside,
                                  const std::filesystem::path& projectRoot) const {
  // Checked before anything is written, so a refusal leaves the settings unchanged. Surplus
  // settings groups are allowed, and the loop does not touch them.
  if (settings.Groups.size() < Groups.size()) {
    DebugUtil::LogError("AssetConfigPrototype.Modify: the settings hold {0} groups, the prototype {1}",
                        settings.Groups.size(), Groups.size());
    return false;
  }
  for (std::size_t i = 0; i < Groups.size(); ++i) {
    const BundleGroup& prototype = Groups[i];
    const BundleGroup& current = settings.Groups[i];
    BundleGroup expanded;
    expanded.GroupName = prototype.GroupName;
    expanded.Version = prototype.Version;
    expanded.GroupIndex = prototype.GroupIndex;
    expanded.UpdateWholeAB = prototype.UpdateWholeAB;
    std::map<std::string, BundleState> byPath;
    std::vector<BundleState> sorted = prototype.Paths;
    // Entries for the initial package go last, because a later entry overwrites an earlier one in
    // `byPath`: a folder matched by both kinds ends up in the initial package. Stability lets the
    // later authored entry win among equals.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BundleState& a, const BundleState& b) { return !a.InInitialPacket && b.InInitialPacket; });
    // When outside entries are not expanded anew, those already in the settings are carried over.
    // They go in first, so an inside entry that matches the same path replaces them.
    if (!includeOutside) {
      for (const BundleState& state : current.Paths) {
        if (state.FromOutside) byPath[state.Path] = state;
      }
    }
    for (const BundleState& entry : sorted) {
      if (entry.FromOutside && !includeOutside) continue;
      std::string folderPart;
      for (const std::string& candidate : Candidates(projectRoot, entry.Path, folderPart)) {
        const std::string relative = ReplaceAll(candidate, kExportRoot, "");
        // ActivityResPaths is compared exactly, case included, with the path below the export
        // root.
        if (std::find(settings.ActivityResPaths.begin(), settings.ActivityResPaths.end(), relative) !=
            settings.ActivityResPaths.end())
          continue;
        if (!HoldsVisibleFile(projectRoot / candidate)) continue;
        const std::string prefix = std::string(kExportRoot) + (folderPart.empty() ? "" : folderPart + "/");
        // rfind with position 0 tests only the start of the text. For candidate
        // "Assets/Export/Maps/Room1" and folder part "Maps", `rest` is "Room1", and a PathOutside
        // of "lib/{0}" becomes "lib/room1". If the prefix differs, perhaps only in case, the whole
        // candidate is used.
        const std::string rest = candidate.rfind(prefix, 0) == 0 ? candidate.substr(prefix.size()) : candidate;
        BundleState made;
        made.Path = relative;
        made.InInitialPacket = entry.InInitialPacket;
        made.FromOutside = entry.FromOutside;
        made.NameOutside = entry.NameOutside;
        made.GroupOutside = entry.GroupOutside;
        made.PathOutside = ReplaceAll(entry.PathOutside, "{0}", LowerAscii(rest));
        byPath[relative] = std::move(made);
      }
    }
    for (auto& [path, state] : byPath) expanded.Paths.push_back(std::move(state));
    // The map's byte order puts all upper-case letters before lower-case ones, so the entries are
    // sorted again with PathLess.
    std::sort(expanded.Paths.begin(), expanded.Paths.end(),
              [](const BundleState& a, const BundleState& b) { return PathLess(a.Path, b.Path); });
    // Must stay the last step for the group: `current` refers to this same element, and its
    // outside entries are read above.
    settings.Groups[i] = std::move(expanded);
  }
  return true;
}

}  // namespace BrindleCore::Asset
