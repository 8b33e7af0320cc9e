/*
 * Holds the source of login dispatchers that the login plug-ins report to, with a fallback for
 * when none has been registered.
 */
#include "platform/LoginDispatchers.h"

#include "core/Registered.h"

namespace Ferrule {
namespace {

// No hub has registered: no dispatcher to report to.
class NoLoginDispatchers final : public ILoginDispatchers {
 public:
  // Callers must test for null; FacebookSDKPlugin::Dispatch then drops its report.
  UserLoginDispatcher* loginDispatcher() override { return nullptr; }
  UserLoginDispatcher* AppleLoginDispatcher() override { return nullptr; }
};

using LoginDispatchersSlot = BrindleCore::Registered<ILoginDispatchers, NoLoginDispatchers>;

}  // namespace

void SetLoginDispatchers(std::shared_ptr<ILoginDispatchers> dispatchers) {
  LoginDispatchersSlot::Set(std::move(dispatchers));
}

ILoginDispatchers& GetLoginDispatchers() { return LoginDispatchersSlot::Get(); }

}  // namespace Ferrule
