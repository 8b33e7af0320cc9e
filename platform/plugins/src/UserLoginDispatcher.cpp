/*
 * Hands out the one shared dispatcher, a function-local static built on the first call.
 */
#include "platform/UserLoginDispatcher.h"

namespace Ferrule {

UserLoginDispatcher& UserLoginDispatcher::GetInstance() {
  static UserLoginDispatcher s_Instance;
  return s_Instance;
}

}  // namespace Ferrule
