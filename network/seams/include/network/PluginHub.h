// The plug-in hub as the network folder uses it: whether Firebase is ready
// (FirebaseState.Initialized), and the Firebase and attribution (Adjust) plug-ins, each
// when the hub holds it. The platform folder registers the real hub when it starts the
// plug-ins; until then the hub holds none and Firebase is not ready. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace BrindleCore::Network::API {

// One parameter value of a forwarded analytics event: text, a 64-bit integer or a double.
using TrackValue = std::variant<std::string, std::int64_t, double>;
// The parameters of a forwarded event, in the order given.
using TrackParameters = std::vector<std::pair<std::string, TrackValue>>;

class IFirebasePlugin {
 public:
  virtual ~IFirebasePlugin() = default;
  // FirebasePlugin.TrackEvent: a Firebase Analytics event under `name`; `parameters` is
  // null for an event without parameters.
  virtual void TrackEvent(std::string_view name, const TrackParameters* parameters) = 0;
};

class IAdjustPlugin {
 public:
  virtual ~IAdjustPlugin() = default;
  // AdjustPlugin.TrackEvent: the attribution event `name` (the plug-in resolves its
  // token), with the members of the JSON object text `info` as partner parameters.
  virtual void TrackEvent(std::string_view name, std::int64_t secondsInUTC, std::string_view info) = 0;
  // AdjustPlugin.SetPartnerParameter: adds the pair as a session partner parameter.
  virtual void SetPartnerParameter(std::string_view key, std::string_view value) = 0;
};

class IPluginHub {
 public:
  virtual ~IPluginHub() = default;
  // FirebaseState.Instance.Initialized.
  virtual bool FirebaseInitialized() const = 0;
  // The hub's plug-ins, or null while the hub holds none. The hub owns them.
  virtual IFirebasePlugin* firebasePlugin() = 0;
  virtual IAdjustPlugin* adjustPlugin() = 0;
};

// Installs `hub`; null puts the empty stand-in back. Shared: the platform folder and this
// registry both hold it.
void SetPluginHub(std::shared_ptr<IPluginHub> hub);
// The registered hub, or the stand-in (no plug-ins, Firebase not ready), kept alive for
// the caller even if it is replaced meanwhile.
std::shared_ptr<IPluginHub> GetPluginHub();

}  // namespace BrindleCore::Network::API
