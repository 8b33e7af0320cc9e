// Core's text resources (configuration tables, settings read as text) through the
// resources manager: from bundles while bundle mode is on (or when a bundle copy is
// asked for), from the engine's built-in resources otherwise. Start-up registers it with
// BrindleCore::SetTextResourceLoader once the resources manager is awake. Main thread.
#pragma once

#include "core/TextResourceLoader.h"

#include <memory>
#include <string>

namespace BrindleCore::Asset {

class ResourcesTextLoader final : public ITextResourceLoader {
 public:
  std::shared_ptr<engine::TextAsset> LoadTextResource(const std::string& path, bool forceBundle,
                                                      bool useCache) override;
};

}  // namespace BrindleCore::Asset
