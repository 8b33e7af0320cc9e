// The simulated Adjust SDK.
#include "vendor/AdjustSdk.h"

#include "engine/ComponentTypes.h"
#include "engine/Json.h"
#include "engine/Messages.h"
#include "engine/Runtime.h"
#include "vendor/CallLog.h"

#include <algorithm>
#include <mutex>
#include <sstream>

namespace vendor {
namespace {

// Simulates the SDK by logging calls and playing back one attribution taken from the settings.
// start stores the config and schedules that attribution, Update waits until it is due, and
// InjectAttribution saves its adid and sends it as JSON in an engine message.
// GetNativeAttribution, the handler that Register ties to that message, parses the JSON and calls
// the config's delegate. The static functions and the component share one state under g_mutex,
// which is released before messages are sent or the delegate runs.
struct AdjustState {
  std::optional<AdjustConfig> config;
  std::string adid;
  std::string idfa = "00000000-0000-0000-0000-000000000000";
  // The settings' attribution and when it is due (runtime clock, ms since 1970 UTC).
  std::optional<AdjustAttribution> scheduledAttribution;
  std::int64_t attributionDueMilliseconds = 0;
};

std::mutex g_mutex;
AdjustState g_state;  // Guarded by g_mutex

void Record(std::string method, std::vector<std::string> arguments) {
  CallLog::Record(std::string(Adjust::kClassName), std::move(method), std::move(arguments));
}

// Uses the stream's default of six significant digits, so 2.0 is recorded as "2" and 0.1234567 as
// "0.123457". Tests comparing recorded arguments must expect this rounded text.
std::string NumberText(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

std::string AdjustEnvironmentName(AdjustEnvironment environment) {
  return environment == AdjustEnvironment::Production ? "production" : "sandbox";
}

std::string AdjustLogLevelName(AdjustLogLevel level) {
  switch (level) {
    case AdjustLogLevel::Verbose: return "Verbose";
    case AdjustLogLevel::Debug: return "Debug";
    case AdjustLogLevel::Info: return "Info";
    case AdjustLogLevel::Warn: return "Warn";
    case AdjustLogLevel::Error: return "Error";
    case AdjustLogLevel::Assert: return "Assert";
    case AdjustLogLevel::Suppress: return "Suppress";
  }
  return "Unknown";
}

const engine::RecordType& AdjustAttribution::Fields() {
  using A = AdjustAttribution;
  static const engine::RecordType type = engine::Record<A>(
      "AdjustAttribution",
      {engine::Field<&A::trackerToken>("trackerToken"), engine::Field<&A::trackerName>("trackerName"),
       engine::Field<&A::network>("network"), engine::Field<&A::campaign>("campaign"),
       engine::Field<&A::adgroup>("adgroup"), engine::Field<&A::creative>("creative"),
       engine::Field<&A::clickLabel>("clickLabel"), engine::Field<&A::adid>("adid")});
  return type;
}

const engine::RecordType& AdjustSettings::Fields() {
  using S = AdjustSettings;
  static const engine::RecordType type = engine::Record<S>(
      "AdjustSettings", {engine::Field<&S::attribution>("attribution"),
                         engine::Field<&S::attributionAfterSeconds>("attributionAfterSeconds")});
  return type;
}

void Adjust::start(const AdjustConfig& config) {
  Record("start", {config.appToken, AdjustEnvironmentName(config.environment), AdjustLogLevelName(config.logLevel),
                   config.sendInBackground ? "true" : "false", config.eventBufferingEnabled ? "true" : "false",
                   config.launchDeferredDeeplink ? "true" : "false", NumberText(config.delayStart)});
  // The settings and the clock are read before g_mutex is taken, so resource loading never runs
  // under the lock. Without a runtime, settings stays null and nothing is scheduled.
  std::shared_ptr<AdjustSettings> settings;
  std::int64_t now = 0;
  if (engine::Runtime* runtime = engine::Runtime::Current()) {
    settings = runtime->GetResources().Load<AdjustSettings>(kSettingsPath);
    now = runtime->GetClock().UtcNowMilliseconds();
  }
  std::lock_guard lock(g_mutex);
  g_state.config = config;
  // An attribution with an empty adid counts as none. A schedule left by an earlier start then
  // stays in place, though the config is replaced.
  if (settings != nullptr && !settings->attribution.adid.empty()) {
    g_state.scheduledAttribution = settings->attribution;
    // Seconds become whole milliseconds and negative delays count as zero: 1.5 gives now + 1500,
    // while -2 gives now, due at the next Update.
    g_state.attributionDueMilliseconds =
        now + static_cast<std::int64_t>(std::max(0.0, settings->attributionAfterSeconds) * 1000.0);
  }
}

void Adjust::Update() {
  std::optional<AdjustAttribution> due;
  {
    engine::Runtime* runtime = engine::Runtime::Current();
    std::lock_guard lock(g_mutex);
    if (!g_state.scheduledAttribution || runtime == nullptr ||
        runtime->GetClock().UtcNowMilliseconds() < g_state.attributionDueMilliseconds) {
      return;
    }
    // Moving out of an optional leaves it engaged, so the reset is what makes the delivery happen
    // once. Without it the next Update would send a moved-from attribution.
    due = std::move(g_state.scheduledAttribution);
    g_state.scheduledAttribution.reset();
  }
  // Called after the block has released g_mutex, because InjectAttribution locks the same
  // non-recursive mutex.
  InjectAttribution(*due);
}

void Adjust::trackEvent(const AdjustEvent& event) { Record("trackEvent", event.Texts()); }

void Adjust::trackEvent(AdjustEvent&& event) { Record("trackEvent", std::move(event).TakeTexts()); }

void Adjust::trackAdRevenue(const AdjustAdRevenue& adRevenue) {
  // Missing values become "-" so that the list keeps seven entries in fixed positions. An optional
  // text that is present but empty is recorded as empty, whereas an empty currency becomes "-".
  const auto text = [](const std::optional<std::string>& value) { return value ? *value : std::string("-"); };
  Record("trackAdRevenue",
         {adRevenue.source, adRevenue.revenue ? NumberText(*adRevenue.revenue) : "-",
          adRevenue.currency.empty() ? "-" : adRevenue.currency,
          adRevenue.adImpressionsCount ? std::to_string(*adRevenue.adImpressionsCount) : "-",
          text(adRevenue.adRevenueNetwork), text(adRevenue.adRevenueUnit), text(adRevenue.adRevenuePlacement)});
}

void Adjust::addSessionPartnerParameter(const std::string& key, const std::string& value) {
  Record("addSessionPartnerParameter", {key, value});
}

void Adjust::addSessionCallbackParameter(const std::string& key, const std::string& value) {
  Record("addSessionCallbackParameter", {key, value});
}

std::string Adjust::getAdid() {
  Record("getAdid", {});
  std::lock_guard lock(g_mutex);
  return g_state.adid;
}

std::string Adjust::getIdfa() {
  Record("getIdfa", {});
  std::lock_guard lock(g_mutex);
  return g_state.idfa;
}

void Adjust::setDeviceToken(const std::string& token) {
  // A push token is a secret of the device: recorded as its length only.
  Record("setDeviceToken", {std::to_string(token.size()) + " characters"});
}

void Adjust::InjectAttribution(const AdjustAttribution& attribution) {
  std::string node;
  {
    std::lock_guard lock(g_mutex);
    g_state.adid = attribution.adid;
    // Before start there is no config to name the receiving node, so the message goes to "Adjust".
    node = g_state.config ? g_state.config->sceneObjectName : "Adjust";
  }
  engine::Messages::Send(std::move(node), "GetNativeAttribution", engine::WriteJson(attribution));
}

void Adjust::SetIdfa(std::string idfa) {
  std::lock_guard lock(g_mutex);
  g_state.idfa = std::move(idfa);
}

bool Adjust::Started() {
  std::lock_guard lock(g_mutex);
  return g_state.config.has_value();
}

void Adjust::ResetState() {
  std::lock_guard lock(g_mutex);
  // Replacing the whole state also drops an attribution not yet delivered and puts idfa back to
  // its initial text.
  g_state = AdjustState{};
}

void Adjust::Register() {
  engine::ComponentTypes::Register<Adjust>("Adjust");
  engine::Messages::Register<Adjust>("GetNativeAttribution", &Adjust::GetNativeAttribution);
}

void Adjust::GetNativeAttribution(const std::string& attributionJson) {
  AdjustAttribution attribution;
  // Text that can't be read as an attribution is dropped without calling the delegate.
  if (!engine::ReadJson(attributionJson, attribution)) return;
  std::function<void(const AdjustAttribution&)> delegate;
  {
    std::lock_guard lock(g_mutex);
    // The delegate is copied under the lock and called after it, so it may call back into
    // functions such as getAdid without deadlocking.
    if (g_state.config) delegate = g_state.config->attributionChangedDelegate;
  }
  if (delegate) delegate(attribution);
}

}  // namespace vendor
