/*
 * Resolves resource paths to files under a root folder, with an optional overlay folder searched
 * first, and loads them as shared assets. Locate and LoadAny both normalise the path and pass it
 * to Find; LoadAny then reads the file, hands the bytes to the Build function of the requested
 * kind and records the result in cache_. The cache holds weak references, so an asset lives only
 * as long as somebody else keeps it. LoadAny takes mutex_ for its cache lookups and for the
 * insert, but not while it reads or builds. Refused paths and unreadable files are logged, while a
 * file that is simply not found gives an empty result without a log line.
 */
#include "engine/Resources.h"

#include "engine/Log.h"
#include "engine/Texture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Turns a resource path into its normal form ("a/./b//c" -> "a/b/c", "a/../b" -> "b").
// Returns false with the reason when the path is refused.
bool Normalise(std::string_view path, std::string& out, std::string& reason) {
  if (path.empty()) {
    reason = "empty path";
    return false;
  }
  if (path.find('\\') != std::string_view::npos) {
    reason = "backslash in path (use forward slashes)";
    return false;
  }
  if (path.find('\0') != std::string_view::npos) {
    reason = "NUL in path";
    return false;
  }
  if (path.front() == '/') {
    reason = "absolute path";
    return false;
  }
  // The segments are views into `path`, and `out` is written only after every check has passed, so
  // a refused path leaves it as it was.
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  // With `<=`, a trailing slash yields one last empty segment, which is skipped: "a/" becomes "a".
  // The step to `end + 1` then passes the size and ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // Checked at every step, not just on the final result: in "a/../../b" the first ".." removes
      // "a" and the second finds nothing left, so the path is refused.
      if (segments.empty()) {
        reason = "path leaves the resources root";
        return false;
      }
      segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  if (segments.empty()) {
    reason = "path names the resources root itself";
    return false;
  }
  out.clear();
  for (std::string_view segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return true;
}

void LogRefused(std::string_view path, std::string_view reason) {
  std::string message = "Resources: refused path '";
  message += path;
  message += "': ";
  message += reason;
  Log::Error(message);
}

// Compares whole path components, so "/res2/a" is not within "/res", as a plain string prefix test
// would claim. Both paths must be canonical, or links and ".." would make the comparison
// meaningless.
bool IsWithin(const fs::path& inner, const fs::path& root) {
  return std::mismatch(root.begin(), root.end(), inner.begin(), inner.end()).first == root.end();
}

struct Located {
  fs::path file;       // as the caller names it: root / path + extension
  fs::path canonical;  // where it really is, read from there
};

// The first candidate that is a regular file inside the root (symbolic links followed).
// A candidate that exists but resolves outside the root refuses the whole path.
std::optional<Located> Find(const fs::path& root, std::string_view requested, const std::string& normalised,
                            std::span<const std::string_view> extensions) {
  std::error_code ec;
  const fs::path canonicalRoot = fs::canonical(root, ec);
  // A root that does not exist ends here like a file that is not found, so a missing overlay
  // folder just falls through to root_.
  if (ec) return std::nullopt;
  for (std::string_view extension : extensions) {
    fs::path file = root / (normalised + std::string(extension));
    if (!fs::is_regular_file(file, ec)) continue;
    fs::path canonical = fs::canonical(file, ec);
    if (ec) continue;
    if (!IsWithin(canonical, canonicalRoot)) {
      std::string reason = file.string();
      reason.insert(0, 1, '\'');
      reason += "' leads outside the resources root";
      LogRefused(requested, reason);
      return std::nullopt;
    }
    return Located{std::move(file), std::move(canonical)};
  }
  return std::nullopt;
}

bool ReadWholeFile(const fs::path& file, std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

namespace internal {

// The result points into the caller's storage, which must outlive it. At most one mark is removed.
std::string_view StripUtf8Bom(std::string_view text) {
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  return text;
}

void LogUnreadable(const ResourceFile& file, std::string_view what, std::string_view reason) {
  std::string message = "Resources: cannot read ";
  message += what;
  message += " '";
  message += file.FileText();
  message += "': ";
  message += reason;
  Log::Error(message);
}

}  // namespace internal

std::string_view TextAsset::Text() const { return internal::StripUtf8Bom(bytes_); }

// Moves the bytes out of `file`, so they are gone for the caller afterwards; the name is only a
// view and has to be copied.
std::shared_ptr<TextAsset> ResourceKind<TextAsset>::Build(ResourceFile& file) {
  return std::make_shared<TextAsset>(std::string(file.name), std::move(file.bytes));
}

std::shared_ptr<SceneTemplate> ResourceKind<SceneTemplate>::Build(ResourceFile& file) {
  std::string error;
  std::optional<TemplateNode> root = ParseSceneTemplate(internal::StripUtf8Bom(file.bytes), error);
  if (!root) {
    // The null result makes LoadAny return null without caching anything, so the next request
    // reads and parses the file again.
    internal::LogUnreadable(file, "scene template", error);
    return nullptr;
  }
  return std::make_shared<SceneTemplate>(std::string(file.name), std::move(*root));
}

Resources::Resources(std::filesystem::path root) : root_(std::move(root)) {}

std::optional<std::filesystem::path> Resources::Locate(std::string_view path,
                                                       std::span<const std::string_view> extensions) const {
  std::string normalised;
  std::string reason;
  if (!Normalise(path, normalised, reason)) {
    LogRefused(path, reason);
    return std::nullopt;
  }
  // The overlay is tried with every extension before root_ is looked at: for ".png" then ".jpg",
  // an overlay "a.jpg" wins over a root "a.png".
  std::optional<Located> located = overlay_.empty() ? std::nullopt : Find(overlay_, path, normalised, extensions);
  if (!located) located = Find(root_, path, normalised, extensions);
  if (!located) return std::nullopt;
  return std::move(located->file);
}

std::shared_ptr<Object> Resources::LoadAny(std::string_view path, std::type_index kind,
                                           std::span<const std::string_view> extensions, Builder build) {
  std::string normalised;
  std::string reason;
  if (!Normalise(path, normalised, reason)) {
    LogRefused(path, reason);
    return nullptr;
  }
  // Different spellings of one path share an entry, while the same path loaded as two kinds gives
  // two assets. The extension that matched is not part of the key.
  const auto key = std::make_pair(kind, normalised);
  // Call only with mutex_ held. An expired or destroyed asset counts as a miss, and the reload
  // then overwrites its entry.
  auto cached = [&]() -> std::shared_ptr<Object> {
    auto it = cache_.find(key);
    if (it == cache_.end()) return nullptr;
    std::shared_ptr<Object> asset = it->second.lock();
    return asset != nullptr && !asset->IsDestroyed() ? asset : nullptr;
  };
  {
    std::lock_guard lock(mutex_);
    if (std::shared_ptr<Object> asset = cached()) return asset;
  }

  // Reading and building run unlocked, so a kind may load other resources while it builds.
  std::optional<Located> located = overlay_.empty() ? std::nullopt : Find(overlay_, path, normalised, extensions);
  if (!located) located = Find(root_, path, normalised, extensions);
  if (!located) return nullptr;
  std::string bytes;
  // Reads the canonical path, the one IsWithin checked, instead of following the links in `file` a
  // second time.
  if (!ReadWholeFile(located->canonical, bytes)) {
    Log::Error("Resources: cannot read '" + located->file.string() + "'");
    return nullptr;
  }
  // Without a slash rfind returns npos, and adding 1 wraps to 0, so "menu" stays whole while
  // "ui/menu" gives "menu".
  const std::string_view name = std::string_view(normalised).substr(normalised.rfind('/') + 1);
  const std::string fileText = located->file.string();
  ResourceFile file{normalised, name, {}, fileText, std::move(bytes),
                    [this](std::string_view texturePath) { return Load<Texture>(texturePath); }};
  std::shared_ptr<Object> asset = build(file);
  if (asset == nullptr) return nullptr;

  std::lock_guard lock(mutex_);
  // Another thread may have loaded the same resource meanwhile; everyone shares the first.
  if (std::shared_ptr<Object> existing = cached()) return existing;
  RememberLocked(kind, normalised, asset);
  return asset;
}

// The caller must hold mutex_. Only a weak reference is stored, so the cache never keeps an asset
// alive.
void Resources::RememberLocked(std::type_index kind, const std::string& path,
                               const std::shared_ptr<Object>& asset) {
  cache_[std::make_pair(kind, path)] = asset;
  // Entries of released assets stay until the next sweep; sweeping when the map has doubled
  // keeps the cost per load constant.
  if (cache_.size() >= sweepAt_) {
    std::erase_if(cache_, [](const auto& entry) { return entry.second.expired(); });
    // With 100 survivors the next sweep comes at 200 entries; with 10 it waits for 64, so a small
    // cache is not swept on every insert.
    sweepAt_ = std::max<std::size_t>(64, cache_.size() * 2);
  }
}

}  // namespace engine
