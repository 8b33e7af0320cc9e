// The shared shapes of the side resource libraries' settings: one item of a library's
// version file, one of its folders, and one resource entry (a bundle's local name, its
// path on the library's server, its digests and dependencies). Plain records; main thread.
#pragma once

#include "engine/Fields.h"

#include <string>
#include <vector>

namespace BrindleCore::Asset {

class BaseVersionFileItem {
 public:
  std::string batchName;
  std::string sourcePath;
  std::string targetPath;
  std::string md5;
  int versionCode = 0;

  static const engine::RecordType& Fields();
};

class BaseFolderInfo {
 public:
  std::string Path;
  bool InInitialPacket = false;

  static const engine::RecordType& Fields();
};

// A resource entry of one library. The library's entry type derives from it, adds no
// data and answers the three operations with its own library's servers.
class BaseResFakeInfo {
 public:
  virtual ~BaseResFakeInfo() = default;

  std::string DownloadABPath;  // "<version code>/<remote path>.ab", below the server's android folder
  std::string LocalABPath;     // "<local path>.ab"
  bool InInitialPacket = false;
  int VersionCode = 0;
  std::string Md5;     // of the Android build
  std::string Md5Ios;  // of the iOS build
  std::string TargetPath;  // as the version file lists it: the same text as DownloadABPath
  std::vector<std::string> DependenciesBundleNames;

  virtual std::string GetDownLoadUrl() const = 0;
  // Always on the beta server, whatever the environment.
  virtual std::string GetDownLoadUrlForInitial() const = 0;
  virtual std::string GetPlatformMd5() const { return Md5; }

 protected:
  BaseResFakeInfo() = default;
  BaseResFakeInfo(const BaseResFakeInfo&) = default;
  BaseResFakeInfo& operator=(const BaseResFakeInfo&) = default;

  // The fields above, for a derived entry type whose only data they are: the base is the
  // derived type's primary base and so sits at its start, and the offsets hold for it.
  static const std::vector<engine::FieldInfo>& BaseFields();
};

}  // namespace BrindleCore::Asset
