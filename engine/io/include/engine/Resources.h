// Built-in resources: files under a resources root, loaded by path without extension and
// typed by kind (text assets, settings assets, scene templates), with a cache that hands
// out the same object while it is held. Used on the main thread; the cache is guarded by a
// mutex, so a load from another thread is safe as well.
#pragma once

#include "engine/Fields.h"
#include "engine/Json.h"
#include "engine/Object.h"
#include "engine/SceneTemplate.h"

#include <array>
#include <concepts>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>

namespace engine {

class Texture;

// A file's content, as bytes and as text.
class TextAsset : public Object {
 public:
  TextAsset(std::string name, std::string bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {}

  // The file's exact content (may hold NULs).
  const std::string& Bytes() const { return bytes_; }
  // The content as UTF-8 text: the bytes without a leading UTF-8 byte order mark.
  std::string_view Text() const;
  std::string_view TypeName() const override { return "TextAsset"; }

 private:
  std::string bytes_;
};

// The base of settings types. A settings type derives from it, is default-constructible
// and describes its fields with `static const RecordType& Fields()` (Fields.h); loading it
// reads a JSON file into a new object by field name (members the file lacks keep the
// type's defaults, unknown members are skipped). Settings and template files may start
// with a UTF-8 byte order mark; it is ignored.
class SettingsAsset : public Object {
 public:
  std::string_view TypeName() const override { return "SettingsAsset"; }
};

template <class T>
concept SettingsType = std::derived_from<T, SettingsAsset> && std::default_initializable<T> && requires {
  { T::Fields() } -> std::same_as<const RecordType&>;
};

// What a kind builds its asset from: the file found for a resource path and its bytes.
struct ResourceFile {
  std::string_view path;              // normalised resource path, "Configs/HotfixConfig/Hotfix.dll"
  std::string_view name;              // its last segment, given to the asset as its name
  // The file found, as messages name it: `folder` + "/" + `file`, or `file` alone when
  // `folder` is empty. A bundle's entry gives the bundle's file and the entry's name, so
  // that the text is built only when a message needs it (FileText).
  std::string_view folder;
  std::string_view file;
  std::string bytes;                  // the file's exact content; Build may take it
  // Loads a texture that the file names (a sprite's, a material's) from the same source
  // as the file; null when there is none.
  std::function<std::shared_ptr<Texture>(std::string_view path)> loadTexture;

  // The file's own name: the last "/"-separated segment of `file`.
  std::string_view FileName() const { return file.substr(file.rfind('/') + 1); }
  std::string FileText() const {
    std::string text(folder);
    if (!text.empty()) text += '/';
    text += file;
    return text;
  }
};

// A kind of resource. Each specialisation gives
//   static constexpr std::array<std::string_view, N> kExtensions;  // candidates, tried in order
//   static std::shared_ptr<T> Build(ResourceFile& file);
// Build returns the new asset, or nullptr after logging an error naming the file.
template <class T>
struct ResourceKind;

template <>
struct ResourceKind<TextAsset> {
  static constexpr std::array<std::string_view, 9> kExtensions = {".txt",  ".json", ".bytes", ".xml", ".csv",
                                                                  ".yaml", ".html", ".htm",   ".fnt"};
  static std::shared_ptr<TextAsset> Build(ResourceFile& file);
};

template <>
struct ResourceKind<SceneTemplate> {
  static constexpr std::array<std::string_view, 2> kExtensions = {".prefab.json", ".prefab"};
  static std::shared_ptr<SceneTemplate> Build(ResourceFile& file);
};

namespace internal {
// The text without a leading UTF-8 byte order mark.
std::string_view StripUtf8Bom(std::string_view text);
// Logs "cannot read <what> '<file>': <reason>" as an error.
void LogUnreadable(const ResourceFile& file, std::string_view what, std::string_view reason);
}  // namespace internal

// A settings file that is not valid JSON or does not fit the type's fields is logged and
// gives no asset (never a partly filled one).
template <SettingsType T>
struct ResourceKind<T> {
  static constexpr std::array<std::string_view, 2> kExtensions = {".json", ".asset"};
  static std::shared_ptr<T> Build(ResourceFile& file) {
    auto asset = std::make_shared<T>();
    asset->SetName(std::string(file.name));
    if (Status result = ReadJson(internal::StripUtf8Bom(file.bytes), *asset); !result) {
      internal::LogUnreadable(file, "settings", result.Message());
      return nullptr;
    }
    return asset;
  }
};

class Resources {
 public:
  // The root need not exist; until it does every resource is missing.
  explicit Resources(std::filesystem::path root);
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  const std::filesystem::path& Root() const { return root_; }

  // A folder searched before the root (an app package that adds or replaces resources);
  // empty (the default) searches the root alone. The same path rules apply in both.
  // REQUIRES: set before the first load, on the thread that creates the resources.
  void SetOverlay(std::filesystem::path overlay) { overlay_ = std::move(overlay); }
  const std::filesystem::path& Overlay() const { return overlay_; }

  // Loads the resource at `path` (relative, forward slashes, no extension) as a T, trying
  // the kind's extensions in order. T is TextAsset, SceneTemplate, a SettingsType, or any
  // other type with a ResourceKind specialisation.
  // Returns the asset, shared with the cache and with every other caller that loaded the
  // same path and kind while it is held. Returns nullptr, never throws, when no candidate
  // file exists, when the file cannot be read or built (error logged naming the file), or
  // when the path is refused (error logged naming the path): empty, absolute, holding a
  // backslash or NUL, climbing above the root with "..", or found through a symbolic link
  // that leads outside the root. An asset that has been destroyed is loaded anew.
  template <class T>
  std::shared_ptr<T> Load(std::string_view path) {
    return std::static_pointer_cast<T>(LoadAny(path, typeid(T), ResourceKind<T>::kExtensions, &BuildAs<T>));
  }

  // The file that a load of `path` with these extension candidates would read, without
  // reading it. nullopt when none exists or the path is refused (refusals are logged as
  // in Load).
  std::optional<std::filesystem::path> Locate(std::string_view path,
                                              std::span<const std::string_view> extensions) const;

 private:
  using Builder = std::shared_ptr<Object> (*)(ResourceFile&);

  template <class T>
  static std::shared_ptr<Object> BuildAs(ResourceFile& file) {
    return ResourceKind<T>::Build(file);
  }

  std::shared_ptr<Object> LoadAny(std::string_view path, std::type_index kind,
                                  std::span<const std::string_view> extensions, Builder build);
  void RememberLocked(std::type_index kind, const std::string& path, const std::shared_ptr<Object>& asset);

  std::filesystem::path root_;
  std::filesystem::path overlay_;
  std::mutex mutex_;
  // Weak, so the cache never keeps an asset alive by itself. Guarded by mutex_
  std::map<std::pair<std::type_index, std::string>, std::weak_ptr<Object>> cache_;
  std::size_t sweepAt_ = 64;  // Guarded by mutex_
};

}  // namespace engine
