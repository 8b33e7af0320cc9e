#include "EntryChecks.h"

#include "engine/AssetBundle.h"
#include "engine/BlobAssets.h"
#include "engine/Bundle.h"
#include "engine/BundleAssetKinds.h"
#include "engine/MediaAssetKinds.h"
#include "engine/Text.h"

#include <map>
#include <set>
#include <typeindex>

namespace tools {
namespace {

// The name without the last extension of its file name; the name itself when it has none.
std::string WithoutLastExtension(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  const std::size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  return dot == std::string::npos || dot <= fileStart ? name : name.substr(0, dot);
}

// The bundle's entries, read back as the engine reads them.
void CheckBuilds(const std::string& bundleName, const std::vector<std::pair<std::string, std::string>>& entries,
                 std::vector<std::string>& errors) {
  engine::BundleWriter writer(bundleName);
  for (const auto& [name, bytes] : entries) (void)writer.Add(name, bytes, nullptr);
  // The check reads a plain copy; the key changes nothing of what an entry means.
  std::string why;
  std::unique_ptr<engine::BundleReader> reader = engine::BundleReader::OpenBuffer(writer.Finish(), nullptr, &why);
  if (reader == nullptr) {
    errors.push_back(bundleName + ": " + why);
    return;
  }
  std::shared_ptr<engine::AssetBundle> bundle = engine::AssetBundle::FromReader(std::move(reader), bundleName);
  for (const auto& [name, bytes] : entries) {
    // An extension no asset type has would load as nothing at all (the asset check then
    // finds a null in the bundle).
    if (engine::BundleAssetKinds::ByExtension(name) == nullptr) {
      errors.push_back("entry '" + name + "' of " + bundleName +
                       " has an extension that no asset type loads (a text is .txt or .bytes, say)");
      continue;
    }
    const engine::BundleAssetKind* kind = engine::BundleAssetKinds::ByContent(name, bytes);
    if (kind == nullptr) continue;  // an ".asset" of no kind the engine knows: settings, loaded by their type
    if (bundle->LoadAsset<engine::Object>(name) == nullptr)
      errors.push_back("entry '" + name + "' of " + bundleName + " does not build as a " + kind->typeName +
                       " (the log says why)");
  }
  bundle->Unload(true);
}

void CheckNames(const std::string& bundleName, const std::vector<std::pair<std::string, std::string>>& entries,
                std::vector<std::string>& errors) {
  // (type, name asked for) -> the first entry answering it; typeid(Object) for any object.
  std::map<std::pair<std::type_index, std::string>, std::size_t> answered;
  std::set<std::pair<std::size_t, std::size_t>> reported;
  std::map<std::type_index, std::string> typeNames = {{typeid(engine::Object), "any object"}};
  const auto answer = [&](std::type_index type, const std::string& name, std::size_t entry) {
    const auto [found, inserted] = answered.emplace(std::make_pair(type, name), entry);
    if (inserted || found->second == entry || !reported.emplace(found->second, entry).second) return;
    errors.push_back("entries '" + entries[found->second].first + "' and '" + entries[entry].first + "' of " +
                     bundleName + " both answer '" + name + "' as " + typeNames[type]);
  };
  const std::vector<const engine::BundleAssetKind*> kinds = engine::BundleAssetKinds::All();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string lowered = engine::LowerAscii(entries[i].first);
    const std::string fileName = lowered.substr(lowered.rfind('/') + 1);
    const std::string contentKind = engine::internal::BlobKindOf(entries[i].second);
    for (const engine::BundleAssetKind* kind : kinds) {
      if (fileName.size() <= kind->extension.size() || !fileName.ends_with(kind->extension)) continue;
      if (!kind->contentKind.empty() && kind->contentKind != contentKind) continue;
      typeNames.emplace(kind->type, kind->typeName);
      answer(kind->type, fileName, i);
      answer(kind->type, fileName.substr(0, fileName.size() - kind->extension.size()), i);
    }
    if (engine::BundleAssetKinds::ByContent(entries[i].first, entries[i].second) != nullptr) {
      answer(typeid(engine::Object), fileName, i);
      answer(typeid(engine::Object), WithoutLastExtension(fileName), i);
    }
  }
}

}  // namespace

void CheckBundleEntries(const std::string& bundleName, const std::vector<std::pair<std::string, std::string>>& entries,
                        std::vector<std::string>& errors) {
  engine::RegisterMediaAssetKinds();
  CheckBuilds(bundleName, entries, errors);
  CheckNames(bundleName, entries, errors);
}

}  // namespace tools
