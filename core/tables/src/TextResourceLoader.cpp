/*
 * Holds the text resource loader in effect in a Registered slot, which Set fills and Get reads,
 * with the built-in loader as its default.
 */
#include "core/TextResourceLoader.h"

#include "core/Registered.h"
#include "engine/Runtime.h"

#include <utility>

namespace BrindleCore {
namespace {

class BuiltinTextResourceLoader final : public ITextResourceLoader {
 public:
  std::shared_ptr<engine::TextAsset> LoadTextResource(const std::string& path, bool /*forceBundle*/,
                                                      bool /*useCache*/) override {
    // The resources are asked for on every load, so the default keeps no reference to a runtime
    // that may since have ended.
    return engine::BuiltinResources().Load<engine::TextAsset>(path);
  }
};

using TextResourceLoaderSlot = Registered<ITextResourceLoader, BuiltinTextResourceLoader>;

}  // namespace

void SetTextResourceLoader(std::shared_ptr<ITextResourceLoader> loader) {
  TextResourceLoaderSlot::Set(std::move(loader));
}

ITextResourceLoader& GetTextResourceLoader() { return TextResourceLoaderSlot::Get(); }

}  // namespace BrindleCore
