// Where the login services report their outcomes: the hub's two login dispatchers (for
// Facebook and for Sign in with Apple), which the hub owns and creates in its start-up. The
// hub registers itself here at the start of its start-up (RegisterHubSeams) and answers
// from the hub of the current runtime at the moment it is asked; until then, and after it
// unregisters, there is no dispatcher. Main thread.
#pragma once

#include <memory>

namespace Ferrule {

class UserLoginDispatcher;

class ILoginDispatchers {
 public:
  virtual ~ILoginDispatchers() = default;
  // SDK::loginDispatcher(): the Facebook login service's, or null.
  virtual UserLoginDispatcher* loginDispatcher() = 0;
  // SDK::AppleLoginDispatcher(): the Sign in with Apple login service's, or null.
  virtual UserLoginDispatcher* AppleLoginDispatcher() = 0;
};

// Installs `dispatchers`; null puts back the default, which has none. Shared: the hub's
// seams and this registry both hold it.
void SetLoginDispatchers(std::shared_ptr<ILoginDispatchers> dispatchers);
ILoginDispatchers& GetLoginDispatchers();

}  // namespace Ferrule
