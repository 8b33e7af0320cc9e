// The simulated deep-linking service.
#include "vendor/DeepLinking.h"

#include "engine/Fields.h"
#include "engine/MainThread.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "vendor/CallLog.h"

#include <atomic>

namespace vendor {
namespace {

// Passes opened links to subscribers as parsed activations. The first AddLinkActivated call also
// looks up the launch link in the settings asset and posts it to the main thread, where InjectLink
// records it, parses it and invokes the shared delegate. ResetState clears the handlers and lets
// the next subscription look for the launch link again.
class DeepLinkSettings : public engine::SettingsAsset {
 public:
  std::string launchUri;  // the link the app is opened with; "" for none
  static const engine::RecordType& Fields() {
    static const engine::RecordType type = engine::Record<DeepLinkSettings>(
        "DeepLinkSettings", {engine::Field<&DeepLinkSettings::launchUri>("launchUri")});
    return type;
  }
  std::string_view TypeName() const override { return "DeepLinkSettings"; }
};

engine::AtomicDelegate<void(const LinkActivation&)>& LinkActivated() {
  static engine::AtomicDelegate<void(const LinkActivation&)> event;
  return event;
}

std::atomic<bool> g_launchDelivered{false};

}  // namespace

engine::AtomicDelegate<void(const LinkActivation&)>::Token DeepLinkManager::AddLinkActivated(
    std::function<void(const LinkActivation&)> handler) {
  CallLog::Record(std::string(kClassName), "add_LinkActivated", {});
  const auto token = LinkActivated().Add(std::move(handler));
  // The exchange lets a single subscription claim the launch link, and the claim stands even when
  // no runtime, settings or link is found.
  if (!g_launchDelivered.exchange(true)) {
    std::string launch;
    if (engine::Runtime* runtime = engine::Runtime::Current()) {
      if (auto settings = runtime->GetResources().Load<DeepLinkSettings>(kSettingsPath)) launch = settings->launchUri;
    }
    // Posted, so the link arrives through the main thread's queue instead of from inside this
    // call.
    if (!launch.empty()) engine::MainThread::Post([launch] { InjectLink(launch); });
  }
  return token;
}

void DeepLinkManager::RemoveLinkActivated(engine::AtomicDelegate<void(const LinkActivation&)>::Token token) {
  LinkActivated().Remove(token);
}

void DeepLinkManager::InjectLink(const std::string& uri) {
  CallLog::Record(std::string(kClassName), "LinkActivated", {uri});
  LinkActivated().Invoke(Parse(uri));
}

LinkActivation DeepLinkManager::Parse(const std::string& uri) {
  LinkActivation activation;
  activation.Uri = uri;
  const std::size_t at = uri.find('?');
  if (at == std::string::npos) return activation;
  std::string query = uri.substr(at + 1);
  if (const std::size_t hash = query.find('#'); hash != std::string::npos) query.resize(hash);
  activation.RawQueryString = query;
  std::size_t start = 0;
  while (start <= query.size() && !query.empty()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string piece = query.substr(start, end - start);
    const std::size_t equals = piece.find('=');
    if (!piece.empty()) {
      // With no '=', equals is npos and substr(0, npos) takes the whole piece as the key. A
      // repeated key keeps its last value.
      activation.QueryString[piece.substr(0, equals)] = equals == std::string::npos ? "" : piece.substr(equals + 1);
    }
    start = end + 1;
  }
  return activation;
}

void DeepLinkManager::ResetState() {
  LinkActivated().Clear();
  g_launchDelivered.store(false);
}

}  // namespace vendor
