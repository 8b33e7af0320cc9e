/*
 * Reads the API secret from a small file and recognises arguments that would put it on the command
 * line. Every failure is told through the error text, which names the file and never its contents;
 * secret is assigned only on success.
 */
#include "tools/ApiSecret.h"

#include <fstream>
#include <string>
#include <system_error>
#include <utility>

namespace tools {

bool ReadSecretFile(const std::filesystem::path& file, std::string& secret, std::string& error) {
  const std::string name = "the secret file " + file.string();
  std::error_code ec;
  // Asked before opening, since some platforms open a folder as a stream and fail only at the
  // first read.
  if (std::filesystem::is_directory(file, ec)) {
    error = name + " is a folder";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = name + (std::filesystem::exists(file, ec) ? " cannot be read" : " does not exist");
    return false;
  }
  // One byte over the limit is requested, so a file of exactly the limit passes and a longer one
  // is noticed without being read whole.
  std::string bytes(kMaxSecretFileBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) {
    error = name + " cannot be read";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kMaxSecretFileBytes) {
    error = name + " is larger than " + std::to_string(kMaxSecretFileBytes) + " bytes";
    return false;
  }
  // Only line breaks at the end go: "key\r\n" gives "key", while spaces stay part of the secret.
  const std::size_t end = bytes.find_last_not_of("\r\n");
  if (end == std::string::npos) {
    error = name + " is empty";
    return false;
  }
  bytes.resize(end + 1);
  secret = std::move(bytes);
  return true;
}

bool PassesSecretOnCommandLine(std::string_view arg) {
  return arg == "--secret" || arg.starts_with("--secret=");
}

}  // namespace tools
