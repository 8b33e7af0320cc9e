// Runs one hook of a component and logs what escapes it, naming the component and the
// hook; the caller goes on. Main thread.
#pragma once

#include "engine/Component.h"
#include "engine/Log.h"

#include <exception>

namespace engine::internal {

template <class Hook>
void GuardedHook(const Component& component, const char* hookName, Hook&& hook) {
  try {
    hook();
  } catch (const std::exception& error) {
    Log::Exception(component.ToString() + " " + hookName + ": " + error.what());
  } catch (...) {
    Log::Exception(component.ToString() + " " + hookName + ": unknown exception");
  }
}

}  // namespace engine::internal
