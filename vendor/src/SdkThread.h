// The worker thread on which the simulated SDKs deliver what the real ones deliver on a
// thread of their own: one thread for the process, started by the first task, running the
// tasks in posting order, joined at exit. Any thread.
#pragma once

#include <functional>

namespace vendor::internal {

void PostToSdkThread(std::function<void()> task);

}  // namespace vendor::internal
