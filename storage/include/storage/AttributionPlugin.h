// What the refresh of the common record asks of the attribution plug-in, which the plug-in
// hub of a higher folder starts. The hub registers a source at start-up; until then, and
// whenever the source holds no plug-in, the refresh skips the attribution step. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace BrindleCore::Storage {

// The attribution of the install, as far as the common record keeps it.
struct AttributionData {
  std::string trackerName;
  std::string network;
  std::string campaign;
  std::string adgroup;
  std::string creative;
  std::string clickLabel;
};

class IAttributionPlugin {
 public:
  virtual ~IAttributionPlugin() = default;
  // The attribution SDK's device id; empty while unknown.
  virtual std::string GetTrackeeID() = 0;
  // The invite code delivered with the attribution; empty while unknown.
  virtual std::string inviteCode() = 0;
  // The advertising id the attribution SDK reports; empty while unknown.
  virtual std::string GetIdfa() = 0;
  // The attribution, or nullopt before it arrives.
  virtual std::optional<AttributionData> attributionData() = 0;
  virtual void SetSessionParameter(const std::string& key, const std::string& value) = 0;
  // Ignores an empty token.
  virtual void SetPushToken(const std::string& token) = 0;
};

class IAttributionPluginSource {
 public:
  virtual ~IAttributionPluginSource() = default;
  // The plug-in, or null while the hub holds none.
  virtual std::shared_ptr<IAttributionPlugin> AttributionPlugin() = 0;
};

// Installs `source`; null puts back the default, which never holds a plug-in.
void SetAttributionPluginSource(std::shared_ptr<IAttributionPluginSource> source);
// The plug-in of the registered source, or null.
std::shared_ptr<IAttributionPlugin> CurrentAttributionPlugin();

}  // namespace BrindleCore::Storage
