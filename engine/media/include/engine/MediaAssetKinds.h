// Registers the media room's asset kinds (audio clips, ".clip.json") with the bundle's
// kinds table, so that bundles load them as any object too. Call once at start-up, on the
// main thread, before bundles are loaded; calling again changes nothing.
#pragma once

namespace engine {

void RegisterMediaAssetKinds();

}  // namespace engine
