// Registers every simulated vendor class with the engine's Java bridge, and the scene
// components of the SDKs that have one (Adjust). Main thread, at start-up (the app) or in a
// test's set-up.
#pragma once

namespace vendor {

// Registers the maker's plugin class, the activity's notification methods, the Adjust
// component with its message handlers, and the vibrator service with the waveform effect
// class (the activity's getSystemService). Calling it
// again replaces the registrations with equal ones and keeps the simulations' state.
void RegisterSimulatedPlatform();

}  // namespace vendor
