/*
 * Gives a test its own runtime on virtual time, with its data root in a temporary folder. SetUp
 * builds the runtime and TearDown destroys it, so the stepping helpers work only between the two.
 */
#include "testsupport/RuntimeTest.h"

#include <cstdlib>
#include <thread>

namespace testsupport {

engine::RuntimeOptions RuntimeTest::MakeOptions() {
  engine::RuntimeOptions options;
  options.dataRoot = temp_.Path() / "data-root";
  // The repository's resources, wherever the test binary is started from.
  const char* resources = std::getenv("BRINDLE_RESOURCES");
  options.resourcesRoot = resources != nullptr && *resources != '\0' ? resources : BRINDLE_SOURCE_RESOURCES;
  options.inMemoryPreferences = true;
  options.virtualTime = true;
  return options;
}

void RuntimeTest::SetUp() { runtime_ = std::make_unique<engine::Runtime>(MakeOptions()); }

void RuntimeTest::TearDown() { runtime_.reset(); }

void RuntimeTest::Step(int frames, float delta) {
  for (int i = 0; i < frames; ++i) runtime_->Step(delta);
}

bool RuntimeTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout, float delta) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // The timeout counts on the host's steady clock, not in virtual time. Since done is tested
    // first, a condition that already holds succeeds without a step.
    if (std::chrono::steady_clock::now() > deadline) return false;
    runtime_->Step(delta);
    std::this_thread::yield();
  }
  return true;
}

}  // namespace testsupport
