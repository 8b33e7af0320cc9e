// The simulated deep-linking service: the app's link-activated event, raised for links that
// tests inject (from any thread, raised on that thread) and for the link the settings file
// "Settings/SimulatedDeepLink" opens the app with (raised on the main thread's next drain
// after the first subscription). Every subscription and link is recorded in the CallLog.
#pragma once

#include "engine/AtomicDelegate.h"

#include <map>
#include <string>
#include <string_view>

namespace vendor {

struct LinkActivation {
  std::string Uri;
  std::string RawQueryString;                       // the text after "?", "" for none
  std::map<std::string, std::string> QueryString;   // its pieces, later names winning
};

class DeepLinkManager {
 public:
  static constexpr std::string_view kClassName = "DeepLinking.DeepLinkManager";
  static constexpr std::string_view kSettingsPath = "Settings/SimulatedDeepLink";

  // Adds a handler; the first one also receives the launch link of the settings, once.
  static engine::AtomicDelegate<void(const LinkActivation&)>::Token AddLinkActivated(
      std::function<void(const LinkActivation&)> handler);
  static void RemoveLinkActivated(engine::AtomicDelegate<void(const LinkActivation&)>::Token token);
  // Raises the event for `uri` on the calling thread.
  static void InjectLink(const std::string& uri);
  // The activation of `uri`: its query split at "&" and "=".
  static LinkActivation Parse(const std::string& uri);
  // Forgets the handlers and whether the launch link was delivered.
  static void ResetState();
};

}  // namespace vendor
