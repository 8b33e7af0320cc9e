#include "engine/BundleAssetKinds.h"

#include "engine/Font.h"
#include "engine/Material.h"
#include "engine/SceneTemplate.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"

#include "BundleNameIndex.h"

#include <boost/json.hpp>

#include <deque>

namespace engine {
namespace {

struct Table {
  std::deque<BundleAssetKind> kinds;  // a deque, so that handed-out pointers stay put
};

void AddTo(Table& table, BundleAssetKind kind) {
  kind.extension = internal::LowerAscii(kind.extension);
  for (const BundleAssetKind& existing : table.kinds) {
    if (existing.extension == kind.extension && existing.contentKind == kind.contentKind) return;
  }
  table.kinds.push_back(std::move(kind));
}

template <class T>
void AddBuiltIn(Table& table, std::string_view typeName) {
  for (std::string_view extension : ResourceKind<T>::kExtensions) {
    AddTo(table, BundleAssetKind{std::string(extension), typeid(T), std::string(typeName),
                                 [](ResourceFile& file) -> std::shared_ptr<Object> {
                                   return ResourceKind<T>::Build(file);
                                 },
                                 {}});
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
    AddBuiltIn<Font>(built, "Font");
    AddBuiltIn<Material>(built, "Material");
    AddBuiltIn<TextAsset>(built, "TextAsset");
    return built;
  }();
  return table;
}

}  // namespace

namespace BundleAssetKinds {

void Add(BundleAssetKind kind) { AddTo(Kinds(), std::move(kind)); }

const BundleAssetKind* ByExtension(std::string_view entryName) {
  const BundleAssetKind* best = nullptr;
  for (const BundleAssetKind& kind : Kinds().kinds) {
    if (best != nullptr && kind.extension.size() <= best->extension.size()) continue;
    if (entryName.size() > kind.extension.size() && internal::EndsWithIgnoringCase(entryName, kind.extension))
      best = &kind;
  }
  return best;
}

const BundleAssetKind* ByContent(std::string_view entryName, std::string_view bytes) {
  const BundleAssetKind* byExtension = ByExtension(entryName);
  if (byExtension == nullptr || byExtension->contentKind.empty()) return byExtension;
  boost::system::error_code ec;
  const boost::json::value value = boost::json::parse(internal::StripUtf8Bom(bytes), ec);
  if (ec || !value.is_object()) return nullptr;
  const boost::json::value* kindMember = value.get_object().if_contains("kind");
  if (kindMember == nullptr || !kindMember->is_string()) return nullptr;
  const std::string_view contentKind = kindMember->get_string();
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
