/*
 * Opens bundles from files or memory and turns their entries into engine objects, keeping what it
 * built so that a second load of an entry as the same type returns the same object. A load goes
 * from a name to an entry number through an index built on first use, then to the cache, then to a
 * read that checks the digest, then to the builder of the asset's type. The asynchronous forms
 * move the read to the read pool and post the rest to the main thread, where the cache and the
 * list of live bundles are touched. Unloading drops the reader, so a null reader marks an unloaded
 * bundle, and the steps that run after a build or a wait test for it again.
 */
#include "engine/AssetBundle.h"

#include "engine/BundleAssetKinds.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Texture.h"
#include "BundleNameIndex.h"
#include "BundleReadPool.h"

#include <malloc.h>

#include <algorithm>
#include <mutex>

namespace engine {
namespace {

std::mutex g_keyMutex;
std::optional<BundleKey> g_key;  // Guarded by g_keyMutex

// Every bundle alive, for the housekeeping calls. Main thread.
std::vector<AssetBundle*>& LiveBundles() {
  static std::vector<AssetBundle*> bundles;
  return bundles;
}

// Returns a copy, so the lock is not held while a bundle is opened. Opens run in read pool tasks
// as well as in direct calls, hence the mutex.
std::optional<BundleKey> CurrentKey() {
  std::lock_guard lock(g_keyMutex);
  return g_key;
}

// An entry's asset name: its file name without the extension that gives its type (without
// its last extension when no type claims it).
std::string_view AssetNameOf(std::string_view entryName) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name. With
  // ".sprite.json" registered, "ui/star.sprite.json" becomes "star.sprite.json" here and "star"
  // below; an unclaimed "notes.v2.xyz" becomes "notes.v2". A leading dot is not taken for an
  // extension, so an unclaimed ".config" stays whole.
  std::string_view file = entryName.substr(entryName.rfind('/') + 1);
  if (const BundleAssetKind* kind = BundleAssetKinds::ByExtension(file)) {
    file.remove_suffix(kind->extension.size());
  } else if (const std::size_t dot = file.rfind('.'); dot != std::string_view::npos && dot > 0) {
    file = file.substr(0, dot);
  }
  return file;
}

std::string CannotRead(std::string_view label, std::string_view why) {
  std::string message = "AssetBundle: cannot read bundle '";
  message += label;
  message += "': ";
  message += why;
  return message;
}

}  // namespace

// The acquire pairs with the release in Finish: a thread that sees true here also sees the bundle
// stored before it.
bool AssetBundleCreateRequest::IsDone() const { return done_.load(std::memory_order_acquire); }
const std::shared_ptr<AssetBundle>& AssetBundleCreateRequest::Bundle() const { return bundle_; }
// The bundle must be stored before the flag is raised, or a poller could see a finished request
// without its result. A failed open finishes with null, so being done does not mean success.
void AssetBundleCreateRequest::Finish(std::shared_ptr<AssetBundle> bundle) {
  bundle_ = std::move(bundle);
  done_.store(true, std::memory_order_release);
}

bool AssetBundleRequest::IsDone() const { return done_; }
const std::shared_ptr<Object>& AssetBundleRequest::Asset() const { return asset_; }
void AssetBundleRequest::Finish(std::shared_ptr<Object> asset) {
  asset_ = std::move(asset);
  done_ = true;
}

// Applies to bundles opened from now on; an open reader keeps its own copy of the key. An
// asynchronous open takes the key when its pool task runs, not when it was requested. Passing
// nullopt clears the key.
void AssetBundle::SetDecryptionKey(std::optional<BundleKey> key) {
  std::lock_guard lock(g_keyMutex);
  g_key = key;
}

// Leaves the reporting to the caller, since it also runs inside a pool task whose error is logged
// later by the posted completion. The pointer to the local key is enough, because the reader
// copies the key's bytes during the open.
std::unique_ptr<BundleReader> AssetBundle::OpenReader(const std::filesystem::path& path, std::string* error) {
  const std::optional<BundleKey> key = CurrentKey();
  std::string why;
  std::unique_ptr<BundleReader> reader =
      BundleReader::OpenFile(*FileEnv::Default(), path, key ? &*key : nullptr, &why);
  if (reader == nullptr && error != nullptr) *error = CannotRead(path.string(), why);
  return reader;
}

std::shared_ptr<AssetBundle> AssetBundle::FromReader(std::unique_ptr<BundleReader> reader, std::string label) {
  return std::make_shared<AssetBundle>(Private{}, std::move(reader), std::move(label));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::filesystem::path& path) {
  std::string error;
  std::unique_ptr<BundleReader> reader = OpenReader(path, &error);
  if (reader == nullptr) {
    Log::Error(error);
    return nullptr;
  }
  return FromReader(std::move(reader), path.string());
}

// The bytes move into the reader and stay in memory as long as it lives. The label serves as the
// bundle's name in error messages; the object's own name comes from the container's header.
std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::string bytes, std::string_view label) {
  const std::optional<BundleKey> key = CurrentKey();
  std::string why;
  std::unique_ptr<BundleReader> reader = BundleReader::OpenBuffer(std::move(bytes), key ? &*key : nullptr, &why);
  if (reader == nullptr) {
    Log::Error(CannotRead(label, why));
    return nullptr;
  }
  return FromReader(std::move(reader), std::string(label));
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::filesystem::path& path) {
  auto request = std::make_shared<AssetBundleCreateRequest>();
  ReadFileInto(path, request, MainThread::Generation(), {});
  return request;
}

// Opens the file in a pool task, then creates the bundle in a task posted to the main thread,
// because the constructor adds to the list of live bundles. The caller passes the generation it
// started in.
void AssetBundle::ReadFileInto(const std::filesystem::path& path, std::shared_ptr<AssetBundleCreateRequest> request,
                               std::uint64_t generation, std::function<void()> onRead) {
  internal::BundleReadPool::Instance().Run([request = std::move(request), path, generation, onRead = std::move(onRead)] {
    // Shared so that the posted completion stays copyable; freed with it when a runtime
    // shutdown drops the queue.
    struct Opened {
      std::unique_ptr<BundleReader> reader;
      std::string error;
    };
    auto opened = std::make_shared<Opened>();
    opened->reader = OpenReader(path, &opened->error);
    // Runs in the pool task, before the completion is posted, and after a failed open too.
    if (onRead) onRead();
    MainThread::Post([request, path, generation, opened] {
      // A completion from an earlier generation does nothing, so its request stays unfinished for
      // good.
      if (MainThread::Generation() != generation) return;
      if (opened->reader == nullptr) {
        Log::Error(opened->error);
        request->Finish(nullptr);
        return;
      }
      request->Finish(FromReader(std::move(opened->reader), path.string()));
    });
  }, /*ahead=*/true);
}

// The base is initialised before the members, so the name is read from the reader before the
// reader is moved away.
AssetBundle::AssetBundle(Private, std::unique_ptr<BundleReader> reader, std::string label)
    : Object(reader->BundleName()), reader_(std::move(reader)), label_(std::move(label)) {
  LiveBundles().push_back(this);
}

AssetBundle::~AssetBundle() { std::erase(LiveBundles(), this); }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  if (reader_ == nullptr) return names;
  names.reserve(reader_->EntryCount());
  for (std::size_t i = 0; i < reader_->EntryCount(); ++i) names.emplace_back(reader_->EntryName(i));
  return names;
}

// REQUIRES: the bundle is not unloaded. The view points into the reader.
std::string_view AssetBundle::EntryName(std::size_t index) const { return reader_->EntryName(index); }

bool AssetBundle::IsUnloaded() const { return reader_ == nullptr; }

// With false, loaded objects live on for as long as others hold them, but the bundle forgets them.
// The index was built over the reader and so goes first. A read or build in progress holds its own
// reference to the reader, which then outlives this call.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (unloadAllLoadedObjects) {
    for (auto& [key, asset] : loaded_) DestroyImmediate(asset.get());
  }
  loaded_.clear();
  index_.reset();
  reader_.reset();
}

// Gives -1 for an unloaded bundle as for an unknown name, so callers need no separate test. The
// first call builds the index, so even this const method changes the bundle.
long AssetBundle::FindEntry(std::string_view name, std::span<const std::string_view> extensions) const {
  if (reader_ == nullptr) return -1;
  if (index_ == nullptr) index_ = std::make_unique<internal::BundleNameIndex>(*reader_);
  return index_->FindTyped(name, extensions);
}

std::shared_ptr<Object> AssetBundle::LoadTyped(std::string_view name, std::type_index kind,
                                               std::span<const std::string_view> extensions, Builder build) {
  const long index = FindEntry(name, extensions);
  if (index < 0) return nullptr;
  return LoadEntry(static_cast<std::size_t>(index), kind, build);
}

// The type is part of the key because one entry can be loaded as several types: a ".png" as a
// Texture and as a Sprite gives two objects. A destroyed object counts as a miss, and the next
// build replaces it.
std::shared_ptr<Object> AssetBundle::Cached(std::size_t index, std::type_index kind) const {
  const auto found = loaded_.find({index, kind});
  if (found == loaded_.end() || found->second->IsDestroyed()) return nullptr;
  return found->second;
}

bool AssetBundle::ReadEntry(std::size_t index, std::string* bytes) const {
  std::string why;
  if (reader_->ReadEntry(index, bytes, &why)) return true;
  Log::Error(CannotRead(label_, why));
  return false;
}

std::shared_ptr<Object> AssetBundle::LoadEntry(std::size_t index, std::type_index kind, Builder build) {
  if (std::shared_ptr<Object> asset = Cached(index, kind)) return asset;
  std::string bytes;
  if (!ReadEntry(index, &bytes)) return nullptr;
  return BuildEntry(index, kind, build, std::move(bytes));
}

// The last step of synchronous and asynchronous loads alike. A builder's null result is not
// cached, so the next load reads the entry again.
std::shared_ptr<Object> AssetBundle::BuildEntry(std::size_t index, std::type_index kind, Builder build,
                                                std::string bytes) {
  // Held for the build: a kind that loads another entry may unload the bundle meanwhile,
  // and the names below point into the reader.
  const std::shared_ptr<const BundleReader> reader = reader_;
  const std::string_view entryName = reader->EntryName(index);
  ResourceFile resource{entryName, AssetNameOf(entryName), label_, entryName, std::move(bytes),
                        [this](std::string_view texture) { return LoadAsset<Texture>(texture); }};
  // The builder may call back into this bundle, for instance for a texture, and so add to or clear
  // the cache; nothing found in the cache before this call may be relied on after it.
  std::shared_ptr<Object> asset = build(resource);
  if (asset == nullptr) return nullptr;
  // A kind that loads another entry of the bundle may have unloaded it meanwhile.
  if (reader_ == nullptr) return asset;
  // Room for the entries at once (up to a bound), rather than a rehash every few loads.
  if (loaded_.empty()) loaded_.reserve(std::min<std::size_t>(reader_->EntryCount(), 1024));
  loaded_[{index, kind}] = asset;
  return asset;
}

std::shared_ptr<Object> AssetBundle::LoadObject(std::string_view name) {
  if (reader_ == nullptr) return nullptr;
  if (index_ == nullptr) index_ = std::make_unique<internal::BundleNameIndex>(*reader_);
  const long index = index_->FindAny(name);
  if (index < 0) return nullptr;
  return LoadEntryAsObject(static_cast<std::size_t>(index));
}

// REQUIRES: the bundle is not unloaded. Where content decides the type, as for ".asset", the cache
// can't be asked until the bytes have named the type, so a repeated load reads the entry again and
// then returns the cached object.
std::shared_ptr<Object> AssetBundle::LoadEntryAsObject(std::size_t index) {
  const std::string_view entryName = EntryName(index);
  const BundleAssetKind* kind = BundleAssetKinds::ByExtension(entryName);
  if (kind == nullptr) return nullptr;
  if (kind->contentKind.empty()) return LoadEntry(index, kind->type, kind->build);
  std::string bytes;
  if (!ReadEntry(index, &bytes)) return nullptr;
  kind = BundleAssetKinds::ByContent(entryName, bytes);
  if (kind == nullptr) return nullptr;
  if (std::shared_ptr<Object> asset = Cached(index, kind->type)) return asset;
  return BuildEntry(index, kind->type, kind->build, std::move(bytes));
}

std::vector<std::shared_ptr<Object>> AssetBundle::LoadAllAssets() {
  std::vector<std::shared_ptr<Object>> assets;
  // The reader is tested on every turn because building an entry may unload the bundle. Entries
  // without a type or that fail to load are skipped, so the result can be shorter than the entry
  // count.
  for (std::size_t i = 0; reader_ != nullptr && i < reader_->EntryCount(); ++i) {
    if (std::shared_ptr<Object> asset = LoadEntryAsObject(i)) assets.push_back(std::move(asset));
  }
  return assets;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadTypedAsync(std::string_view name, std::type_index kind,
                                                               std::span<const std::string_view> extensions,
                                                               Builder build) {
  return StartAsync(FindEntry(name, extensions), kind, build);
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadObjectAsync(std::string_view name) {
  long index = -1;
  const BundleAssetKind* kind = nullptr;
  if (reader_ != nullptr) {
    if (index_ == nullptr) index_ = std::make_unique<internal::BundleNameIndex>(*reader_);
    index = index_->FindAny(name);
    if (index >= 0) kind = BundleAssetKinds::ByExtension(EntryName(static_cast<std::size_t>(index)));
  }
  // An index of -1 makes StartAsync post a null result; the void type is a placeholder that is not
  // looked at.
  if (kind == nullptr) return StartAsync(-1, typeid(void), nullptr);
  // A kind its content decides is known once the bytes are read.
  if (!kind->contentKind.empty()) return StartAsync(index, typeid(void), nullptr);
  return StartAsync(index, kind->type, kind->build);
}

// A null `build` with a valid index means that the content decides the type: the cache test is
// skipped and FinishAsync finds the type from the bytes. The handle does not rely on the bundle
// staying alive; it is resolved again in the completion.
std::shared_ptr<AssetBundleRequest> AssetBundle::StartAsync(long index, std::type_index kind, Builder build) {
  auto request = std::make_shared<AssetBundleRequest>();
  const std::uint64_t generation = MainThread::Generation();
  const Handle<AssetBundle> self(this);
  // No entry, or the asset is loaded already: nothing to read; done in the next drain, with
  // what the bundle holds then.
  if (index < 0 || (build != nullptr && Cached(static_cast<std::size_t>(index), kind) != nullptr)) {
    MainThread::Post([request, generation, self, index, kind, build] {
      if (MainThread::Generation() != generation) return;
      AssetBundle* bundle = self.Get();
      if (index < 0 || bundle == nullptr || bundle->IsUnloaded()) {
        request->Finish(nullptr);
        return;
      }
      // Loads again rather than keeping the object found above, which may have been destroyed or
      // dropped since; in that case the entry is read here, synchronously. `build` is not null
      // here, as a valid index takes this branch only with a builder.
      request->Finish(bundle->LoadEntry(static_cast<std::size_t>(index), kind, build));
    });
    return request;
  }
  // The read holds the reader, so an unload or the bundle's end meanwhile leaves it valid;
  // the completion looks the bundle up again.
  internal::BundleReadPool::Instance().Run(
      [reader = reader_, request, generation, self, index, kind, build]() mutable {
        auto bytes = std::make_shared<std::string>();
        std::string why;
        const bool ok = reader->ReadEntry(static_cast<std::size_t>(index), bytes.get(), &why);
        // Gives up the task's hold on the reader before the completion can run. If the bundle was
        // unloaded meanwhile, this may be the last reference, and the reader ends here.
        reader.reset();
        MainThread::Post([request = std::move(request), generation, self, index, kind, build, ok,
                          bytes = std::move(bytes), why = std::move(why)] {
          if (MainThread::Generation() != generation) return;
          AssetBundle* bundle = self.Get();
          if (bundle == nullptr || bundle->IsUnloaded()) {
            request->Finish(nullptr);
            return;
          }
          request->Finish(
              bundle->FinishAsync(static_cast<std::size_t>(index), kind, build, ok, std::move(*bytes), why));
        });
      });
  return request;
}

// REQUIRES: the bundle is not unloaded, which the completion has just tested; the entry's name is
// read from the reader.
std::shared_ptr<Object> AssetBundle::FinishAsync(std::size_t index, std::type_index kind, Builder build, bool ok,
                                                 std::string bytes, const std::string& why) {
  if (!ok) {
    Log::Error(CannotRead(label_, why));
    return nullptr;
  }
  if (build == nullptr) {
    const BundleAssetKind* found = BundleAssetKinds::ByContent(EntryName(index), bytes);
    if (found == nullptr) return nullptr;
    kind = found->type;
    build = found->build;
  }
  // Loaded meanwhile (a synchronous load, or another request for it): the same object.
  if (std::shared_ptr<Object> asset = Cached(index, kind)) return asset;
  return BuildEntry(index, kind, build, std::move(bytes));
}

namespace Assets {

// Destroys first and erases after, since the cache may hold the last reference. The erase compares
// addresses only, so an asset that came from no bundle simply matches nothing.
void UnloadAsset(Object* asset) {
  if (asset == nullptr) return;
  DestroyImmediate(asset);
  for (AssetBundle* bundle : LiveBundles()) {
    std::erase_if(bundle->loaded_, [&](const auto& entry) { return entry.second.get() == asset; });
  }
}

// A use count of 1 means that the cache is the sole owner. Say a sprite holds its texture and both
// are cached: if the texture is visited first, its count is 2 and it stays; the sprite has 1 and
// goes; the second round finds the texture at 1, the third finds nothing, and the result is 2.
// Each further round needs a removal, so the loop ends.
std::size_t UnloadUnusedAssets() {
  std::size_t count = 0;
  // Releasing one asset may leave another unused (a sprite's texture), hence the rounds.
  for (bool changed = true; changed;) {
    changed = false;
    for (AssetBundle* bundle : LiveBundles()) {
      for (auto it = bundle->loaded_.begin(); it != bundle->loaded_.end();) {
        // Already destroyed by someone else: the entry is dropped but not counted.
        if (it->second->IsDestroyed()) {
          it = bundle->loaded_.erase(it);
        } else if (it->second.use_count() == 1) {
          DestroyImmediate(it->second.get());
          it = bundle->loaded_.erase(it);
          ++count;
          changed = true;
        } else {
          ++it;
        }
      }
    }
  }
  return count;
}

// Destroys no assets: it asks glibc to return free heap memory to the system, so it gains most
// after the unload calls above.
void CollectAll() { ::malloc_trim(0); }

}  // namespace Assets

}  // namespace engine
