/*
 * Turns the names a caller gives into the local paths and the URL of one download. The
 * constructors settle the file name, let SetPaths derive and check the paths, and then pass a
 * built URL to SetUrl. A step that fails records its reason through Refuse and leaves the URL
 * empty instead of throwing, so callers must look at Refusal() before they use the object.
 */
#include "assets/DownloadInfo.h"

#include "assets/AssetNames.h"
#include "assets/FilePathTools.h"
#include "assets/internal/RemoteAssetBundleUrl.h"
#include "core/DebugUtil.h"
#include "engine/Text.h"

#include <utility>
#include <vector>

namespace BrindleCore::Asset {

std::string_view ToString(DownloadResult result) {
  switch (result) {
    case DownloadResult::Unknown: return "Unknown";
    case DownloadResult::Success: return "Success";
    case DownloadResult::Failed: return "Failed";
    case DownloadResult::TimeOut: return "TimeOut";
    case DownloadResult::ServerUnreachable: return "ServerUnreachable";
    case DownloadResult::Md5Error: return "Md5Error";
    case DownloadResult::ForceAbort: return "ForceAbort";
  }
  // Reached for a number cast to the enum that matches no enumerator.
  return "Unknown";
}

DownloadInfo::DownloadInfo(std::string filename, std::string md5, Completion callback)
    : fileName(std::move(filename)), fileMd5(std::move(md5)), onComplete(std::move(callback)) {
  SetPaths();
  if (!refusal_.empty()) return;
  // Looked up after SetPaths, so the manifest is asked for the normalized name.
  const std::optional<std::string> remote = internal::RemoteAssetBundleUrl(fileName);
  if (!remote) {
    Refuse("the remote manifest gives no URL for it");
    return;
  }
  SetUrl(*remote);
}

DownloadInfo::DownloadInfo(std::string directoryName, std::string filename, std::string md5, Completion callback,
                           Progress progress)
    : fileName(std::move(filename)),
      fileMd5(std::move(md5)),
      onComplete(std::move(callback)),
      onProgressChange(std::move(progress)) {
  SetPaths();
  if (!refusal_.empty()) return;
  // The directory becomes part of the URL only, so SetPaths has not checked it.
  if (std::string why; !AssetNames::IsValidFileName(directoryName, &why)) {
    Refuse("directory refused: " + why);
    return;
  }
  SetUrl(FilePathTools::AssetBundleDownloadPath() + "/" + AssetNames::EncodeUrlPath(directoryName) + "/" +
         AssetNames::EncodeUrlPath(fileName));
}

DownloadInfo::DownloadInfo(std::string directoryName, std::string fileNameWithMd5, ActivityResType resType,
                           Completion callback)
    : onComplete(std::move(callback)) {
  // Guards the subtraction below, which would wrap around for a shorter name. The paths stay empty
  // in this case.
  if (fileNameWithMd5.size() < 3) {
    Refuse("file name with MD5 shorter than its \".ab\"");
    return;
  }
  // Cuts the last three characters whatever they are. "a_b_c_d.ab" leaves "a_b_c_d", which the
  // loop splits into a, b, c and d.
  const std::string stem = fileNameWithMd5.substr(0, fileNameWithMd5.size() - 3);
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t underscore = stem.find('_', start);
    parts.push_back(stem.substr(start, underscore == std::string::npos ? std::string::npos : underscore - start));
    if (underscore == std::string::npos) break;
    start = underscore + 1;
  }
  // Joins all but the last two parts: a and b give "a/b", then "a/b.ab", and d becomes the MD5.
  // Writing i + 2 avoids an unsigned wrap when there is a single part: "x.ab" gives the name ".ab"
  // and the MD5 "x".
  for (std::size_t i = 0; i + 2 < parts.size(); ++i) fileName += (i > 0 ? "/" : "") + parts[i];
  fileName += ".ab";
  fileMd5 = parts.back();
  SetPaths();
  if (!refusal_.empty()) return;
  // The full name is checked too, because the URL carries it with its MD5 while the save path uses
  // the shortened one.
  if (std::string why; !AssetNames::IsValidFileName(directoryName, &why) ||
                       !AssetNames::IsValidFileName(fileNameWithMd5, &why)) {
    Refuse("name refused: " + why);
    return;
  }
  const char* kind = resType == ActivityResType::Bundle     ? "bundles"
                     : resType == ActivityResType::Activity ? "activities"
                                                            : nullptr;
  if (kind == nullptr) {
    DebugUtil::LogError("DownloadInfo Error:{0}", resType == ActivityResType::Non ? "Non" : "unknown type");
    Refuse("no URL for this resource type");
    return;
  }
  SetUrl(FilePathTools::AssetBundleDownloadPath() + "/" + kind + "/" + AssetNames::EncodeUrlPath(directoryName) +
         "/" + AssetNames::EncodeUrlPath(fileNameWithMd5));
}

void DownloadInfo::SetUrl(std::string built) {
  // A server of the settings or of a shared library's record names the scheme: only the
  // web ones are fetched, never a local file.
  if (!AssetNames::IsDownloadUrl(built)) {
    // The refused text is cut and made printable, as it may come from outside settings.
    Refuse("the URL " + engine::PrintableText(built, 128) + " is not http or https");
    return;
  }
  url = std::move(built);
}

void DownloadInfo::SetPaths() {
  // Normalized first, since both paths and the task key are built from this form. The paths are
  // filled in even when the name is then refused.
  fileName = FilePathTools::NormalizePath(fileName);
  savePath = FilePathTools::persistentDataPath_Platform() + "/" + fileName;
  tempPath = savePath + ".temp";
  if (std::string why; !AssetNames::IsValidFileName(fileName, &why)) Refuse("file name refused: " + why);
}

void DownloadInfo::Refuse(std::string why) {
  // The first reason wins; a later refusal does not replace it.
  if (refusal_.empty()) refusal_ = std::move(why);
}

void DownloadInfo::OnProgressChange() {
  if (onProgressChange) onProgressChange(downloadedSize, downloadSize);
}

}  // namespace BrindleCore::Asset
