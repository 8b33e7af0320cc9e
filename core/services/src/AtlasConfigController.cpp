/*
 * Builds and answers a table from atlas names to their HD and SD paths. ParseAtlasPath walks a
 * folder tree below the application's data path, and each accepted .spriteatlas file adds a node
 * or updates the one of the same name. Readers look names up in the settings asset that Instance()
 * returns; that asset is const, so a scan needs a mutable object of its own.
 */
#include "core/AtlasConfigController.h"

#include "engine/Application.h"
#include "engine/Log.h"

#include <algorithm>
#include <system_error>

namespace {

// The length of ".spriteatlas", cut from file names and paths.
constexpr std::size_t kExtensionLength = 12;

// Cuts by length without checking what is removed: "Hero.spriteatlas" has 16 characters and keeps
// 4, "Hero". Text shorter than 12 characters becomes empty.
std::string CutExtension(std::string text) {
  text.resize(text.size() >= kExtensionLength ? text.size() - kExtensionLength : 0);
  return text;
}

// The entries of `folder` in ordinal name order; an unreadable folder is logged and gives none.
std::vector<std::filesystem::directory_entry> SortedEntries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::directory_entry> entries;
  std::error_code error;
  // The error_code overloads report failures instead of throwing. If a listing breaks off part
  // way, the entries read so far are still returned.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  if (error)
    engine::Log::Error("AtlasConfigController: cannot list '" + folder.string() + "': " + error.message());
  // Directory iteration has no specified order; sorting keeps the node order, and which file wins
  // for a shared name, repeatable.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.path().filename().native() < b.path().filename().native();
  });
  return entries;
}

}  // namespace

const engine::RecordType& AtlasPathNode::Fields() {
  static const engine::RecordType type = engine::Record<AtlasPathNode>(
      "AtlasPathNode", {
                           engine::Field<&AtlasPathNode::AtlasName>("AtlasName"),
                           engine::Field<&AtlasPathNode::HdPath>("HdPath"),
                           engine::Field<&AtlasPathNode::SdPath>("SdPath"),
                       });
  return type;
}

BrindleCore::SettingsInstance<AtlasConfigController> AtlasConfigController::_instance{
    AtlasConfigController::AtlasConfigPath};

std::shared_ptr<const AtlasConfigController> AtlasConfigController::Instance() { return _instance.Get(); }

const engine::RecordType& AtlasConfigController::Fields() {
  static const engine::RecordType type = engine::Record<AtlasConfigController>(
      "AtlasConfigController",
      {engine::Field<&AtlasConfigController::AtlasPathNodeList>("AtlasPathNodeList")});
  return type;
}

// Compares only the part after the last slash, so "Ui/Hero" finds "Hero". The pointer refers into
// AtlasPathNodeList and must not be kept across a change of that list; null when no name matches.
const AtlasPathNode* AtlasConfigController::GetAtlasPath(std::string_view atlasName) const {
  if (const auto slash = atlasName.rfind('/'); slash != std::string_view::npos)
    atlasName.remove_prefix(slash + 1);
  for (const AtlasPathNode& node : AtlasPathNodeList) {
    if (node.AtlasName == atlasName) return &node;
  }
  return nullptr;
}

void AtlasConfigController::ParseAtlasPath(std::string_view path) {
  // Joined as text, so `path` has to bring its own leading separator.
  const std::filesystem::path folder(engine::Application::DataPath().string() + std::string(path));
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return;
  SearchDirectory(folder);
}

void AtlasConfigController::SearchDirectory(const std::filesystem::path& path) {
  GetFileName(path);
  for (const auto& entry : SortedEntries(path)) {
    std::error_code error;
    // Linked folders are not followed, so a link back up cannot loop.
    if (entry.is_directory(error) && !entry.is_symlink(error)) SearchDirectory(entry.path());
  }
}

void AtlasConfigController::GetFileName(const std::filesystem::path& path) {
  for (const auto& entry : SortedEntries(path)) {
    std::error_code error;
    if (!entry.is_regular_file(error)) continue;
    const std::string name = entry.path().filename().string();
    // The match is case-sensitive: "Hero.spriteatlas" passes, "Hero.SD.spriteatlas" does not.
    if (!name.ends_with(".spriteatlas") || name.find(".SD") != std::string::npos) continue;
    const std::string fullName = entry.path().string();
    engine::Log::Info(fullName);
    AddAtlasPathNode(name, fullName);
  }
}

void AtlasConfigController::AddAtlasPathNode(std::string atlasName, std::string fullPath) {
  atlasName = CutExtension(std::move(atlasName));
  // Backslashes would hide the "Export/" and "/Sd/" parts from the searches that follow.
  std::replace(fullPath.begin(), fullPath.end(), '\\', '/');
  // The pieces between occurrences of "Export/", empty ones dropped; the second is the
  // path below the export root.
  constexpr std::string_view kSeparator = "Export/";
  std::vector<std::string> pieces;
  for (std::size_t at = 0;;) {
    const std::size_t found = fullPath.find(kSeparator, at);
    const std::size_t end = found == std::string::npos ? fullPath.size() : found;
    if (end > at) pieces.push_back(fullPath.substr(at, end - at));
    if (found == std::string::npos) break;
    at = found + kSeparator.size();
  }
  // "/game/Export/Ui/Hero.spriteatlas" gives "/game/" and "Ui/Hero.spriteatlas"; without a second
  // piece there is no relative path to store.
  if (pieces.size() < 2) {
    engine::Log::Error("AtlasConfigController: '" + fullPath +
                       "' lies under no \"Export/\" folder; left out");
    return;
  }
  if (const AtlasPathNode* found = GetAtlasPath(atlasName)) {
    RefreshAtlasPath(const_cast<AtlasPathNode&>(*found), pieces[1]);
    return;
  }
  AtlasPathNode node;
  node.AtlasName = atlasName;
  RefreshAtlasPath(node, pieces[1]);
  AtlasPathNodeList.push_back(std::move(node));
}

// A path without "/Sd/" fills both fields, so an atlas with no SD variant still has an SdPath.
// "Ui/Hd/Hero" followed by "Ui/Sd/Hero" leaves the first in HdPath and the second in SdPath; the
// order matters, since SdPath is overwritten on every call.
void AtlasConfigController::RefreshAtlasPath(AtlasPathNode& atlasPathNode, std::string relativePath) {
  relativePath = CutExtension(std::move(relativePath));
  if (relativePath.find("/Sd/") == std::string::npos) atlasPathNode.HdPath = relativePath;
  atlasPathNode.SdPath = std::move(relativePath);
}
