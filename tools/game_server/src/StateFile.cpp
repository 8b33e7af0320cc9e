/*
 * Reads a whole state file into memory, passes the text to the caller's decoder and renames the
 * file out of the way when reading or decoding fails. The result tells the caller whether writing
 * to the original path would destroy unread data.
 */
#include "StateFile.h"

#include "engine/Log.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace tools::internal {
namespace {

namespace fs = std::filesystem;

// The first of "<file>.corrupt", "<file>.corrupt-1", ... that does not exist.
fs::path AsideName(const fs::path& file) {
  fs::path aside = file.string() + ".corrupt";
  // symlink_status does not follow links, so a dangling link also counts as a taken name and is
  // not replaced by the rename.
  for (int n = 1; fs::exists(fs::symlink_status(aside)); ++n) {
    aside = file.string() + ".corrupt-" + std::to_string(n);
  }
  return aside;
}

}  // namespace

bool LoadStateFile(const fs::path& file, std::string_view what,
                   const std::function<bool(const std::string& text, std::string& reason)>& decode) {
  std::error_code statusError;
  const fs::file_status status = fs::status(file, statusError);
  // Tested before the error code, because a standard library may set an error for an absent file
  // too.
  if (status.type() == fs::file_type::not_found) return true;
  std::string reason;
  if (statusError) {
    reason = statusError.message();
  } else {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unopened stream gives an empty text, so the stream state is checked before the text
    // reaches the decoder.
    if (!in.is_open() || in.bad()) {
      reason = "cannot read it";
    } else if (decode(text, reason)) {
      return true;
    }
  }
  const std::string unreadable =
      "game server: the " + std::string(what) + " file " + file.string() + " is unreadable (" + reason + ")";
  const fs::path aside = AsideName(file);
  std::error_code renameError;
  fs::rename(file, aside, renameError);
  if (renameError) {
    engine::Log::Error(unreadable + " and cannot be moved aside (" + renameError.message() + "); starting with no " +
                       std::string(what) + ", kept in memory only");
    return false;
  }
  engine::Log::Error(unreadable + "; kept as " + aside.string() + ", starting with no " + std::string(what));
  return true;
}

}  // namespace tools::internal
