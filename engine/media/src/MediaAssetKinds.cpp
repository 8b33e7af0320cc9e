/*
 * Registers the audio clip type with the bundle's table once per file extension it lists.
 */
#include "engine/MediaAssetKinds.h"

#include "engine/AudioClip.h"
#include "engine/BundleAssetKinds.h"

namespace engine {

void RegisterMediaAssetKinds() {
  for (std::string_view extension : ResourceKind<AudioClip>::kExtensions) {
    BundleAssetKinds::Register<AudioClip>("AudioClip", extension);
  }
}

}  // namespace engine
