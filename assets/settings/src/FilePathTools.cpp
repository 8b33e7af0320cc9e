/*
 * Builds the local and remote locations of assets, takes path strings apart, and copies, deletes
 * and searches files and folders. The local locations come from the current engine environment and
 * throw without one, whereas file access falls back to a default. Paths are handled as text with
 * forward slashes: the splitting helpers look only for '/', so backslashes have to be normalized
 * first. The pattern searches share one lister and then filter its result with a regular
 * expression that ignores case.
 */
#include "assets/FilePathTools.h"

#include "assets/AssetConfigController.h"
#include "core/ConfigurationController.h"
#include "core/DebugUtil.h"
#include "engine/Environment.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <regex>
#include <stdexcept>
#include <thread>

namespace BrindleCore::Asset {
namespace {

engine::Environment& Env() {
  engine::Environment* environment = engine::Environment::Current();
  // Throwing here lets the path helpers use the result without a check of their own, but they can
  // be called only while an environment is current.
  if (environment == nullptr) throw std::logic_error("FilePathTools needs a runtime");
  return *environment;
}

std::string PathText(const std::filesystem::path& path) { return FilePathTools::NormalizePath(path.string()); }

// The entries below `folder` (files or folders), top level or all levels; nullopt with
// `error` set when a folder cannot be listed.
std::optional<std::vector<std::string>> List(const std::string& folder, bool wantFolders, SearchOption option,
                                             std::string& error) {
  engine::FileEnv& files = FilePathTools::Files();
  std::vector<std::string> found;
  std::vector<std::string> pending{folder};
  while (!pending.empty()) {
    // Taken from the back while new folders are inserted at the front, which makes this a queue.
    // The walk is therefore breadth-first: with folders a, b and a/x, the order found is a, b,
    // a/x.
    const std::string current = pending.back();
    pending.pop_back();
    std::vector<engine::DirectoryEntry> entries;
    if (const engine::FileStatus status = files.ListDirectory(current, &entries); !status) {
      error = status.Message();
      // One folder that cannot be listed discards everything found so far, so a caller never takes
      // a partial list for a full one.
      return std::nullopt;
    }
    // Sorting by name makes the result independent of the order in which the file system lists
    // entries.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const engine::DirectoryEntry& entry : entries) {
      // Built from the starting folder, so the paths found begin with its normalized form;
      // CopyDirectory relies on this to cut the prefix off.
      const std::string path = FilePathTools::NormalizeDirectory(current) + entry.name;
      if (entry.isDirectory == wantFolders) found.push_back(path);
      if (entry.isDirectory && option == SearchOption::AllDirectories) pending.insert(pending.begin(), path);
    }
  }
  return found;
}

}  // namespace

engine::FileEnv& FilePathTools::Files() {
  engine::Environment* environment = engine::Environment::Current();
  return environment != nullptr ? environment->Files() : *engine::FileEnv::Default();
}

std::string FilePathTools::downLoadPath() { return PathText(Env().PersistentDataPath()) + "/DownLoad/"; }

// No separator is added, since the download path already ends in a slash.
std::string FilePathTools::persistentDataPath_Platform() { return downLoadPath() + std::string(targetName); }

std::string FilePathTools::persistentDataPath_Platform_ForWWWLoad() { return "file:///" + persistentDataPath_Platform(); }

std::string FilePathTools::streamingAssetsPath_Platform() {
  return PathText(Env().StreamingAssetsPath()) + "/assetpack";
}

std::string FilePathTools::streamingAssetsPath_Platform_ForWWWLoad() { return streamingAssetsPath_Platform(); }

std::string FilePathTools::AssetBundleLoadPath() {
  const auto settings = AssetConfigController::Instance();
  if (settings != nullptr && settings->UseAssetBundle) return persistentDataPath_Platform_ForWWWLoad();
  return PathText(Env().DataPath());
}

std::string FilePathTools::AssetBundleDownloadPath() {
  // The two parts are joined as they stand, so a separator between them has to be part of one of
  // them.
  return ConfigurationController::Instance()->ResServerURL() + std::string(targetName);
}

std::string FilePathTools::GetBundleLoadPath(std::string_view relativePath) {
  return persistentDataPath_Platform() + "/" + std::string(relativePath);
}

// Takes a path relative to the platform download folder; a full path would have that folder put in
// front of it.
bool FilePathTools::IsFileExists(std::string_view path) { return Files().FileExists(GetBundleLoadPath(path)); }

std::string FilePathTools::NormalizePath(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string FilePathTools::NormalizeDirectory(std::string_view path) {
  std::string out = NormalizePath(path);
  // An empty path stays empty: a slash added to it would turn "here" into the root folder.
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

std::string FilePathTools::GetFileName(std::string_view path) {
  // A path that ends in a slash has an empty file name: "a/b/" gives "", "a/b" gives "b".
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FilePathTools::GetDirectoryName(std::string_view path) {
  // Drops the slash, so "a/b.txt" gives "a". Both "b.txt" and "/b.txt" give an empty string.
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string FilePathTools::GetDirectoryPath(std::string_view path) {
  // Keeps the slash, so "a/b.txt" gives "a/" and a file name can be appended directly.
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string FilePathTools::GetFileExtension(std::string_view name) {
  // The dot is part of the result. Folders are not split off first, so "a.b/c" gives ".b/c"; pass
  // a bare file name.
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string FilePathTools::GetAssetEditorPath(std::string_view path) { return "Assets/Export/" + std::string(path); }

std::string FilePathTools::GetRelativePath(std::string_view fullPath) {
  // With a data path of "/p/Assets", "/p/Assets/ui/x.png" becomes "Assets/ui/x.png". A path that
  // does not contain the data path comes back with only its slashes normalized.
  return ReplaceFirst(NormalizePath(fullPath), PathText(Env().DataPath()), "Assets");
}

std::string FilePathTools::ReplaceFirst(std::string_view text, std::string_view oldValue, std::string_view newValue) {
  // Searching for an empty string would match at position 0 and put `newValue` in front of the
  // text, so that case counts as not found.
  const std::size_t at = oldValue.empty() ? std::string_view::npos : text.find(oldValue);
  if (at == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, at)) + std::string(newValue) + std::string(text.substr(at + oldValue.size()));
}

void FilePathTools::CreateFolder(std::string_view path) {
  // A failure is only logged; the caller has to notice by other means that the folder is absent.
  if (const engine::FileStatus status = Files().CreateDirs(std::string(path)); !status) {
    DebugUtil::LogError("CreateFolder failed: {0}", status.Message());
  }
}

void FilePathTools::CreateFolderByFilePath(std::string_view path) {
  const std::string folder = GetDirectoryName(NormalizePath(path));
  // A bare file name has no folder part, so there is nothing to create.
  if (!folder.empty()) CreateFolder(folder);
}

void FilePathTools::CreateDirectory(std::string_view filePath) {
  if (!filePath.empty()) CreateFolderByFilePath(filePath);
}

bool FilePathTools::CopyFile(std::string_view from, std::string_view to) {
  // The target's folder is prepared first. If that fails, the copy is still attempted and its own
  // status decides the result.
  CreateFolderByFilePath(to);
  if (const engine::FileStatus status = engine::CopyFileAtomically(Files(), std::string(from), std::string(to)); !status) {
    DebugUtil::LogError("CopyFile failed: {0}", status.Message());
    return false;
  }
  return true;
}

bool FilePathTools::CopyDirectory(std::string_view source, std::string_view target) {
  std::string error;
  // Both lists are complete before anything is created, so a listing error leaves the target
  // untouched, and a target inside the source does not feed its new files back into the copy.
  const auto folders = List(std::string(source), true, SearchOption::AllDirectories, error);
  const auto files = List(std::string(source), false, SearchOption::AllDirectories, error);
  if (!folders || !files) {
    DebugUtil::LogError("CopyDirectory failed from {0}: {1}", source, error);
    return false;
  }
  const std::string from = NormalizeDirectory(source);
  const std::string to = NormalizeDirectory(target);
  CreateFolder(to);
  // Parents come before their children in the list, and folders without files are recreated too.
  // With source "a/b", the entry "a/b/c" is cut to "c" and placed under the target.
  for (const std::string& folder : *folders) CreateFolder(to + folder.substr(from.size()));
  bool copied = true;
  // CopyFile stands to the left of && so that it runs for the remaining files even after one has
  // failed.
  for (const std::string& file : *files) copied = CopyFile(file, to + file.substr(from.size())) && copied;
  return copied;
}

bool FilePathTools::DeleteDirectory(std::string_view path, bool recursive) {
  engine::FileEnv& files = Files();
  const std::string folder(path);
  // A folder that is already gone counts as deleted, and the wait further down is skipped.
  if (!files.FileExists(folder)) return true;
  engine::FileStatus status;
  if (!recursive) {
    std::vector<engine::DirectoryEntry> entries;
    status = files.ListDirectory(folder, &entries);
    // Without `recursive`, a folder with entries is turned into an error here, so RemoveAll below
    // sees only a folder that was listed as empty.
    if (status && !entries.empty()) {
      status = engine::FileStatus::FromErrno(ENOTEMPTY, "delete folder", folder);
    }
  }
  if (status) status = files.RemoveAll(folder);
  if (!status) {
    DebugUtil::LogWarning("Delete directory failed : {0}\n{1}", folder, status.Message());
    return false;
  }
  // Blocks the calling thread for 200 ms after each successful delete, which adds up when many
  // folders are removed in turn.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return true;
}

std::vector<std::string> FilePathTools::GetFiles(std::string_view path) {
  std::vector<std::string> out;
  std::vector<engine::DirectoryEntry> entries;
  const std::string folder = NormalizeDirectory(path);
  // A folder that cannot be listed gives an empty result without a log entry, so the caller cannot
  // tell it from an empty folder.
  if (!Files().ListDirectory(folder, &entries)) return out;
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  // At each level the files of subfolders come before the folder's own files: "sub/z.txt" precedes
  // "a.txt".
  for (const engine::DirectoryEntry& entry : entries) {
    if (entry.isDirectory) {
      for (std::string& file : GetFiles(folder + entry.name)) out.push_back(std::move(file));
    }
  }
  for (const engine::DirectoryEntry& entry : entries) {
    if (!entry.isDirectory && GetFileExtension(entry.name) != ".meta") out.push_back(folder + entry.name);
  }
  return out;
}

std::optional<std::vector<std::string>> FilePathTools::GetFiles(std::string_view path, std::string_view regexPattern,
                                                                SearchOption searchOption) {
  std::string error;
  try {
    // The pattern is compiled only after listing has succeeded. An invalid one throws and ends as
    // nullopt with a warning, while a valid one without matches gives an empty vector.
    if (auto entries = List(std::string(path), false, searchOption, error)) return SelectEntries(*entries, regexPattern);
  } catch (const std::regex_error& e) {
    error = e.what();
  }
  DebugUtil::LogWarning("Get files failed from : {0}\n{1}", path, error);
  return std::nullopt;
}

std::optional<std::vector<std::string>> FilePathTools::GetDirectories(std::string_view path,
                                                                      std::string_view regexPattern,
                                                                      SearchOption searchOption) {
  std::string error;
  try {
    if (auto entries = List(std::string(path), true, searchOption, error)) return SelectEntries(*entries, regexPattern);
  } catch (const std::regex_error& e) {
    error = e.what();
  }
  DebugUtil::LogWarning("Get directories failed from : {0}\n{1}", path, error);
  return std::nullopt;
}

std::optional<std::vector<std::string>> FilePathTools::GetDirectoriesEx(std::string_view path,
                                                                        std::string_view regexPatternPath,
                                                                        SearchOption searchOption) {
  std::string error;
  try {
    // Differs from GetDirectories in what the pattern is tested against: the whole path instead of
    // the last name.
    if (auto entries = List(std::string(path), true, searchOption, error))
      return SelectEntriesEx(*entries, regexPatternPath);
  } catch (const std::regex_error& e) {
    error = e.what();
  }
  DebugUtil::LogWarning("Get directories failed from : {0}\n{1}", path, error);
  return std::nullopt;
}

std::vector<std::string> FilePathTools::SelectEntries(const std::vector<std::string>& entries,
                                                      std::string_view selectPattern) {
  const std::regex pattern{std::string(selectPattern), std::regex::ECMAScript | std::regex::icase};
  std::vector<std::string> out;
  for (const std::string& entry : entries) {
    std::string normal = NormalizePath(entry);
    std::string_view trimmed = normal;
    // With the slash left on, the file name of "a/b/" would be empty and the pattern would not see
    // "b". The returned entry keeps its slash.
    if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    // A match anywhere in the name is enough: "room" also selects "Bathroom.ab". Anchor the
    // pattern with ^ and $ to match the full name.
    if (std::regex_search(GetFileName(trimmed), pattern)) out.push_back(std::move(normal));
  }
  return out;
}

std::vector<std::string> FilePathTools::SelectEntriesEx(const std::vector<std::string>& entries,
                                                        std::string_view selectFullPattern) {
  const std::regex pattern{std::string(selectFullPattern), std::regex::ECMAScript | std::regex::icase};
  std::vector<std::string> out;
  for (const std::string& entry : entries) {
    std::string normal = NormalizePath(entry);
    // Folder names above the entry count as well, including the starting folder, so a pattern that
    // matches the starting folder selects everything below it.
    if (std::regex_search(normal, pattern)) out.push_back(std::move(normal));
  }
  return out;
}

}  // namespace BrindleCore::Asset
