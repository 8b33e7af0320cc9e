// How the game server's state files are written and set aside: a whole file replaced
// through a flushed temporary, and the name an unreadable file is moved to. Any thread.
// Internal to the game_server library.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tools::internal {

// Writes `bytes` to `target` + ".tmp", flushes it to the disk and renames it over `target`,
// so that `target` holds either its old or its new text after a crash at any point. False
// with `error` set (the temporary removed) on any failure.
bool WriteReplacing(const std::filesystem::path& target, std::string_view bytes, std::string& error);
// The first of "<file>.corrupt", "<file>.corrupt-1", ... that does not exist.
std::filesystem::path AsideName(const std::filesystem::path& file);

}  // namespace tools::internal
