// The hub's side of the seams through which lower folders, and the plug-ins below the hub,
// reach it: network's plug-in hub (Firebase readiness, the Firebase and attribution
// plug-ins), storage's attribution source and the login services' dispatchers
// (LoginDispatchers.h). Each answers from the hub of the current runtime at the moment it is
// asked, so an accessor that is still empty reads as "no plug-in". Main thread.
#pragma once

namespace Ferrule {

class SDK;

// Registers the seams; the hub's start-up calls it first.
void RegisterHubSeams(SDK& hub);
// Puts the seams back to their do-nothing defaults (tests, shutdown).
void UnregisterHubSeams();

}  // namespace Ferrule
