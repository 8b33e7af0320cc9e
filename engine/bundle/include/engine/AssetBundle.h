// Asset bundles: a bundle container (Bundle.h) read as a set of named, typed assets. The
// entries are the files as authored; an entry becomes an asset of a type through the same
// ResourceKind builders the built-in resources use, so one file means the same in both.
//
// A name finds an entry whose file name equals it, or equals it plus one of the requested
// type's extensions, ignoring case; the type's extension order decides. For the type
// Object (any asset) the entry's own extension decides its type, and the name may be
// given with or without its last extension.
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

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

class AssetBundle;

// A bundle file read asynchronously: the header and directory are read and checked on a
// worker; the request is done on a later main-thread frame, with the bundle or with none
// (the file is missing, truncated, corrupted or enciphered under another key; logged
// naming the file).
class AssetBundleCreateRequest : public AsyncOperation {
 public:
  bool IsDone() const override;
  // The bundle once done; null before, and when the read failed.
  const std::shared_ptr<AssetBundle>& Bundle() const;
};

// One asset loaded asynchronously from a bundle: done on a later frame, with the asset or
// with none (no entry answers the name for the type, or the entry does not build).
class AssetBundleRequest : public AsyncOperation {
 public:
  bool IsDone() const override;
  const std::shared_ptr<Object>& Asset() const;
};

class AssetBundle : public Object {
 public:
  // The key enciphered bundles are read with, for the whole process; nullopt (the
  // default) reads plain bundles only. Set before loads start.
  static void SetDecryptionKey(std::optional<BundleKey> key);

  // Reads the bundle file `path`; null (logged naming the file) when it is missing,
  // malformed or keyed otherwise.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& path);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::filesystem::path& path);
  // A bundle held in memory; `label` names it in log lines.
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::string bytes, std::string_view label = "memory");

  // The entries' names, in the order written.
  std::vector<std::string> GetAllAssetNames() const;

  // The asset of type T that `name` finds; the same object on every call while it is
  // loaded. Null when no entry answers, the entry does not build (logged), or the bundle
  // has been unloaded.
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view name);
  // Done on a later frame.
  template <class T>
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name);
  // Every entry as the asset its extension makes; entries of no known type are skipped.
  std::vector<std::shared_ptr<Object>> LoadAllAssets();

  // Frees the bundle's data and closes its file; its assets stay valid unless
  // `unloadAllLoadedObjects`, which destroys them. Later loads from it give null.
  void Unload(bool unloadAllLoadedObjects);
  bool IsUnloaded() const;

  std::string_view TypeName() const override { return "AssetBundle"; }
};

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
