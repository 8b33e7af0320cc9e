// Where the developer tools take the API secret from: an environment variable or a file,
// never the command line, which other local users can read in the process list.
// Any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

// Looks up an environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The largest secret file read.
constexpr std::size_t kMaxSecretFileBytes = 64 * 1024;

// The secret held in `file` (a regular file, or a pipe such as /dev/fd/N): its bytes up to
// the line breaks at the end, so that a file written by `echo` works. Returns false with
// `error` naming the file, never its content, when it cannot be read, is a folder, holds
// nothing but line breaks, or is larger than kMaxSecretFileBytes.
[[nodiscard]] bool ReadSecretFile(const std::filesystem::path& file, std::string& secret, std::string& error);

// Whether `arg` would pass the secret itself on the command line: "--secret" or
// "--secret=...". The tools refuse it without echoing what follows.
bool PassesSecretOnCommandLine(std::string_view arg);

}  // namespace tools
