#include "network/LoginState.h"

#include "core/Registered.h"

namespace BrindleCore::Network::API {
namespace {

// The hooks can be empty because this state has no token to drop and is already logged out.
class LoggedOutState final : public ILoginState {
 public:
  LoginStatus loginStatus() const override { return LoginStatus::LOGOUT; }
  std::string token() const override { return {}; }
  void OnTokenExpire() override {}
  void OnRefreshTokenExpire() override {}
  void Clear() override {}
};

using LoginStateSlot = Registered<ILoginState, LoggedOutState>;

}  // namespace

void SetLoginState(std::shared_ptr<ILoginState> state) { LoginStateSlot::Set(std::move(state)); }

// Returns a plain reference, which does not extend the state's lifetime, so fetch it again for
// each use.
ILoginState& GetLoginState() { return LoginStateSlot::Get(); }

}  // namespace BrindleCore::Network::API
