// A GoogleTest fixture that owns a deterministic runtime: virtual time, a temporary data
// root, preferences in memory, the repository's resources. Test-only; main thread.
#pragma once

#include "engine/Runtime.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace testsupport {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Options for the runtime; override to change them (call the base first).
  virtual engine::RuntimeOptions MakeOptions();

  engine::Runtime& Runtime() { return *runtime_; }
  const TempDir& Temp() const { return temp_; }
  // Runs `frames` frames of `delta` seconds each.
  void Step(int frames = 1, float delta = 1.0f / 60.0f);
  // Runs frames until `done` holds or `timeout` of real time passed (for work that other
  // threads finish); returns whether it held. The frames take no time unless `delta` says
  // how long each is: waiting for a socket or a thread must not let game time pass, so a
  // test that needs its timers moves time itself with Step.
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10), float delta = 0.0f);
  // Ends the runtime early (tests of shutdown).
  void DestroyRuntime() { runtime_.reset(); }

 private:
  TempDir temp_;
  std::unique_ptr<engine::Runtime> runtime_;
};

}  // namespace testsupport
