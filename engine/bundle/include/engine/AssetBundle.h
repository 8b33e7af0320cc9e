// Asset bundles: a bundle container (Bundle.h) read as a set of named, typed assets. The
// entries are the files as authored; an entry becomes an asset of a type through the same
// ResourceKind builders the built-in resources use, so one file means the same in both.
//
// A name finds an entry whose file name equals it, or equals it plus one of the requested
// type's extensions, ignoring case; the type's extension order decides. For the type
// Object (any asset) the entry's own extension decides its type, and the name may be
// given with or without its last extension.
//
// In detail (ASCII case ignored throughout): a name is compared with each entry's whole
// name ("ui/panel.prefab.json") and then with its file name, the part after the last "/"
// ("panel.prefab.json"); among entries alike the first written wins. For a type T the
// extensions of ResourceKind<T> are tried in their order, and for each the name itself
// (when it ends in that extension) and then the name plus the extension: "notes" finds
// "notes.txt" before "notes.json" as a TextAsset, "shop" finds "config/shop.json", an
// entry without one of T's extensions is never a T. For Object the name is the entry's
// name, else the entry's name without its last extension ("panel.prefab"), and the type is
// the one BundleAssetKinds gives the entry (image files are textures; ".asset" files are
// typed by their "kind" member). An asset is named after its entry's file name without the
// extension that gave its type ("panel").
//
// Entries are read through the bundle's open file, so replacing the file on disk (a
// download moving a new one into place) never mixes old and new bytes in one bundle.
// Assets loaded from a bundle are shared with the bundle while it is loaded; unloading
// the bundle frees its data and its file and leaves those assets valid, unless asked to
// destroy them too. Main thread, except where a function says otherwise.
#pragma once

#include "engine/AsyncOperation.h"
#include "engine/Bundle.h"
#include "engine/Object.h"
#include "engine/Resources.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <unordered_map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace engine {

class AssetBundle;

namespace internal {
class BundleNameIndex;
}  // namespace internal

namespace Assets {
void UnloadAsset(Object* asset);
std::size_t UnloadUnusedAssets();
}  // namespace Assets

// A bundle file read asynchronously: the header and directory are read and checked on a
// worker; the request is done on a later main-thread frame, with the bundle or with none
// (the file is missing, truncated, corrupted or enciphered under another key; logged
// naming the file).
class AssetBundleCreateRequest : public AsyncOperation {
 public:
  bool IsDone() const override;
  // The bundle once done; null before, and when the read failed.
  const std::shared_ptr<AssetBundle>& Bundle() const;

  // Bundle use: marks the request done with `bundle` (null for a failed read). Main thread.
  void Finish(std::shared_ptr<AssetBundle> bundle);

 private:
  std::shared_ptr<AssetBundle> bundle_;
  std::atomic<bool> done_{false};
};

// One asset loaded asynchronously from a bundle: done on a later frame, with the asset or
// with none (no entry answers the name for the type, or the entry does not build).
class AssetBundleRequest : public AsyncOperation {
 public:
  bool IsDone() const override;
  const std::shared_ptr<Object>& Asset() const;

  // Bundle use: marks the request done with `asset` (may be null). Main thread.
  void Finish(std::shared_ptr<Object> asset);

 private:
  std::shared_ptr<Object> asset_;
  bool done_ = false;
};

class AssetBundle : public Object {
  struct Private {};

 public:
  // Bundle use: a bundle over an opened reader; `label` names it in log lines (the file,
  // or the label of a buffer). Use LoadFromFile, LoadFromFileAsync or LoadFromMemory.
  AssetBundle(Private, std::unique_ptr<BundleReader> reader, std::string label);
  ~AssetBundle() override;
  AssetBundle(const AssetBundle&) = delete;

  // The key enciphered bundles are read with, for the whole process; nullopt (the
  // default) reads plain bundles only. Set before loads start.
  static void SetDecryptionKey(std::optional<BundleKey> key);

  // Reads the bundle file `path`; null (logged naming the file) when it is missing,
  // malformed or keyed otherwise.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& path);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::filesystem::path& path);
  // A bundle held in memory; `label` names it in log lines.
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::string bytes, std::string_view label = "memory");

  // The entries' names, in the order written; empty once unloaded. The bundle's own name
  // (Name()) is the one its header holds.
  std::vector<std::string> GetAllAssetNames() const;

  // The asset of type T that `name` finds; the same object on every call while it is
  // loaded. Null when no entry answers, the entry does not build (logged), or the bundle
  // has been unloaded.
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view name);
  // Done on a later frame: the entry is read and its digest checked on a reader thread,
  // and the asset is built (or the one already loaded taken) in the main thread's next
  // drain after that; with null when no entry answers, the entry does not build, or the
  // bundle has been unloaded or destroyed by then. An unload while the read runs is safe:
  // the read keeps the bundle's file open until it ends.
  template <class T>
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name);
  // Every entry as the asset its extension makes; entries of no known type are skipped.
  std::vector<std::shared_ptr<Object>> LoadAllAssets();

  // Frees the bundle's data and closes its file; its assets stay valid unless
  // `unloadAllLoadedObjects`, which destroys them. Later loads from it give null.
  void Unload(bool unloadAllLoadedObjects);
  bool IsUnloaded() const;

  std::string_view TypeName() const override { return "AssetBundle"; }

  // Bundle use: opens the bundle file `path` with the process-wide key; null with `error`
  // set (naming the file) when it cannot be read or is malformed. Any thread.
  static std::unique_ptr<BundleReader> OpenReader(const std::filesystem::path& path, std::string* error);
  // Bundle use: reads the header and directory of the bundle file `path` on a reader thread,
  // calls `onRead` (when given) on that thread as soon as the read has ended, then finishes
  // `request` in a later main-thread drain, as LoadFromFileAsync does; `generation` is
  // MainThread::Generation() when the read was asked for, and a completion that finds
  // another generation is dropped. Any thread.
  static void ReadFileInto(const std::filesystem::path& path, std::shared_ptr<AssetBundleCreateRequest> request,
                           std::uint64_t generation, std::function<void()> onRead);
  // Bundle use: a bundle over a reader OpenReader returned. Main thread.
  static std::shared_ptr<AssetBundle> FromReader(std::unique_ptr<BundleReader> reader, std::string label);

 private:
  using Builder = std::shared_ptr<Object> (*)(ResourceFile&);
  friend std::size_t Assets::UnloadUnusedAssets();
  friend void Assets::UnloadAsset(Object* asset);

  template <class T>
  static std::shared_ptr<Object> BuildAs(ResourceFile& file) {
    return ResourceKind<T>::Build(file);
  }

  // The entry that `name` finds among those ending in one of `extensions`, tried in order;
  // -1 when none does.
  long FindEntry(std::string_view name, std::span<const std::string_view> extensions) const;
  // The asset of `kind` that the entry at `index` builds, cached per entry and kind.
  std::shared_ptr<Object> LoadEntry(std::size_t index, std::type_index kind, Builder build);
  std::shared_ptr<Object> BuildEntry(std::size_t index, std::type_index kind, Builder build, std::string bytes);
  // The loaded asset of the entry and kind, unless there is none or it was destroyed.
  std::shared_ptr<Object> Cached(std::size_t index, std::type_index kind) const;
  // The entry's bytes; false (logged) when they cannot be read or fail their digest.
  bool ReadEntry(std::size_t index, std::string* bytes) const;
  std::shared_ptr<Object> LoadTyped(std::string_view name, std::type_index kind,
                                    std::span<const std::string_view> extensions, Builder build);
  // An asset of whatever type the entry's own extension gives.
  std::shared_ptr<Object> LoadObject(std::string_view name);
  std::shared_ptr<Object> LoadEntryAsObject(std::size_t index);
  // The asynchronous loads: the entry at `index` (none when negative) read on a reader
  // thread, then built as `kind` by `build` on the main thread; a null `build` means "as
  // the type its content gives" (an entry typed by its content, loaded as any object).
  std::shared_ptr<AssetBundleRequest> LoadTypedAsync(std::string_view name, std::type_index kind,
                                                     std::span<const std::string_view> extensions, Builder build);
  std::shared_ptr<AssetBundleRequest> LoadObjectAsync(std::string_view name);
  std::shared_ptr<AssetBundleRequest> StartAsync(long index, std::type_index kind, Builder build);
  // The main-thread end of an asynchronous load whose read gave `bytes` (`ok`) or failed
  // (`why`). REQUIRES: loaded.
  std::shared_ptr<Object> FinishAsync(std::size_t index, std::type_index kind, Builder build, bool ok,
                                      std::string bytes, const std::string& why);
  // REQUIRES: loaded, index < the entry count.
  std::string_view EntryName(std::size_t index) const;

  // Null once unloaded. Shared with the reads in flight on the reader threads, which keep
  // the file open until they end.
  std::shared_ptr<const BundleReader> reader_;
  std::string label_;
  // Finds entries by name ignoring case; built at the first look-up.
  mutable std::unique_ptr<internal::BundleNameIndex> index_;
  // The assets loaded from the bundle, per entry and kind. Shared: callers hold them as
  // well, and they outlive the bundle's own data when it is unloaded.
  struct LoadedKey {
    std::size_t index;
    std::type_index kind;
    bool operator==(const LoadedKey&) const = default;
  };
  // By the entry alone: an entry is loaded as one kind or very few, and type_index's own
  // hash digests the type's name on every call.
  struct LoadedKeyHash {
    std::size_t operator()(const LoadedKey& key) const { return key.index * 0x9E3779B97F4A7C15ull; }
  };
  std::unordered_map<LoadedKey, std::shared_ptr<Object>, LoadedKeyHash> loaded_;
};

template <class T>
std::shared_ptr<T> AssetBundle::LoadAsset(std::string_view name) {
  if constexpr (std::is_same_v<T, Object>) {
    return LoadObject(name);
  } else {
    return std::static_pointer_cast<T>(LoadTyped(name, typeid(T), ResourceKind<T>::kExtensions, &BuildAs<T>));
  }
}

template <class T>
std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name) {
  if constexpr (std::is_same_v<T, Object>) {
    return LoadObjectAsync(name);
  } else {
    return LoadTypedAsync(name, typeid(T), ResourceKind<T>::kExtensions, &BuildAs<T>);
  }
}

// Engine-wide asset housekeeping.
namespace Assets {
// Destroys one asset: it reads as destroyed through every handle and from every cache.
void UnloadAsset(Object* asset);
// Destroys every asset loaded from a bundle that nothing but the engine holds any more;
// returns how many.
std::size_t UnloadUnusedAssets();
// Returns freed memory to the system at once (a full collection).
void CollectAll();
}  // namespace Assets

}  // namespace engine
