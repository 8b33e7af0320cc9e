// The bundle container's byte layout, all integers little-endian:
//
//   header   magic "BRNDLBUN", u16 format version, u16 flags (bit 0: enciphered),
//            u16 name length, the bundle name, 16 bytes IV (zeros when plain),
//            u32 entry count, u64 directory size
//   payload  the directory, four arrays over the entries in the order written:
//              u32 name ends  where each entry's name ends in the name block; a name starts
//                             where the one before it ends, the first at 0
//              u64 data ends  where each entry's bytes end in the entries' bytes, which
//                             likewise follow one another
//              digests        32 bytes each: SHA-256 of the entry's name record (u16 name
//                             length, name) followed by its bytes
//              the name block the names back to back
//            then the entries' bytes, back to back
//
// Every field of the directory is thus checked where it is used: a damaged name, end or
// digest makes an entry's digest fail when it is read, and the open checks the rest, the
// layout: that the name ends rise by 1 to kBundleMaxNameBytes and the last one closes the
// block, that the data ends never fall nor pass the entries' bytes, and that the name block
// holds no control character. Those are passes over flat arrays in which no step waits on
// the one before, and the digests are not touched until an entry is read.
//
// Format version 2, which readers still open, keeps the directory as one record per entry:
// u16 name length, the name, u64 offset, u64 size, the digest. Its open walks the records
// one after another, each step waiting on the length the step before read. Format version 1
// has the records of 2, but its header ends with a SHA-256 of the whole directory, checked at
// open, and an entry's digest covers its bytes alone.
//
// An enciphered container runs the whole payload through AES-256-CTR, the counter block
// starting at the IV; so any part of it is deciphered alone from its position. A wrong key
// deciphers the directory to bytes that break its layout.
#include "engine/Bundle.h"

#include "NameHash.h"

// SHA256_Init and its siblings are deprecated in OpenSSL 3 in favour of EVP, and stay
// supported; see Sha256 below for why they are used here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace engine {
namespace {

constexpr char kMagic[8] = {'B', 'R', 'N', 'D', 'L', 'B', 'U', 'N'};
constexpr std::uint16_t kFlagEnciphered = 1;
constexpr std::size_t kFixedHead = 8 + 2 + 2 + 2;           // up to the name
constexpr std::size_t kFixedTail = 16 + 4 + 8;              // after the name
constexpr std::size_t kVersion1Digest = 32;                 // after the tail, in version 1
constexpr std::uint16_t kVersion1 = 1;
constexpr std::uint16_t kVersion2 = 2;
constexpr std::size_t kDigestSize = 32;
constexpr std::size_t kEntryFixed = 4 + 8 + kDigestSize;    // an entry's share of the arrays, its name aside
constexpr std::size_t kRecordFixed = 2 + 8 + 8 + kDigestSize;  // a record of formats 1 and 2, its name aside
// What an open reads first: more than the longest header, and the whole directory of a
// bundle of up to a few hundred entries.
constexpr std::size_t kLeadBytes = 16 * 1024;

template <class T>
void Put(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
}

template <class T>
T Get(const char* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    T value;
    std::memcpy(&value, bytes, sizeof(T));  // one load, where the loop below is not made one
    return value;
  } else {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return static_cast<T>(value);
  }
}

BundleDigest Sha256(std::string_view first, std::string_view second = {}, std::string_view third = {}) {
  // The plain SHA-256 calls rather than EVP's: for the small entries most bundles hold, the
  // provider dispatch of an EVP digest costs about as much as the digest itself.
  BundleDigest digest{};
  SHA256_CTX context;
  SHA256_Init(&context);
  SHA256_Update(&context, first.data(), first.size());
  SHA256_Update(&context, second.data(), second.size());
  SHA256_Update(&context, third.data(), third.size());
  SHA256_Final(digest.data(), &context);
  return digest;
}

// A slot of the name table holds the entry's number + 1 in its low bits (kBundleMaxEntries
// fits) and the top bits of the name's hash above them, so that a probe compares names
// only when those bits agree.
constexpr std::uint32_t kSlotIndexBits = 21;
constexpr std::uint32_t kSlotIndexMask = (1u << kSlotIndexBits) - 1;
static_assert(kBundleMaxEntries < kSlotIndexMask);

std::uint32_t NameTag(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> (64 - (32 - kSlotIndexBits))) << kSlotIndexBits; }

std::string_view AsText(const BundleDigest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

// An entry's digest from format 2 on: of its name record (u16 length, name), then its bytes.
BundleDigest EntryDigest(std::string_view name, std::string_view bytes) {
  std::string length;
  Put<std::uint16_t>(length, static_cast<std::uint16_t>(name.size()));
  return Sha256(length, name, bytes);
}

// Runs `bytes`, which start at payload position `position`, through AES-256-CTR in place.
void Cipher(const std::array<std::uint8_t, 32>& key, const std::array<std::uint8_t, 16>& iv, std::uint64_t position,
            char* bytes, std::size_t size) {
  if (size == 0) return;
  // The counter block for the 16-byte block that holds `position`: the IV plus the block
  // number, as one 128-bit big-endian number.
  std::array<std::uint8_t, 16> counter = iv;
  std::uint64_t add = position / 16;
  unsigned carry = 0;
  for (int i = 15; i >= 0; --i) {
    const unsigned sum = counter[static_cast<std::size_t>(i)] + static_cast<unsigned>(add & 0xFF) + carry;
    counter[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
    add >>= 8;
  }
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, EVP_aes_256_ctr(), nullptr, key.data(), counter.data());
  int written = 0;
  unsigned char skip[16];
  if (const std::size_t into = position % 16; into > 0) {
    EVP_EncryptUpdate(context, skip, &written, skip, static_cast<int>(into));
  }
  auto* data = reinterpret_cast<unsigned char*>(bytes);
  constexpr std::size_t kStep = std::size_t{1} << 30;  // EVP takes int lengths
  for (std::size_t done = 0; done < size; done += kStep) {
    const int step = static_cast<int>(std::min(kStep, size - done));
    EVP_EncryptUpdate(context, data + done, &written, data + done, step);
  }
  EVP_CIPHER_CTX_free(context);
}

}  // namespace

bool IsValidBundleName(std::string_view name) {
  return !name.empty() && name.size() <= kBundleMaxNameBytes && internal::IsCleanRun(name.data(), name.size());
}

BundleKey BundleKey::FromSecret(std::string_view secret) {
  BundleKey key;
  key.bytes = Sha256(std::string_view("brindle bundle key\0", 19), secret);
  return key;
}

bool BundleWriter::Add(std::string name, std::string bytes, std::string* error) {
  const auto fail = [&](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return false;
  };
  if (!IsValidBundleName(name)) return fail("bundle entry name refused: empty, too long or holding a control character");
  if (entries_.size() >= kBundleMaxEntries) return fail("bundle holds too many entries");
  if (!names_.insert(name).second) return fail("bundle entry '" + name + "' added twice");
  entries_.emplace_back(std::move(name), std::move(bytes));
  return true;
}

std::string BundleWriter::Finish(const BundleKey* key) const {
  std::string nameEnds;
  std::string dataEnds;
  std::string digests;
  std::string names;
  nameEnds.reserve(4 * entries_.size());
  dataEnds.reserve(8 * entries_.size());
  digests.reserve(kDigestSize * entries_.size());
  std::uint64_t dataEnd = 0;
  for (const auto& [name, bytes] : entries_) {
    names += name;
    Put<std::uint32_t>(nameEnds, static_cast<std::uint32_t>(names.size()));
    dataEnd += bytes.size();
    Put<std::uint64_t>(dataEnds, dataEnd);
    digests += AsText(EntryDigest(name, bytes));
  }
  std::string payload;
  payload.reserve(nameEnds.size() + dataEnds.size() + digests.size() + names.size() + dataEnd);
  payload.append(nameEnds).append(dataEnds).append(digests).append(names);
  const std::size_t directorySize = payload.size();
  std::array<std::uint8_t, 16> iv{};
  if (key != nullptr) {
    const BundleDigest directoryDigest = Sha256(payload);
    const BundleDigest seed = Sha256(std::string_view("brindle bundle iv\0", 18), bundleName_, AsText(directoryDigest));
    std::copy_n(seed.begin(), iv.size(), iv.begin());
  }
  for (const auto& entry : entries_) payload += entry.second;
  if (key != nullptr) Cipher(key->bytes, iv, 0, payload.data(), payload.size());

  std::string out(kMagic, sizeof kMagic);
  Put<std::uint16_t>(out, kBundleFormatVersion);
  Put<std::uint16_t>(out, key != nullptr ? kFlagEnciphered : 0);
  Put<std::uint16_t>(out, static_cast<std::uint16_t>(bundleName_.size()));
  out += bundleName_;
  out.append(reinterpret_cast<const char*>(iv.data()), iv.size());
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(entries_.size()));
  Put<std::uint64_t>(out, directorySize);
  out += payload;
  return out;
}

// Where a reader's bytes come from.
struct BundleReader::Source {
  virtual ~Source() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads exactly `size` bytes at `offset`; false with `error` set otherwise.
  virtual bool ReadAt(std::uint64_t offset, char* out, std::size_t size, std::string* error) const = 0;
};

namespace {

struct BufferSource final : BundleReader::Source {
  explicit BufferSource(std::string bytes) : bytes(std::move(bytes)) {}
  std::uint64_t Size() const override { return bytes.size(); }
  bool ReadAt(std::uint64_t offset, char* out, std::size_t size, std::string* error) const override {
    if (offset > bytes.size() || size > bytes.size() - offset) {
      *error = "bundle is shorter than its directory says";
      return false;
    }
    std::memcpy(out, bytes.data() + offset, size);
    return true;
  }
  std::string bytes;
};

struct FileSource final : BundleReader::Source {
  FileSource(std::unique_ptr<RandomAccessFile> file, std::uint64_t size) : file(std::move(file)), size(size) {}
  std::uint64_t Size() const override { return size; }
  bool ReadAt(std::uint64_t offset, char* out, std::size_t count, std::string* error) const override {
    std::size_t read = 0;
    if (const FileStatus status = file->Read(offset, out, count, &read); !status) {
      *error = status.Message();
      return false;
    }
    if (read != count) {
      *error = "bundle is shorter than its directory says";
      return false;
    }
    return true;
  }
  std::unique_ptr<RandomAccessFile> file;
  std::uint64_t size;
};

}  // namespace

BundleReader::~BundleReader() = default;

std::unique_ptr<BundleReader> BundleReader::OpenFile(FileEnv& env, const std::filesystem::path& path,
                                                     const BundleKey* key, std::string* error) {
  // The size of the file opened: a download that replaces the path meanwhile changes neither.
  std::uint64_t size = 0;
  std::unique_ptr<RandomAccessFile> file;
  FileStatus status = env.NewRandomAccessFile(path, &file);
  if (status) status = file->Size(&size);
  if (!status) {
    if (error != nullptr) *error = status.Message();
    return nullptr;
  }
  return Open(std::make_unique<FileSource>(std::move(file), size), key, error);
}

std::unique_ptr<BundleReader> BundleReader::OpenBuffer(std::string bytes, const BundleKey* key, std::string* error) {
  return Open(std::make_unique<BufferSource>(std::move(bytes)), key, error);
}

std::unique_ptr<BundleReader> BundleReader::Open(std::unique_ptr<Source> source, const BundleKey* key,
                                                 std::string* error) {
  std::string why;
  const auto fail = [&](std::string text) -> std::unique_ptr<BundleReader> {
    if (error != nullptr) *error = std::move(text);
    return nullptr;
  };
  const std::uint64_t total = source->Size();
  // One read of the leading bytes serves the header, and the whole directory as well
  // unless the bundle holds many entries: a small bundle opens with one system call.
  auto reader = std::unique_ptr<BundleReader>(new BundleReader());
  const std::size_t leadSize = static_cast<std::size_t>(std::min<std::uint64_t>(total, kLeadBytes));
  std::unique_ptr<char[]> lead = std::make_unique_for_overwrite<char[]>(leadSize);
  if (total < kFixedHead + 1 + kFixedTail || !source->ReadAt(0, lead.get(), leadSize, &why))
    return fail("not a bundle: too short");
  const char* head = lead.get();
  if (std::memcmp(head, kMagic, sizeof kMagic) != 0) return fail("not a bundle: wrong magic");
  const auto version = Get<std::uint16_t>(head + 8);
  if (version != kBundleFormatVersion && version != kVersion2 && version != kVersion1)
    return fail("bundle format version " + std::to_string(version) + " is not supported");
  const auto flags = Get<std::uint16_t>(head + 10);
  if ((flags & ~kFlagEnciphered) != 0) return fail("bundle has unknown flags");
  const std::size_t nameLength = Get<std::uint16_t>(head + 12);
  const std::size_t fixedTail = kFixedTail + (version == kVersion1 ? kVersion1Digest : 0);
  if (nameLength == 0 || nameLength > kBundleMaxNameBytes || total < kFixedHead + nameLength + fixedTail)
    return fail("bundle name length out of range");
  // The lead holds the whole header: it is longer than the longest one, or the whole file.
  reader->bundleName_.assign(head + kFixedHead, nameLength);
  if (!IsValidBundleName(reader->bundleName_)) return fail("bundle name holds a control character");
  const char* tail = head + kFixedHead + nameLength;
  std::copy_n(reinterpret_cast<const std::uint8_t*>(tail), 16, reader->iv_.begin());
  const auto count = Get<std::uint32_t>(tail + 16);
  const auto directorySize = Get<std::uint64_t>(tail + 20);
  BundleDigest directoryDigest{};
  if (version == kVersion1) std::copy_n(reinterpret_cast<const std::uint8_t*>(tail + 28), 32, directoryDigest.begin());
  reader->digestsCoverNames_ = version != kVersion1;
  reader->payloadStart_ = kFixedHead + nameLength + fixedTail;
  reader->enciphered_ = (flags & kFlagEnciphered) != 0;
  if (reader->enciphered_) {
    if (key == nullptr) return fail("bundle is enciphered and no key was given");
    reader->key_ = key->bytes;
  }
  if (count > kBundleMaxEntries) return fail("bundle holds too many entries");
  reader->count_ = count;
  reader->recordLayout_ = version != kBundleFormatVersion;
  const std::uint64_t payloadSize = total - reader->payloadStart_;
  const std::size_t entryFixed = reader->recordLayout_ ? kRecordFixed : kEntryFixed;
  if (directorySize > payloadSize || directorySize < std::uint64_t{count} * (entryFixed + 1) ||
      directorySize > std::uint64_t{count} * (entryFixed + kBundleMaxNameBytes))
    return fail("bundle directory size out of range");

  // The directory is read into a buffer that is not cleared first: every byte is written.
  char* directory = nullptr;
  if (reader->payloadStart_ + directorySize <= leadSize) {
    directory = lead.get() + reader->payloadStart_;
    reader->directoryBuffer_ = std::move(lead);
  } else {
    reader->directoryBuffer_ = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(directorySize));
    directory = reader->directoryBuffer_.get();
    lead.reset();
    if (!source->ReadAt(reader->payloadStart_, directory, static_cast<std::size_t>(directorySize), &why)) return fail(why);
  }
  reader->directory_ = directory;
  reader->directorySize_ = directorySize;
  if (reader->enciphered_) Cipher(reader->key_, reader->iv_, 0, directory, static_cast<std::size_t>(directorySize));
  if (version == kVersion1 && Sha256(std::string_view(directory, static_cast<std::size_t>(directorySize))) != directoryDigest)
    return fail("bundle directory does not match its digest (damaged, or a wrong key)");
  reader->dataStart_ = directorySize;
  const std::uint64_t dataSize = payloadSize - directorySize;
  if (!(reader->recordLayout_ ? reader->CheckRecords(dataSize, &why) : reader->CheckArrays(dataSize, &why))) {
    // With a wrong key the layout fails, and says so.
    return fail(reader->enciphered_ ? why + " (damaged, or a wrong key)" : why);
  }
  reader->source_ = std::move(source);
  return reader;
}

bool BundleReader::CheckArrays(std::uint64_t dataSize, std::string* why) {
  const std::size_t count = count_;
  nameEnds_ = directory_;
  dataEnds_ = nameEnds_ + 4 * count;
  digests_ = dataEnds_ + 8 * count;
  names_ = digests_ + kDigestSize * count;
  if (count == 0) return true;  // the open checked that the directory is empty
  const std::uint64_t nameBlock = directorySize_ - kEntryFixed * count;

  // Every name's length less one, or-ed: below kBundleMaxNameBytes only when each is 1 to
  // kBundleMaxNameBytes. A name end below the one before wraps to a large length.
  static_assert(std::has_single_bit(kBundleMaxNameBytes));
  std::uint32_t lengths = Get<std::uint32_t>(nameEnds_) - 1;
  for (std::size_t i = 1; i < count; ++i)
    lengths |= Get<std::uint32_t>(nameEnds_ + 4 * i) - Get<std::uint32_t>(nameEnds_ + 4 * (i - 1)) - 1;
  if (lengths >= kBundleMaxNameBytes) {
    *why = "bundle entry name length out of range";
    return false;
  }
  const std::uint64_t lastNameEnd = Get<std::uint32_t>(nameEnds_ + 4 * (count - 1));
  if (lastNameEnd != nameBlock) {
    *why = lastNameEnd > nameBlock ? "bundle directory ends inside an entry" : "bundle directory has bytes after its last entry";
    return false;
  }
  if (!internal::IsCleanRun(names_, static_cast<std::size_t>(nameBlock))) {
    *why = "bundle entry name holds a control character";
    return false;
  }

  // The data ends and their rises, or-ed: the top bit stays clear only when no end falls
  // below the one before (which wraps its rise) and none is beyond 2^63.
  std::uint64_t rises = Get<std::uint64_t>(dataEnds_);
  for (std::size_t i = 1; i < count; ++i) {
    const std::uint64_t end = Get<std::uint64_t>(dataEnds_ + 8 * i);
    rises |= end | (end - Get<std::uint64_t>(dataEnds_ + 8 * (i - 1)));
  }
  if ((rises >> 63) == 0 && Get<std::uint64_t>(dataEnds_ + 8 * (count - 1)) <= dataSize) return true;
  for (std::size_t i = 0; i < count; ++i) {
    const BundleEntry entry = Entry(i);
    if (entry.offset > dataSize || entry.size > dataSize - entry.offset) {
      *why = "bundle entry '" + std::string(entry.name) + "' lies outside the bundle";
      return false;
    }
  }
  *why = "bundle entries lie outside the bundle";  // not reached: a fault above has an entry
  return false;
}

bool BundleReader::CheckRecords(std::uint64_t dataSize, std::string* why) {
  const auto fail = [&](std::string text) {
    *why = std::move(text);
    return false;
  };
  // One pass over the records: each entry's bounds and its name's bytes. Every name is
  // followed by the rest of its record (kRecordFixed - 2 bytes), so the check of a name may
  // read the 15 bytes past its end.
  static_assert(kRecordFixed - 2 >= 15);
  entryAt_.resize(count_);
  const char* const bytes = directory_;
  const std::size_t end = static_cast<std::size_t>(directorySize_);
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < count_; ++i) {
    if (end - at < kRecordFixed) return fail("bundle directory ends inside an entry");
    const std::size_t length = Get<std::uint16_t>(bytes + at);
    if (length == 0 || length > kBundleMaxNameBytes || end - at - kRecordFixed < length)
      return fail("bundle entry name length out of range");
    entryAt_[i] = static_cast<std::uint32_t>(at);
    const char* name = bytes + at + 2;
    const std::uint64_t offset = Get<std::uint64_t>(name + length);
    const std::uint64_t size = Get<std::uint64_t>(name + length + 8);
    at += kRecordFixed + length;
    // The name is checked first: the error below quotes it.
    if (!internal::IsCleanNameBeforeBlock(name, length)) return fail("bundle entry name holds a control character");
    if (offset > dataSize || size > dataSize - offset)
      return fail("bundle entry '" + std::string(name, length) + "' lies outside the bundle");
  }
  if (at != end) return fail("bundle directory has bytes after its last entry");
  return true;
}

void BundleReader::BuildNameTable() const {
  // Among entries of one name (which no writer makes) the first written is found.
  const std::size_t count = count_;
  std::size_t slots = 2;
  while (slots < 2 * count) slots *= 2;
  byName_.assign(slots, 0);
  std::uint32_t* const table = byName_.data();
  const std::size_t mask = slots - 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string_view name = EntryName(i);
    const std::uint64_t hash = internal::HashName<false>(name);
    const std::uint32_t tag = NameTag(hash);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t held = table[slot];
      if (held == 0) {
        table[slot] = tag | (i + 1);
        break;
      }
      if ((held & ~kSlotIndexMask) == tag && EntryName((held & kSlotIndexMask) - 1) == name) break;
    }
  }
}

std::string_view BundleReader::EntryName(std::size_t index) const {
  if (recordLayout_) {
    const char* record = directory_ + entryAt_[index];
    return {record + 2, Get<std::uint16_t>(record)};
  }
  const std::uint32_t start = index == 0 ? 0 : Get<std::uint32_t>(nameEnds_ + 4 * (index - 1));
  return {names_ + start, Get<std::uint32_t>(nameEnds_ + 4 * index) - start};
}

BundleEntry BundleReader::Entry(std::size_t index) const {
  BundleEntry entry;
  if (recordLayout_) {
    const char* record = directory_ + entryAt_[index];
    const std::size_t length = Get<std::uint16_t>(record);
    entry.name = std::string_view(record + 2, length);
    entry.offset = Get<std::uint64_t>(record + 2 + length);
    entry.size = Get<std::uint64_t>(record + 10 + length);
    entry.digest = reinterpret_cast<const std::uint8_t*>(record + 18 + length);
    return entry;
  }
  entry.name = EntryName(index);
  entry.offset = index == 0 ? 0 : Get<std::uint64_t>(dataEnds_ + 8 * (index - 1));
  entry.size = Get<std::uint64_t>(dataEnds_ + 8 * index) - entry.offset;
  entry.digest = reinterpret_cast<const std::uint8_t*>(digests_ + kDigestSize * index);
  return entry;
}

long BundleReader::Find(std::string_view name) const {
  if (count_ == 0) return -1;
  std::call_once(byNameBuilt_, [this] { BuildNameTable(); });
  const std::size_t mask = byName_.size() - 1;
  const std::uint64_t hash = internal::HashName<false>(name);
  const std::uint32_t tag = NameTag(hash);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint32_t held = byName_[at];
    if (held == 0) return -1;
    const std::uint32_t index = (held & kSlotIndexMask) - 1;
    if ((held & ~kSlotIndexMask) == tag && EntryName(index) == name) return static_cast<long>(index);
  }
}

bool BundleReader::Read(std::string_view name, std::string* bytes, std::string* error) const {
  const long index = Find(name);
  if (index < 0) {
    bytes->clear();
    if (error != nullptr) *error = "bundle " + bundleName_ + " has no entry '" + std::string(name) + "'";
    return false;
  }
  return ReadEntry(static_cast<std::size_t>(index), bytes, error);
}

bool BundleReader::ReadEntry(std::size_t index, std::string* bytes, std::string* error) const {
  const auto fail = [&](std::string why) {
    bytes->clear();
    if (error != nullptr) *error = std::move(why);
    return false;
  };
  const BundleEntry entry = Entry(index);
  bytes->resize(static_cast<std::size_t>(entry.size));
  std::string why;
  const std::uint64_t position = dataStart_ + entry.offset;
  if (!source_->ReadAt(payloadStart_ + position, bytes->data(), bytes->size(), &why)) return fail(why);
  if (enciphered_) Cipher(key_, iv_, position, bytes->data(), bytes->size());
  const BundleDigest digest = digestsCoverNames_ ? EntryDigest(entry.name, *bytes) : Sha256(*bytes);
  if (std::memcmp(digest.data(), entry.digest, digest.size()) != 0)
    return fail("bundle entry '" + std::string(entry.name) + "' does not match its digest");
  return true;
}

}  // namespace engine
