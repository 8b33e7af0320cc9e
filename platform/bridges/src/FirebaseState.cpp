/*
 * Provides access to FirebaseState through one function-local RuntimeSingleton holder.
 */
#include "platform/FirebaseState.h"

#include "platform/RuntimeSingleton.h"

FirebaseState& FirebaseState::Instance() {
  static Ferrule::RuntimeSingleton<FirebaseState> instance;
  return instance.Get();
}
