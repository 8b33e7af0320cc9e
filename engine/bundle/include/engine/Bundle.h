// The bundle container: a header, a directory of entries (name, offset, size, SHA-256 of
// name and bytes), and the entries' bytes, optionally enciphered (AES-256-CTR). The writer
// builds it in memory; the reader validates the layout of header and directory before use
// and reads one entry at a time from a file or a byte buffer, checking its digest. A writer
// is used by one thread at a time. A reader, once open, is read only: its const calls may
// run on several threads at once (entry reads of a file go through the file's positioned
// reads).
#pragma once

#include "engine/FileEnv.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace engine {

// Limits that a reader enforces and a writer keeps to.
inline constexpr std::size_t kBundleMaxNameBytes = 1024;
inline constexpr std::uint32_t kBundleMaxEntries = 1u << 20;
inline constexpr std::uint16_t kBundleFormatVersion = 3;  // the one written; 2 and 1 are read too

using BundleDigest = std::array<std::uint8_t, 32>;  // SHA-256

// The key of enciphered bundles, derived from the asset settings' secret text.
struct BundleKey {
  std::array<std::uint8_t, 32> bytes{};
  static BundleKey FromSecret(std::string_view secret);
};

// One entry of an open reader's directory, as a view into the reader: valid while the
// reader lives.
struct BundleEntry {
  std::string_view name;  // as authored, "/"-separated
  std::uint64_t offset = 0;  // from the start of the entries' bytes
  std::uint64_t size = 0;
  // 32 bytes: the SHA-256 of the entry's name record (u16 length, name) and plain bytes;
  // of the bytes alone in a container of format version 1.
  const std::uint8_t* digest = nullptr;
};

// True when `name` may name a bundle or an entry: 1 to kBundleMaxNameBytes bytes, without
// NUL or another control character.
bool IsValidBundleName(std::string_view name);

class BundleWriter {
 public:
  explicit BundleWriter(std::string bundleName) : bundleName_(std::move(bundleName)) {}

  // Adds an entry at the end. False, with `error` set and nothing added, for a name
  // that IsValidBundleName refuses, a name already added, or more than kBundleMaxEntries.
  [[nodiscard]] bool Add(std::string name, std::string bytes, std::string* error);
  std::size_t EntryCount() const { return entries_.size(); }

  // The container's bytes; enciphered under `key` when given. The same bundle name,
  // entries and key always give the same bytes. REQUIRES: the bundle name is valid.
  std::string Finish(const BundleKey* key = nullptr) const;

 private:
  std::string bundleName_;
  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_set<std::string> names_;  // of entries_, so that adding stays flat in their count
};

class BundleReader {
 public:
  ~BundleReader();
  BundleReader(const BundleReader&) = delete;
  BundleReader& operator=(const BundleReader&) = delete;

  // Opens the container in the file `path` (read through `env`) or in `bytes`. `key` is
  // needed for an enciphered container and ignored for a plain one. Returns null with
  // `error` set when the header or the directory is malformed (a wrong key shows as that),
  // when a count, a name length or an entry's range exceeds the container, a name holds a
  // control character, or the file cannot be read. Reads the header and directory only.
  static std::unique_ptr<BundleReader> OpenFile(FileEnv& env, const std::filesystem::path& path,
                                                const BundleKey* key, std::string* error);
  static std::unique_ptr<BundleReader> OpenBuffer(std::string bytes, const BundleKey* key, std::string* error);

  const std::string& BundleName() const { return bundleName_; }
  bool IsEnciphered() const { return enciphered_; }
  // The entries, numbered in the order written.
  std::size_t EntryCount() const { return count_; }
  // REQUIRES: index < EntryCount().
  BundleEntry Entry(std::size_t index) const;
  std::string_view EntryName(std::size_t index) const;
  // The number of the entry named exactly `name` (the first written, should two share it),
  // or -1. The first call builds the table of names.
  long Find(std::string_view name) const;
  // Reads the entry's bytes alone into `bytes`. False, with `error` set and `bytes`
  // emptied, when there is no such entry, it cannot be read, or its digest does not match.
  [[nodiscard]] bool Read(std::string_view name, std::string* bytes, std::string* error) const;
  // The same for the entry numbered `index`. REQUIRES: index < EntryCount().
  [[nodiscard]] bool ReadEntry(std::size_t index, std::string* bytes, std::string* error) const;

  struct Source;

 private:
  BundleReader() = default;
  static std::unique_ptr<BundleReader> Open(std::unique_ptr<Source> source, const BundleKey* key,
                                            std::string* error);
  // The checks of the directory's layout, for format 3 and for formats 1 and 2; each sets
  // the fields that locate the entries. False, with `why` set, on the first fault.
  bool CheckArrays(std::uint64_t dataSize, std::string* why);
  bool CheckRecords(std::uint64_t dataSize, std::string* why);
  void BuildNameTable() const;

  std::unique_ptr<Source> source_;
  std::string bundleName_;
  bool enciphered_ = false;
  bool digestsCoverNames_ = true;  // false in format version 1
  std::array<std::uint8_t, 32> key_{};
  std::array<std::uint8_t, 16> iv_{};
  std::uint64_t payloadStart_ = 0;  // where the directory starts
  std::uint64_t dataStart_ = 0;     // where the entries' bytes start, within the payload
  // The directory as read (deciphered), inside the buffer that holds it.
  std::unique_ptr<char[]> directoryBuffer_;
  const char* directory_ = nullptr;
  std::uint64_t directorySize_ = 0;
  std::uint32_t count_ = 0;
  // Format 3: the directory's arrays (u32 name ends, u64 data ends, digests, names).
  const char* nameEnds_ = nullptr;
  const char* dataEnds_ = nullptr;
  const char* digests_ = nullptr;
  const char* names_ = nullptr;
  // Formats 1 and 2: where each entry's record starts in the directory.
  bool recordLayout_ = false;
  std::vector<std::uint32_t> entryAt_;
  // The entries by name: an open-addressing table of entry index + 1 (0 is a free slot)
  // with bits of the name's hash above it, a power of two at least twice the entry count;
  // built by the first Find, which few readers call.
  mutable std::once_flag byNameBuilt_;
  mutable std::vector<std::uint32_t> byName_;
};

}  // namespace engine
