// The HTTP client's disk cache: one pair of files per URL in its folder (the runtime's
// <temporary cache folder>/http-cache), named by the SHA-256 of the URL (never the URL
// itself). Entries are written by the worker; maintenance runs there too.
#include "HttpWorker.h"
#include "engine/Http.h"
#include "engine/Log.h"
#include "engine/Text.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <system_error>

namespace engine {
namespace internal {
namespace {

namespace fs = std::filesystem;

// A stored answer is a text header section plus a raw body, and it is used again only if it
// carries an ETag or Last-Modified value. The worker loads the entry before a transfer is set up,
// so that those values go out as conditional request headers. A 304 then replays the stored body
// and touches the entry, while a 200 replaces it. The header section's modification time doubles
// as the time of last use, by which maintenance expires and evicts entries.
constexpr const char* kMetaMagic = "brindle-http-cache 1";
// A stored header section larger than this is taken as damaged.
constexpr std::uintmax_t kMaxMetaBytes = 1u << 20;

// Each byte gives two lower-case digits, high half first (0x3A becomes "3a"), so the 32-byte
// digest makes a 64-character name that is valid whatever the URL contains.
std::string UrlDigest(const std::string& url) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(url.data(), url.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

fs::path MetaPath(const fs::path& folder, const std::string& url) {
  return folder / (UrlDigest(url) + ".meta");
}
fs::path BodyPath(const fs::path& folder, const std::string& url) {
  return folder / (UrlDigest(url) + ".body");
}

// Writes `bytes` to a temporary name beside `target`, flushes, and renames it into place.
bool WriteReplacing(const fs::path& target, const char* bytes, std::size_t length) {
  // One generator per thread needs no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  // The temporary file lies in the target's folder, so the rename stays within one file system.
  // IsTemporary looks for this ".tmp-" mark.
  const fs::path temp = target.string() + ".tmp-" + std::to_string(random());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes, static_cast<std::streamsize>(length));
    out.flush();
    // A failed open, write or flush all leave the stream in a failed state, so this one test
    // covers them. It is closed first because some platforms refuse to remove an open file.
    if (!out) {
      out.close();
      std::error_code ignored;
      fs::remove(temp, ignored);
      return false;
    }
  }
  std::error_code error;
  fs::rename(temp, target, error);
  if (error) {
    fs::remove(temp, error);
    return false;
  }
  return true;
}

// The header section goes first: if only that succeeds, what remains is a body that
// LoadCachedAnswer ignores and MaintainCache clears away.
void RemoveEntry(const fs::path& meta) {
  std::error_code ignored;
  fs::path body = meta;
  body.replace_extension(".body");
  fs::remove(meta, ignored);
  fs::remove(body, ignored);
}

bool IsTemporary(const fs::path& path) { return path.filename().string().find(".tmp-") != std::string::npos; }

}  // namespace

std::optional<fs::path> ResolveCacheFolder() {
  const HttpDiskCache& cache = HttpClient::Instance().DiskCache();
  fs::path folder;
  {
    // Only the copy is made under the lock; the disk work below runs without it.
    std::lock_guard lock(cache.mutex_);
    folder = cache.folder_;
  }
  if (folder.empty()) return std::nullopt;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder, error)) return std::nullopt;
  return folder;
}

std::optional<HttpCachedAnswer> LoadCachedAnswer(const fs::path& folder, const std::string& url) {
  std::error_code error;
  const fs::path metaPath = MetaPath(folder, url);
  const auto metaSize = fs::file_size(metaPath, error);
  if (error || metaSize > kMaxMetaBytes) return std::nullopt;
  std::ifstream meta(metaPath, std::ios::binary);
  std::string line;
  // The first line must match exactly, so changing kMetaMagic turns every older entry into a miss.
  if (!std::getline(meta, line) || line != kMetaMagic) return std::nullopt;
  HttpCachedAnswer answer;
  std::uintmax_t bodySize = 0;
  bool sized = false;
  // Each line is a key, a tab and the rest. Unknown keys are skipped, but a line without a tab
  // rejects the whole entry.
  while (std::getline(meta, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, tab);
    const std::string rest = line.substr(tab + 1);
    if (key == "body") {
      try {
        bodySize = std::stoull(rest);
        sized = true;
      } catch (const std::exception&) {
        return std::nullopt;
      }
    } else if (key == "header") {
      // The first tab ends the name, so a value may itself contain tabs; StoreCachedAnswer drops
      // names that do.
      const auto split = rest.find('\t');
      if (split == std::string::npos) return std::nullopt;
      answer.headers.push_back({rest.substr(0, split), rest.substr(split + 1)});
    }
  }
  if (!sized) return std::nullopt;
  const fs::path bodyPath = BodyPath(folder, url);
  // The left side runs first and sets `error`, so a missing body is a miss as well.
  if (fs::file_size(bodyPath, error) != bodySize || error) return std::nullopt;
  std::ifstream body(bodyPath, std::ios::binary);
  answer.body.assign(std::istreambuf_iterator<char>(body), std::istreambuf_iterator<char>());
  // Catches a read that stopped early or a file that changed after its size was taken.
  if (answer.body.size() != bodySize) return std::nullopt;
  // When a header occurs twice, its first non-empty value is used.
  for (const auto& header : answer.headers) {
    if (EqualsIgnoringAsciiCase(header.name, "ETag") && answer.etag.empty()) answer.etag = header.value;
    if (EqualsIgnoringAsciiCase(header.name, "Last-Modified") && answer.lastModified.empty()) {
      answer.lastModified = header.value;
    }
  }
  if (answer.etag.empty() && answer.lastModified.empty()) return std::nullopt;
  return answer;
}

bool StoreCachedAnswer(const fs::path& folder, const std::string& url, const std::vector<HttpHeader>& headers,
                       const std::vector<std::uint8_t>& body) {
  const bool validated = std::any_of(headers.begin(), headers.end(), [](const HttpHeader& header) {
    return EqualsIgnoringAsciiCase(header.name, "ETag") || EqualsIgnoringAsciiCase(header.name, "Last-Modified");
  });
  // Without a validator LoadCachedAnswer would refuse the entry. An entry already stored for the
  // URL stays as it is.
  if (!validated) return false;
  std::ostringstream meta;
  meta << kMetaMagic << '\n' << "body\t" << body.size() << '\n';
  for (const auto& header : headers) {
    // A line break, or a tab in the name, would corrupt the line format, so that header is left
    // out and the others are kept.
    if (header.name.find_first_of("\t\n") != std::string::npos ||
        header.value.find('\n') != std::string::npos) {
      continue;
    }
    meta << "header\t" << header.name << '\t' << header.value << '\n';
  }
  const std::string metaText = meta.str();
  // The body first: an entry counts only once its header section names a body of the
  // right length, so a crash between the two renames leaves no wrong answer behind.
  const fs::path metaPath = MetaPath(folder, url);
  std::error_code ignored;
  // The old header section must go before the body is replaced: if both bodies had 120 bytes, the
  // length check could not tell that old headers were paired with the new body.
  fs::remove(metaPath, ignored);
  if (!WriteReplacing(BodyPath(folder, url), reinterpret_cast<const char*>(body.data()), body.size()) ||
      !WriteReplacing(metaPath, metaText.data(), metaText.size())) {
    RemoveEntry(metaPath);
    Log::Warning("HTTP disk cache: an answer could not be stored in " + folder.string());
    return false;
  }
  return true;
}

void TouchCachedAnswer(const fs::path& folder, const std::string& url) {
  std::error_code ignored;
  fs::last_write_time(MetaPath(folder, url), fs::file_time_type::clock::now(), ignored);
}

void MaintainCache(const fs::path& folder, std::chrono::seconds maxAge, std::uint64_t maxBytes) {
  struct Entry {
    fs::path meta;
    fs::file_time_type lastUse;
    std::uintmax_t bytes;
  };
  std::vector<Entry> entries;
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  // A folder that cannot be opened yields an empty loop.
  for (const auto& item : fs::directory_iterator(folder, error)) {
    const fs::path& path = item.path();
    std::error_code itemError;
    // Answers are stored on this same worker thread, so none of its own writes is under way here.
    if (IsTemporary(path)) {
      fs::remove(path, itemError);  // left over from a write that did not finish
      continue;
    }
    if (path.extension() == ".body") {
      fs::path meta = path;
      meta.replace_extension(".meta");
      // A body without its header section can never be loaded. One that has it is counted with the
      // ".meta" file below.
      if (!fs::exists(meta, itemError)) fs::remove(path, itemError);
      continue;
    }
    if (path.extension() != ".meta") continue;
    const auto lastUse = fs::last_write_time(path, itemError);
    if (itemError) continue;
    if (now - lastUse > maxAge) {
      RemoveEntry(path);
      continue;
    }
    fs::path body = path;
    body.replace_extension(".body");
    const auto metaBytes = fs::file_size(path, itemError);
    const auto bodyBytes = fs::file_size(body, itemError);
    if (itemError) {
      RemoveEntry(path);
      continue;
    }
    entries.push_back({path, lastUse, metaBytes + bodyBytes});
  }
  std::uint64_t total = 0;
  for (const auto& entry : entries) total += entry.bytes;
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
  // Least recently used entries go first. With sizes 40, 30 and 50 from the oldest on and a limit
  // of 90, the total of 120 drops to 80 after one removal and the loop stops.
  for (const auto& entry : entries) {
    if (total <= maxBytes) break;
    RemoveEntry(entry.meta);
    total -= entry.bytes;
  }
}

// Counts every regular file, including temporary ones and bodies without a header section, so the
// result can exceed the total MaintainCache works with.
std::uint64_t CacheSizeInBytes(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(folder, error)) {
    std::error_code itemError;
    const auto size = item.file_size(itemError);
    if (!itemError && item.is_regular_file(itemError)) total += size;
  }
  return total;
}

}  // namespace internal

// Only records the path; ResolveCacheFolder creates the folder when it is next needed.
void HttpDiskCache::SetFolder(std::filesystem::path folder) {
  std::lock_guard lock(mutex_);
  folder_ = std::move(folder);
}

// Asking has a side effect: the folder is created if it does not exist yet.
bool HttpDiskCache::IsSupported() const { return internal::ResolveCacheFolder().has_value(); }

std::filesystem::path HttpDiskCache::Folder() const {
  return internal::ResolveCacheFolder().value_or(std::filesystem::path());
}

// Returns without waiting for the worker to do the work, and does nothing when no folder is
// usable.
void HttpDiskCache::BeginMaintenance(std::chrono::seconds maxAge, std::uint64_t maxBytes) {
  if (auto folder = internal::ResolveCacheFolder())
    internal::EnqueueCacheMaintenance(std::move(*folder), maxAge, maxBytes);
}

// Scans the folder on the calling thread while the worker may be changing it, so the result is a
// momentary figure.
std::uint64_t HttpDiskCache::SizeInBytes() const {
  auto folder = internal::ResolveCacheFolder();
  return folder ? internal::CacheSizeInBytes(*folder) : 0;
}

}  // namespace engine
