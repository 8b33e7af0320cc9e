#include "core/EventManager.h"

namespace BrindleCore {

EventManager& EventManager::Instance() {
  // Never destroyed: producers may still fire while other statics are torn down at exit.
  static EventManager* const instance = new EventManager();
  return *instance;
}

}  // namespace BrindleCore
