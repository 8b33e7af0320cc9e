/*
 * Computes MD5 digests of files and byte ranges, writes them as hex text, compares such text, and
 * clears out folders. A file is read in chunks into one running digest, whose raw bytes then go
 * through the same hex formatter that callers can use themselves. Failed file operations are
 * logged and show in the return value.
 */
#include "assets/AssetUtils.h"

#include "assets/FilePathTools.h"
#include "core/DebugUtil.h"
#include "engine/Text.h"

#include <openssl/evp.h>

#include <cctype>
#include <memory>

namespace BrindleCore::Asset {

std::optional<std::string> AssetUtils::BuildFileMd5(std::string_view filename) {
  engine::FileEnv& files = FilePathTools::Files();
  const std::string path(filename);
  // A missing file gives nullopt without a log entry, unlike a failed open or read.
  if (!files.FileExists(path)) return std::nullopt;
  std::unique_ptr<engine::SequentialFile> file;
  engine::FileStatus status = files.NewSequentialFile(path, &file);
  if (!status) {
    DebugUtil::LogError("BuildFileMd5: {0}", status.Message());
    return std::nullopt;
  }
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_md5(), nullptr);
  for (;;) {
    std::size_t read = 0;
    status = file->Read(buffer.get(), kChunk, &read);
    // Zero bytes read means the end of the file. A failed read leaves by the same way, and
    // `status` tells the two apart after the loop.
    if (!status || read == 0) break;
    EVP_DigestUpdate(context, buffer.get(), read);
  }
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Finishing and freeing come before the status test, so a failed read still releases the
  // context; its partial digest is dropped.
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  if (!status) {
    DebugUtil::LogError("BuildFileMd5: {0}", status.Message());
    return std::nullopt;
  }
  return FormatMD5({digest, length});
}

std::string AssetUtils::FormatMD5(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    // High half first, so the byte 0x0A becomes "0a" and 16 digest bytes give 32 characters.
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

std::vector<std::uint8_t> AssetUtils::CreateMD5(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> digest(16);
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
  return digest;
}

bool AssetUtils::Empty(std::string_view directory) {
  engine::FileEnv& files = FilePathTools::Files();
  const std::string folder = FilePathTools::NormalizeDirectory(directory);
  std::vector<engine::DirectoryEntry> entries;
  if (const engine::FileStatus status = files.ListDirectory(folder, &entries); !status) {
    // A folder that does not exist counts as emptied; other listing errors do not.
    if (status.IsNotFound()) return true;
    DebugUtil::LogError("Empty: {0}", status.Message());
    return false;
  }
  bool emptied = true;
  // The first pass removes files, the second removes subfolders with their contents. A failure
  // makes the result false, but the remaining entries are still tried.
  for (const bool folders : {false, true}) {
    for (const engine::DirectoryEntry& entry : entries) {
      if (entry.isDirectory != folders) continue;
      const std::string path = folder + entry.name;
      const engine::FileStatus status = folders ? files.RemoveAll(path) : files.RemoveFile(path);
      if (!status) {
        DebugUtil::LogError("Empty: {0}", status.Message());
        emptied = false;
      }
    }
  }
  return emptied;
}

bool AssetUtils::SameDigest(std::string_view a, std::string_view b) {
  // Hex digests that differ only in letter case or surrounding whitespace count as equal.
  return engine::EqualsIgnoringAsciiCase(engine::Trim(a), engine::Trim(b));
}

}  // namespace BrindleCore::Asset
