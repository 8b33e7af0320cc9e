// The simulated Adjust attribution SDK: its configuration, start, events with partner
// parameters, ad revenue, session parameters, the attribution id, the advertising id and
// the push token. Callbacks reach the app as engine messages to the scene node named in the
// configuration ("Adjust"), whose `Adjust` component hands them to the configuration's
// delegates; tests inject attributions (from any thread), and the settings file
// "Settings/SimulatedAdjust" may name the attribution a start receives a while later.
// Every call is recorded in the CallLog under kClassName. Main thread, except
// InjectAttribution.
#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/Resources.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vendor {

enum class AdjustEnvironment { Sandbox, Production };
enum class AdjustLogLevel { Verbose = 1, Debug, Info, Warn, Error, Assert, Suppress };

// "production" or "sandbox"; "Info", "Warn", ...
std::string AdjustEnvironmentName(AdjustEnvironment environment);
std::string AdjustLogLevelName(AdjustLogLevel level);

struct AdjustAttribution {
  std::string trackerToken;
  std::string trackerName;
  std::string network;
  std::string campaign;
  std::string adgroup;
  std::string creative;
  std::string clickLabel;
  std::string adid;

  static const engine::RecordType& Fields();
};

struct AdjustEventSuccess {
  std::string message;
  std::string eventToken;
  std::string adid;
};
struct AdjustEventFailure {
  std::string message;
  std::string eventToken;
  bool willRetry = false;
};
struct AdjustSessionSuccess {
  std::string message;
  std::string adid;
};
struct AdjustSessionFailure {
  std::string message;
  bool willRetry = false;
};

// What the simulated SDK answers by itself. Members the file lacks keep these defaults.
class AdjustSettings : public engine::SettingsAsset {
 public:
  // Delivered to the started configuration this many seconds (on the runtime's clock)
  // after start; nothing is delivered while its adid is empty. The start delay of the
  // configuration is recorded, not waited for.
  AdjustAttribution attribution;
  double attributionAfterSeconds = 2.0;

  static const engine::RecordType& Fields();
  std::string_view TypeName() const override { return "AdjustSettings"; }
};

class AdjustConfig {
 public:
  AdjustConfig(std::string appToken, AdjustEnvironment environment) :
      appToken(std::move(appToken)), environment(environment) {}

  void setLogLevel(AdjustLogLevel level) { logLevel = level; }
  void setSendInBackground(bool send) { sendInBackground = send; }
  void setEventBufferingEnabled(bool enabled) { eventBufferingEnabled = enabled; }
  void setLaunchDeferredDeeplink(bool launch) { launchDeferredDeeplink = launch; }
  void setDelayStart(double seconds) { delayStart = seconds; }
  void setLogDelegate(std::function<void(const std::string&)> d) { logDelegate = std::move(d); }
  // The callbacks below arrive through the node named `sceneObjectName`.
  void setAttributionChangedDelegate(std::function<void(const AdjustAttribution&)> d,
                                     std::string sceneObjectName = "Adjust") {
    attributionChangedDelegate = std::move(d);
    this->sceneObjectName = std::move(sceneObjectName);
  }
  void setEventSuccessDelegate(std::function<void(const AdjustEventSuccess&)> d) { eventSuccessDelegate = std::move(d); }
  void setEventFailureDelegate(std::function<void(const AdjustEventFailure&)> d) { eventFailureDelegate = std::move(d); }
  void setSessionSuccessDelegate(std::function<void(const AdjustSessionSuccess&)> d) {
    sessionSuccessDelegate = std::move(d);
  }
  void setSessionFailureDelegate(std::function<void(const AdjustSessionFailure&)> d) {
    sessionFailureDelegate = std::move(d);
  }
  void setDeferredDeeplinkDelegate(std::function<void(const std::string&)> d) { deferredDeeplinkDelegate = std::move(d); }

  std::string appToken;
  AdjustEnvironment environment;
  AdjustLogLevel logLevel = AdjustLogLevel::Info;
  bool sendInBackground = false;
  bool eventBufferingEnabled = false;
  bool launchDeferredDeeplink = true;
  double delayStart = 0;
  std::string sceneObjectName = "Adjust";
  std::function<void(const std::string&)> logDelegate;
  std::function<void(const AdjustAttribution&)> attributionChangedDelegate;
  std::function<void(const AdjustEventSuccess&)> eventSuccessDelegate;
  std::function<void(const AdjustEventFailure&)> eventFailureDelegate;
  std::function<void(const AdjustSessionSuccess&)> sessionSuccessDelegate;
  std::function<void(const AdjustSessionFailure&)> sessionFailureDelegate;
  std::function<void(const std::string&)> deferredDeeplinkDelegate;
};

// An event kept as the texts its record shows: the token, then each partner parameter as
// "key=value" in the order added.
class AdjustEvent {
 public:
  explicit AdjustEvent(std::string eventToken) { texts_.push_back(std::move(eventToken)); }
  void addPartnerParameter(std::string_view key, std::string_view value) {
    std::string& parameter = texts_.emplace_back();
    parameter.reserve(key.size() + 1 + value.size());
    parameter.append(key).append(1, '=').append(value);
  }
  // Room for `count` partner parameters in all.
  void reservePartnerParameters(std::size_t count) { texts_.reserve(count + 1); }

  const std::string& eventToken() const { return texts_.front(); }
  std::span<const std::string> partnerParameters() const { return std::span(texts_).subspan(1); }
  // The token and the parameters, as recorded; taken, they leave the event without them.
  const std::vector<std::string>& Texts() const { return texts_; }
  std::vector<std::string> TakeTexts() && { return std::move(texts_); }

 private:
  std::vector<std::string> texts_;  // never empty: the token comes first
};

class AdjustAdRevenue {
 public:
  explicit AdjustAdRevenue(std::string source) : source(std::move(source)) {}
  void setRevenue(double amount, std::string currency) {
    revenue = amount;
    this->currency = std::move(currency);
  }
  void setAdImpressionsCount(int count) { adImpressionsCount = count; }
  void setAdRevenueNetwork(std::string value) { adRevenueNetwork = std::move(value); }
  void setAdRevenueUnit(std::string value) { adRevenueUnit = std::move(value); }
  void setAdRevenuePlacement(std::string value) { adRevenuePlacement = std::move(value); }

  std::string source;
  std::optional<double> revenue;
  std::string currency;
  std::optional<int> adImpressionsCount;
  std::optional<std::string> adRevenueNetwork;
  std::optional<std::string> adRevenueUnit;
  std::optional<std::string> adRevenuePlacement;
};

// The SDK's component on its scene node (registered as "Adjust"): receives the SDK's
// engine messages and calls the delegates of the started configuration.
class Adjust : public engine::Behaviour {
 public:
  static constexpr std::string_view kClassName = "com.adjust.sdk.Adjust";

  static constexpr std::string_view kSettingsPath = "Settings/SimulatedAdjust";

  // Recorded as [app token, environment, log level, send in background, event buffering,
  // deferred deep links, delay start seconds]. The configuration's delegates are kept. With
  // a runtime, the attribution of the settings file (if any) becomes due.
  static void start(const AdjustConfig& config);
  // Recorded as [token, "k=v" for each partner parameter in order]. An event passed as a
  // temporary gives its texts to the record instead of a copy.
  static void trackEvent(const AdjustEvent& event);
  static void trackEvent(AdjustEvent&& event);
  // Recorded as [source, revenue, currency, impressions, network, unit, placement] with
  // "-" for what is not set.
  static void trackAdRevenue(const AdjustAdRevenue& adRevenue);
  static void addSessionPartnerParameter(const std::string& key, const std::string& value);
  static void addSessionCallbackParameter(const std::string& key, const std::string& value);
  // The attribution id: empty until an attribution arrived.
  static std::string getAdid();
  static std::string getIdfa();
  static void setDeviceToken(const std::string& token);

  // Test and settings side. Delivers `attribution` to the configuration's node (engine
  // message on the main thread's next drain, from any thread); getAdid answers its adid
  // from then on.
  static void InjectAttribution(const AdjustAttribution& attribution);
  static void SetIdfa(std::string idfa);
  static bool Started();
  // Forgets the configuration, the ids and whether it started.
  static void ResetState();
  // Registers the component type "Adjust" and its message handlers. Main thread.
  static void Register();

  std::string_view TypeName() const override { return "Adjust"; }

 protected:
  // Delivers the settings' attribution once it is due.
  void Update() override;

 private:
  void GetNativeAttribution(const std::string& attributionJson);
};

}  // namespace vendor
