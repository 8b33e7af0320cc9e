// PlayerPropertiesManager: keeps the player's personas record in step with the personas
// service (pulled every 120 s, pushed every 300 s) and predicts how likely the player is to
// pay, from the save record, a marketing campaign override and remote configuration flags.
// A behaviour singleton whose frame step drives the timers. Main thread.
#pragma once

#include "core/Manager.h"

#include "personas_common.pb.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace BrindleCore::Network::PlayerProperties {

enum class PlayerPurchaseType : std::int32_t {
  UNKNOWN = 0,
  PAID = 1,
  HIGH_POSSIBILITY_TO_PAY = 2,
  LOW_POSSIBILITY_TO_PAY = 3,
  NO_POSSIBILITY_TO_PAY = 4,
};

class PlayerPropertiesManager : public Manager<PlayerPropertiesManager> {
 public:
  static constexpr float SYNC_INTERVAL = 120.0f;
  static constexpr float UPLOAD_INTERVAL = 300.0f;
  static constexpr std::string_view PLAYER_PROPERTIES_KEY = "PlayerPropertiesPb";

  // Loads the stored copy (an unreadable one is logged and dropped), pulls (reporting to
  // `cb`), pushes and predicts, in that order.
  void Init(std::function<void(bool)> cb);
  // Resets the push timer and pushes now.
  void ManualUpload();
  // Recomputes the prediction.
  void FetchPlayerPurchaseType();
  // Pulls the server's record: a pull in flight answers cb(false) at once and sends nothing.
  // The answer replaces the record and its stored copy and answers cb(true); an answer
  // without a record keeps the previous one and answers cb(false); an error is logged and
  // answers cb(false). `cb` may be empty.
  void Sync(std::function<void(bool)> cb);
  // Asks the "campaigns_group" table for the override of the record's campaign; `handler`
  // gets the first matching member's value above 0, else UNKNOWN (also on errors). A value
  // that is no purchase type (above 4) is logged and passed over like 0; so is a saved
  // adsPredictUserGroup outside the enum, which the prediction takes as UNKNOWN.
  void FetchMarketingOverrides(std::function<void(PlayerPurchaseType)> handler);

  PlayerPurchaseType GetPlayerPurchaseType() const { return m_PlayerType; }
  // The record's adsUserGroupMarketingOverride; false without the record.
  bool PlayerPurchaseTypeMarketingOverride() const;
  bool IsInitialized() const { return isInitialized; }
  const API::Protocol::Personas& PlayerProperties() const { return personas; }

 protected:
  void Update() override;

 private:
  void Upload();
  void OnOverride(PlayerPurchaseType value);
  void Store();

  float syncTimer = 0;
  float uploadTimer = 0;
  bool syncLock = false;
  bool isInitialized = false;
  PlayerPurchaseType m_PlayerType = PlayerPurchaseType::UNKNOWN;
  API::Protocol::Personas personas;
};

}  // namespace BrindleCore::Network::PlayerProperties
