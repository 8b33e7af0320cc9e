// The Adjust event tokens of the attribution tracking table, per event name: build
// configuration issued by the attribution service for the app's account, kept in the
// built-in settings asset "Settings/TrackingTokens". Read-only; Instance() from any thread.
#pragma once

#include "core/SettingsInstance.h"
#include "engine/Fields.h"
#include "engine/Resources.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace BrindleCore::Network::BI {

class TrackingTokens : public engine::SettingsAsset {
 public:
  static constexpr std::string_view TrackingTokensPath = "Settings/TrackingTokens";

  // The asset in effect, loaded on first access; never null. A missing or unreadable file
  // is logged (naming it) and answered with an empty asset.
  static std::shared_ptr<const TrackingTokens> Instance();

  static const engine::RecordType& Fields();
  std::string_view TypeName() const override { return "TrackingTokens"; }

  // Event name, exactly as the tracking table registers it ("GAME_EVENT_PASS_1_10") ->
  // its token: six lower-case letters or digits. Two names may share a token.
  std::map<std::string, std::string> adjustEventTokens;

 private:
  static BrindleCore::SettingsInstance<TrackingTokens> _instance;
};

}  // namespace BrindleCore::Network::BI
