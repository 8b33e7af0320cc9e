/*
 * Keeps the registered login state in one process-wide slot and hands it out by reference. With
 * nothing registered, or after a null is set, callers get a permanent logged-out object, so they
 * need no null check.
 */
#include "network/LoginState.h"

namespace BrindleCore::Network::API {
namespace {

class LoggedOutState final : public ILoginState {
 public:
  LoginStatus loginStatus() const override { return LoginStatus::LOGOUT; }
  std::string token() const override { return {}; }
  void OnTokenExpire() override {}
  void OnRefreshTokenExpire() override {}
  void Clear() override {}
};

std::shared_ptr<ILoginState>& Slot() {
  static std::shared_ptr<ILoginState> slot;
  return slot;
}

}  // namespace

void SetLoginState(std::shared_ptr<ILoginState> state) { Slot() = std::move(state); }

// The reference does not share ownership.
ILoginState& GetLoginState() {
  static LoggedOutState loggedOut;
  ILoginState* registered = Slot().get();
  return registered != nullptr ? *registered : loggedOut;
}

}  // namespace BrindleCore::Network::API
