#include "engine/BundleAssetKinds.h"

#include "engine/BlobAssets.h"
#include "engine/Font.h"
#include "engine/Material.h"
#include "engine/SceneTemplate.h"
#include "engine/Sprite.h"
#include "engine/SpriteAtlas.h"
#include "engine/Text.h"
#include "engine/Texture.h"

#include "BundleNameIndex.h"

#include <array>
#include <deque>
#include <vector>

namespace engine {
namespace {

struct Table {
  std::deque<BundleAssetKind> kinds;  // a deque, so that handed-out pointers stay put
  // The kinds by the last letter of their extension, in the order registered; an empty
  // extension (which every name ends in) under every letter.
  std::array<std::vector<const BundleAssetKind*>, 256> byLast;
};

void AddTo(Table& table, BundleAssetKind kind) {
  kind.extension = LowerAscii(kind.extension);
  for (const BundleAssetKind& existing : table.kinds) {
    if (existing.extension == kind.extension && existing.contentKind == kind.contentKind &&
        existing.type == kind.type)
      return;
  }
  table.kinds.push_back(std::move(kind));
  const BundleAssetKind* added = &table.kinds.back();
  if (added->extension.empty()) {
    for (auto& list : table.byLast) list.push_back(added);
  } else {
    table.byLast[static_cast<unsigned char>(added->extension.back())].push_back(added);
  }
}

// Adds every extension of T's kind; `contentKind` is what T's ".asset" files say they hold.
template <class T>
void AddBuiltIn(Table& table, std::string_view typeName, std::string_view contentKind = {}) {
  for (std::string_view extension : ResourceKind<T>::kExtensions) {
    AddTo(table, BundleAssetKind{std::string(extension), typeid(T), std::string(typeName),
                                 [](ResourceFile& file) -> std::shared_ptr<Object> {
                                   return ResourceKind<T>::Build(file);
                                 },
                                 std::string(extension == ".asset" ? contentKind : std::string_view{})});
  }
}

Table& Kinds() {
  static Table table = [] {
    Table built;
    // Image files load as textures when any object is asked for; a sprite of one is
    // loaded by asking for a Sprite.
    AddBuiltIn<Texture>(built, "Texture");
    AddBuiltIn<SceneTemplate>(built, "SceneTemplate");
    AddBuiltIn<Sprite>(built, "Sprite");
    AddBuiltIn<SpriteAtlas>(built, "SpriteAtlas");
    AddBuiltIn<Font>(built, "Font", kFontAssetKind);
    AddBuiltIn<Material>(built, "Material");
    AddBuiltIn<AnimatorControllerAsset>(built, "AnimatorController", kAnimatorControllerKind);
    AddBuiltIn<SkeletonDataAsset>(built, "SkeletonDataAsset", kSkeletonDataKind);
    AddBuiltIn<SkeletonAtlasAsset>(built, "SkeletonAtlasAsset", kSkeletonAtlasKind);
    AddBuiltIn<TextAsset>(built, "TextAsset");
    return built;
  }();
  return table;
}

}  // namespace

namespace BundleAssetKinds {

void Add(BundleAssetKind kind) { AddTo(Kinds(), std::move(kind)); }

const BundleAssetKind* ByExtension(std::string_view entryName) {
  if (entryName.empty()) return nullptr;
  const BundleAssetKind* best = nullptr;
  const char last = LowerAscii(entryName.back());
  // Only the kinds whose extension ends in the name's last letter can match.
  for (const BundleAssetKind* kind : Kinds().byLast[static_cast<unsigned char>(last)]) {
    if (best != nullptr && kind->extension.size() <= best->extension.size()) continue;
    if (entryName.size() > kind->extension.size() && internal::EndsWithIgnoringCase(entryName, kind->extension))
      best = kind;
  }
  return best;
}

const BundleAssetKind* ByContent(std::string_view entryName, std::string_view bytes) {
  const BundleAssetKind* byExtension = ByExtension(entryName);
  if (byExtension == nullptr || byExtension->contentKind.empty()) return byExtension;
  const std::string contentKind = internal::BlobKindOf(bytes);
  if (contentKind.empty()) return nullptr;
  for (const BundleAssetKind& kind : Kinds().kinds) {
    if (kind.extension == byExtension->extension && kind.contentKind == contentKind) return &kind;
  }
  return nullptr;
}

std::vector<const BundleAssetKind*> All() {
  std::vector<const BundleAssetKind*> all;
  for (const BundleAssetKind& kind : Kinds().kinds) all.push_back(&kind);
  return all;
}

}  // namespace BundleAssetKinds

}  // namespace engine
