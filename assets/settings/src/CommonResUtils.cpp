/*
 * Makes sure that a folder exists and holds a small placeholder file. Both steps are skipped when
 * their result is already there, so a repeated call leaves the folder as it is. The first failure
 * is logged and ends the call with false.
 */
#include "assets/CommonResUtils.h"

#include "core/DebugUtil.h"
#include "engine/FileEnv.h"

namespace BrindleCore::Asset {

namespace {
constexpr std::string_view kPlaceholderName = "placeholder.txt";
constexpr std::string_view kPlaceholderText = "this is a placeholder_file for buildAssetBundles\n";
}  // namespace

bool CommonResUtils::AddPlaceholderFile(const std::filesystem::path& path) {
  engine::FileEnv& env = *engine::FileEnv::Default();
  if (!env.FileExists(path)) {
    if (engine::FileStatus status = env.CreateDirs(path); !status.ok()) {
      DebugUtil::LogError("can not create folder {0}: {1}", path.string(), status.Message());
      return false;
    }
    DebugUtil::Log("created folder {0}", path.string());
  }
  const std::filesystem::path placeholder = path / std::string(kPlaceholderName);
  // An existing placeholder is kept whatever it contains; its text is not compared.
  if (env.FileExists(placeholder)) return true;
  if (engine::FileStatus status = engine::WriteFileAtomically(env, placeholder, kPlaceholderText); !status.ok()) {
    DebugUtil::LogError("can not write {0}: {1}", placeholder.string(), status.Message());
    return false;
  }
  return true;
}

}  // namespace BrindleCore::Asset
