// The types that a bundle's entries are built as when loaded as any object (LoadAsset
// <Object>, LoadAllAssets), by extension. The bundle room registers the kinds of the rooms
// it stands on (text, scene templates, textures, sprites, sprite atlases, fonts,
// materials, the typed blobs) by itself; a room above it adds its kinds once at start-up,
// before bundles are loaded (media: RegisterMediaAssetKinds in engine/MediaAssetKinds.h).
// Main thread.
#pragma once

#include "engine/Object.h"
#include "engine/Resources.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

using AssetBuilder = std::shared_ptr<Object> (*)(ResourceFile&);

struct BundleAssetKind {
  std::string extension;  // lower case, with its dot: ".sprite.json"
  std::type_index type;
  std::string typeName;  // for reports: "Sprite"
  AssetBuilder build;
  // For extensions that several types share (".asset"): the value of the file's JSON
  // "kind" member that means this type. Empty for a kind the extension alone decides.
  std::string contentKind;
};

namespace BundleAssetKinds {

// Adds a kind; adding one again changes nothing. Several types may share an extension
// (".png": Texture and Sprite); an object load takes the first registered.
void Add(BundleAssetKind kind);

template <class T>
void Register(std::string_view typeName, std::string_view extension, std::string_view contentKind = {}) {
  Add(BundleAssetKind{std::string(extension), typeid(T), std::string(typeName),
                      [](ResourceFile& file) -> std::shared_ptr<Object> { return ResourceKind<T>::Build(file); },
                      std::string(contentKind)});
}

// The kind of the longest registered extension that `entryName` ends in, ignoring case;
// null when none does. For an extension that content decides, a kind with a non-empty
// contentKind: call ByContent with the entry's bytes.
const BundleAssetKind* ByExtension(std::string_view entryName);
// The kind that the entry's extension and its bytes give (the JSON "kind" member where the
// extension needs it); null when none does.
const BundleAssetKind* ByContent(std::string_view entryName, std::string_view bytes);
// Every kind registered, in the order registered.
std::vector<const BundleAssetKind*> All();

}  // namespace BundleAssetKinds

}  // namespace engine
