// A shared resource library that manifests and the library settings name: where its
// servers are and which published revision is meant. Main thread (it reads the SDK
// settings for the environment).
#pragma once

#include "assets/AssetBundleInfo.h"
#include "engine/Fields.h"

#include <string>

namespace BrindleCore::Asset {

class ResPublicLibraryCommit {
 public:
  NullableString CustomName;
  NullableString Res_Server_URL_Release;
  NullableString Res_Server_URL_Beta;
  NullableString Commit;  // a folder name on the library's server

  // The beta server when `forceBeta` or the SDK environment is not RELEASE, else the
  // release server.
  std::string GetServerURL(bool forceBeta) const;
  // server + "/android/" + Commit + "/Version.10000.txt".
  std::string GetVersionFileUrl(bool forceBeta) const;
  // server + "/android/" + Commit + "/v10000_0_1".
  std::string GetResServerURL(bool forceBeta) const;

  bool operator==(const ResPublicLibraryCommit&) const = default;
  static const engine::RecordType& Fields();
};

}  // namespace BrindleCore::Asset
