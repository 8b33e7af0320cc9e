#include "core/TextResourceLoader.h"

#include "engine/Runtime.h"

#include <utility>

namespace BrindleCore {
namespace {

class BuiltinTextResourceLoader final : public ITextResourceLoader {
 public:
  std::shared_ptr<engine::TextAsset> LoadTextResource(const std::string& path, bool /*forceBundle*/,
                                                      bool /*useCache*/) override {
    return engine::BuiltinResources().Load<engine::TextAsset>(path);
  }
};

std::shared_ptr<ITextResourceLoader>& RegisteredLoader() {
  static std::shared_ptr<ITextResourceLoader> loader;
  return loader;
}

}  // namespace

void SetTextResourceLoader(std::shared_ptr<ITextResourceLoader> loader) {
  RegisteredLoader() = std::move(loader);
}

ITextResourceLoader& GetTextResourceLoader() {
  static BuiltinTextResourceLoader builtin;
  ITextResourceLoader* registered = RegisteredLoader().get();
  return registered != nullptr ? *registered : builtin;
}

}  // namespace BrindleCore
