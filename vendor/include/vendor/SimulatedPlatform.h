// Registers every simulated vendor class with the engine's Java bridge. Main thread, at
// start-up (the app) or in a test's set-up.
#pragma once

namespace vendor {

// Registers the maker's plugin class and the activity's notification methods. Calling it
// again replaces the registrations with equal ones and keeps the simulations' state.
void RegisterSimulatedPlatform();

}  // namespace vendor
