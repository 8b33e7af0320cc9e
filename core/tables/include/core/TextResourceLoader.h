// The loader of text resources that core reads (configuration tables). The asset layer
// registers its own loader at start-up; until it does, text resources come from the
// engine's built-in resources. Main thread only.
#pragma once

#include "engine/Resources.h"

#include <memory>
#include <string>

namespace BrindleCore {

class ITextResourceLoader {
 public:
  virtual ~ITextResourceLoader() = default;

  // Loads the text resource at `path` (forward slashes, no extension). `forceBundle`
  // asks for the copy in an asset bundle even where a built-in one exists; `useCache`
  // lets the loader hand back (and keep) a cached asset.
  // Returns the asset, or null when there is no such resource (never throws for that).
  virtual std::shared_ptr<engine::TextAsset> LoadTextResource(const std::string& path, bool forceBundle,
                                                              bool useCache) = 0;
};

// Makes `loader` the loader in effect; null restores the default, which reads the current
// runtime's built-in resources (REQUIRES: a runtime exists when it loads) and ignores
// both flags (the built-in resources keep their own cache).
void SetTextResourceLoader(std::shared_ptr<ITextResourceLoader> loader);

// The loader in effect; never null.
ITextResourceLoader& GetTextResourceLoader();

}  // namespace BrindleCore
