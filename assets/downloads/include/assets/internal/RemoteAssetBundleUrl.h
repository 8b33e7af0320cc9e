// What a download of a bundle of the remote manifest asks of the version manager: the
// bundle's URL. The version manager sits in the room above the downloads, which never
// include it; it defines this call beside VersionManager::GetRemoteAssetBundleUrl. Main
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace BrindleCore::Asset::internal {

// VersionManager::Instance()->GetRemoteAssetBundleUrl(abName): nullopt when the remote
// manifest gives no URL for it.
std::optional<std::string> RemoteAssetBundleUrl(std::string_view abName);

}  // namespace BrindleCore::Asset::internal
