// Where bundles and the local manifest live on the device, where the initial package lies
// inside the app and where downloads come from, and the path and folder helpers the asset
// code shares. The folders follow the current runtime's environment. Main thread for the
// folder values and the file operations; the pure text helpers from any thread.
#pragma once

#include "engine/FileEnv.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore::Asset {

enum class SearchOption { TopDirectoryOnly = 0, AllDirectories = 1 };

class FilePathTools {
 public:
  // The platform folder, on the device and on the resource server.
  static constexpr std::string_view targetName = "android";

  // The engine's persistent data path + "/DownLoad/".
  static std::string downLoadPath();
  // downLoadPath() + "android": the download folder, holding the bundles (by their
  // relative names), "Version.txt" and "PatchLog.txt".
  static std::string persistentDataPath_Platform();
  // "file:///" + the download folder.
  static std::string persistentDataPath_Platform_ForWWWLoad();
  // The engine's streaming-assets path + "/assetpack": the initial package in the app.
  static std::string streamingAssetsPath_Platform();
  static std::string streamingAssetsPath_Platform_ForWWWLoad();

  // The download folder's URL form when the asset settings' UseAssetBundle is on, else
  // the engine's data path.
  static std::string AssetBundleLoadPath();
  // The SDK settings' ResServerURL (ending with "/") + "android".
  static std::string AssetBundleDownloadPath();
  // The download folder + "/" + relativePath.
  static std::string GetBundleLoadPath(std::string_view relativePath);
  // Whether download folder + "/" + path exists.
  static bool IsFileExists(std::string_view path);

  // Pure text helpers (any thread).
  static std::string NormalizePath(std::string_view path);
  static std::string NormalizeDirectory(std::string_view path);
  static std::string GetFileName(std::string_view path);
  static std::string GetDirectoryName(std::string_view path);
  static std::string GetDirectoryPath(std::string_view path);
  static std::string GetFileExtension(std::string_view name);
  static std::string GetAssetEditorPath(std::string_view path);
  // The normalised path with the first occurrence of the engine's data path replaced by
  // "Assets" (main thread: it reads the data path).
  static std::string GetRelativePath(std::string_view fullPath);
  static std::string ReplaceFirst(std::string_view text, std::string_view oldValue, std::string_view newValue);

  // Folder and file operations, through the environment's file system. Failures are
  // logged; the ones with a result say so.
  static void CreateFolder(std::string_view path);
  static void CreateFolderByFilePath(std::string_view path);
  static void CreateDirectory(std::string_view filePath);
  // Creates the target's folder and copies crash-safely, overwriting.
  static bool CopyFile(std::string_view from, std::string_view to);
  static bool CopyDirectory(std::string_view source, std::string_view target);
  // Deletes the folder when it exists (with its content when `recursive`), then waits
  // 200 ms; true on success or when it did not exist; false after the warning
  // "Delete directory failed : <path>\n<error>".
  static bool DeleteDirectory(std::string_view path, bool recursive);
  // Every file below the folder, recursively, without ".meta" files; the files of
  // subfolders before the folder's own.
  static std::vector<std::string> GetFiles(std::string_view path);
  // The files (folders) of the folder, top level or all levels, whose own name matches the
  // regular expression ignoring case; paths normalised. Nothing, with the warning "Get
  // files failed from : <path>\n<error>" ("Get directories failed from : "), on an error.
  static std::optional<std::vector<std::string>> GetFiles(std::string_view path, std::string_view regexPattern,
                                                          SearchOption searchOption);
  static std::optional<std::vector<std::string>> GetDirectories(std::string_view path, std::string_view regexPattern,
                                                                SearchOption searchOption);
  // Folders whose whole normalised path matches, ignoring case.
  static std::optional<std::vector<std::string>> GetDirectoriesEx(std::string_view path,
                                                                  std::string_view regexPatternPath,
                                                                  SearchOption searchOption);
  // The filters behind the listings: by last path part, or by the whole path. Throws
  // std::regex_error for a malformed pattern.
  static std::vector<std::string> SelectEntries(const std::vector<std::string>& entries, std::string_view selectPattern);
  static std::vector<std::string> SelectEntriesEx(const std::vector<std::string>& entries,
                                                  std::string_view selectFullPattern);

  // The file system the asset code writes through: the runtime environment's, or the real
  // one without a runtime (the packer).
  static engine::FileEnv& Files();
};

}  // namespace BrindleCore::Asset
