// Test-only: returns the route table, the descriptor holders and the attribution tracking
// table to their state at process start, so that each test sees a first touch. Main thread.
#pragma once

namespace BrindleCore::Network::API::internal {

// Every holder and the route table back to not built, the route map and the tracking
// table empty. (The generated descriptor pool is not touched: its descriptors are
// immutable and built once.)
// REQUIRES: no other thread is using any of them.
void ResetProtocolStateForTesting();

}  // namespace BrindleCore::Network::API::internal
