// The stand-in login state of the headless client until the account service exists: one
// local player, logged in from the start with a fixed token. Main thread.
#pragma once

#include "network/LoginState.h"

#include <string>

namespace app {

class LocalLoginState final : public BrindleCore::Network::API::ILoginState {
 public:
  explicit LocalLoginState(std::string token) : token_(std::move(token)) {}

  BrindleCore::Network::API::LoginStatus loginStatus() const override { return status_; }
  std::string token() const override { return token_; }
  // The server's token errors end the login; nothing here logs in again.
  void OnTokenExpire() override {
    token_.clear();
    if (status_ == BrindleCore::Network::API::LoginStatus::LOGIN) {
      status_ = BrindleCore::Network::API::LoginStatus::TOKEN_EXPIRED;
    }
  }
  void OnRefreshTokenExpire() override { Clear(); }
  void Clear() override {
    token_.clear();
    status_ = BrindleCore::Network::API::LoginStatus::LOGOUT;
  }

 private:
  std::string token_;
  BrindleCore::Network::API::LoginStatus status_ = BrindleCore::Network::API::LoginStatus::LOGIN;
};

}  // namespace app
