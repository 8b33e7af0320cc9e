// The crash-reporting start-up behaviour (on the node "CrashlyticsInitializer"): checks the
// SDK's dependencies, subscribes to messaging tokens, messages and dynamic links, marks
// Firebase ready, keeps the analytics and crash-report user ids equal to the player id and
// binds each new messaging token to the account on the game server. SDK callbacks arrive on
// the SDK's thread; only the readiness flag is set there, the rest is posted to the main
// thread in arrival order. Main thread otherwise.
#pragma once

#include "engine/AtomicDelegate.h"
#include "engine/Component.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vendor {
struct FirebaseMessage;
}

class CrashlyticsInit : public engine::Behaviour {
 public:
  static constexpr float kBindRetrySeconds = 10.0f;

  CrashlyticsInit();
  ~CrashlyticsInit() override;

  std::string_view TypeName() const override { return "CrashlyticsInit"; }

  bool userIdSet = false;
  bool tokenUpdated = false;

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Subscribe();
  void Unsubscribe();
  void OnTokenReceived(const std::string& token);
  void OnMessageReceived(const vendor::FirebaseMessage& message);
  void OnDynamicLink(const std::string& url);
  void BindToken();

  // Whether this behaviour is still alive, for work that the SDK's thread posts back.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  engine::AtomicDelegate<void(const std::string&)>::Token tokenSubscription_;
  engine::AtomicDelegate<void(const vendor::FirebaseMessage&)>::Token messageSubscription_;
  engine::AtomicDelegate<void(const std::string&)>::Token linkSubscription_;
};
