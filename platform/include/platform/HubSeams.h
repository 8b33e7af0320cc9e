// The hub's side of the seams through which lower folders reach the plug-ins: network's
// plug-in hub (Firebase readiness, the Firebase and attribution plug-ins) and storage's
// attribution source. Each answers from the hub of the current runtime at the moment it is
// asked, so an accessor that is still empty reads as "no plug-in". Main thread.
#pragma once

namespace Ferrule {

class SDK;

// Registers both seams; the hub's start-up calls it first.
void RegisterHubSeams(SDK& hub);
// Puts both seams back to their do-nothing defaults (tests, shutdown).
void UnregisterHubSeams();

}  // namespace Ferrule
