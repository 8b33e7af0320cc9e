/*
 * Starts the platform plug-ins through their hub and writes their state as text lines.
 * Construction subscribes to deep links, so a route that arrives before or during Start is kept
 * until Report prints it. Start swaps in a log sink for the length of the hub's initialization,
 * which is how failed steps become part of its output. Report reads the current state and can be
 * called later, when answers such as the attribution id may have come in.
 */
#include "app/PluginSession.h"

#include "core/EventManager.h"
#include "engine/Log.h"
#include "platform/APTPlugin.h"
#include "platform/AdjustPlugin.h"
#include "platform/FirebasePlugin.h"
#include "platform/FirebaseState.h"
#include "platform/PluginsInfoManager.h"
#include "platform/SDK.h"
#include "platform/UmpManager.h"
#include "vendor/CallLog.h"
#include "vendor/UserMessagingPlatform.h"

#include <mutex>

namespace app {
namespace {

// Passes every line on and keeps the first line of each failed start-up step.
class GuardLines final : public engine::LogSink {
 public:
  // The sink is in place from construction to destruction, so the guard's scope decides which log
  // lines are searched. The old sink is kept because it still receives each line and has to be put
  // back.
  GuardLines() : previous_(engine::Log::SetSink(this)) {}
  ~GuardLines() override { engine::Log::SetSink(previous_); }
  void Write(engine::LogType type, std::string_view message, std::string_view stackTrace) override {
    if (previous_ != nullptr) {
      previous_->Write(type, message, stackTrace);
    } else {
      engine::StderrLogSink().Write(type, message, stackTrace);
    }
    // For the message "a\nX 初始化失败: b\nc" the search goes back to the newline before X and forward
    // to the one after b, keeping "X 初始化失败: b". With no newline on a side, the kept text reaches
    // to that end of the message.
    if (type == engine::LogType::Error && message.find("初始化失败") != std::string_view::npos) {
      std::lock_guard lock(mutex_);
      const std::size_t at = message.find("初始化失败");
      const std::size_t newline = message.rfind('\n', at);
      const std::size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
      const std::size_t end = message.find('\n', at);
      failures.emplace_back(message.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    }
  }

  std::mutex mutex_;
  std::vector<std::string> failures;  // Guarded by mutex_

 private:
  engine::LogSink* previous_;
};

}  // namespace

PluginSession::PluginSession() {
  // The handler holds this object's address, so the destructor has to unsubscribe it.
  deepLinks_ = BrindleCore::EventManager::Instance().Subscribe<BrindleCore::SDKEvents::DeepLinkEvent>(
      [this](const BrindleCore::SDKEvents::DeepLinkEvent& event) { routes_.push_back(event.route); });
}

PluginSession::~PluginSession() { BrindleCore::EventManager::Instance().Unsubscribe(deepLinks_); }

void PluginSession::Start(std::ostream& out) {
  const Ferrule::PluginsInfoManager& plugins = Ferrule::PluginsInfoManager::Instance();
  out << "brindle-client: plug-ins configured:";
  // A null configuration gets its own wording, to tell it from a loaded one with no entries, which
  // prints nothing after the colon.
  if (plugins.ConfigInfo() == nullptr) {
    out << " none (the configuration could not be loaded)";
  } else {
    for (const auto& [key, record] : plugins.ConfigInfo()->m_Map) out << ' ' << key;
  }
  out << std::endl;

  Ferrule::SDK& hub = Ferrule::SDK::GetInstance();
  std::vector<std::string> failures;
  {
    GuardLines guard;
    hub.Initialize(false);
    // The list is copied out while the guard still exists. The lock is declared after the guard,
    // so it is released before the guard's mutex is destroyed.
    std::lock_guard lock(guard.mutex_);
    failures = guard.failures;
  }
  out << "brindle-client: plug-ins started:";
  // A plug-in counts as started when the hub returns a non-null pointer for it.
  if (hub.firebase() != nullptr) out << " FireBase";
  if (hub.loginService() != nullptr) out << " FaceBook";
  if (hub.dataProvider() != nullptr) out << " Adjust";
  if (hub.AptPlugin() != nullptr) out << " AndroidPerformanceTuner";
  out << std::endl;
  for (const std::string& failure : failures) out << "brindle-client: plug-in failed: " << failure << std::endl;
  if (Ferrule::APTPlugin* tuner = hub.AptPlugin()) {
    out << "brindle-client: performance tuner started with code " << vendor::TunerErrorCodeName(tuner->StartCode())
        << std::endl;
  }
}

void PluginSession::Report(std::ostream& out) const {
  Ferrule::SDK& hub = Ferrule::SDK::GetInstance();
  out << "brindle-client: Firebase " << (FirebaseState::Instance().Initialized() ? "ready" : "not ready") << std::endl;
  if (Ferrule::AdjustPlugin* adjust = hub.adjustPlugin()) {
    const auto id = adjust->GetTrackeeID();
    out << "brindle-client: attribution id " << (id ? *id : std::string("not yet delivered")) << std::endl;
  }
  // Whether the form was shown is read from the call log: one recorded "ConsentForm.Show" call is
  // enough.
  const bool formShown =
      !vendor::CallLog::CallsOf(vendor::ConsentInformation::kClassName, "ConsentForm.Show").empty();
  out << "brindle-client: consent status " << vendor::ConsentStatusName(vendor::ConsentInformation::GetConsentStatus())
      << (UmpManager::Instance()->Obtained ? " (obtained)" : "")
      << (formShown ? " after the consent form was shown and answered" : "") << std::endl;
  // Routes come out in order of arrival, repeats included.
  for (const std::string& route : routes_) out << "brindle-client: deep link to route \"" << route << "\"" << std::endl;
}

}  // namespace app
