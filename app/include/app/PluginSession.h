// The client's plug-in hub: started after the server connection (for the game logic, until
// the script host exists), with what it started and what the vendor services reported by
// the end of the run printed. Tokens and keys are never printed. Main thread.
#pragma once

#include "core/IEventHandler.h"
#include "core/SDKEvents/PlatformEvents.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace app {

class PluginSession {
 public:
  PluginSession();
  ~PluginSession();
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;

  // Prints the configured plug-in keys, starts the hub and prints the plug-ins it started
  // (a failed one with its guard message) and the tuner's start code.
  void Start(std::ostream& out);
  // Prints Firebase readiness, the attribution id (when it arrived), the consent status
  // and the route of each deep link delivered.
  void Report(std::ostream& out) const;

 private:
  BrindleCore::EventHandlerPtr<BrindleCore::SDKEvents::DeepLinkEvent> deepLinks_;
  std::vector<std::string> routes_;
};

}  // namespace app
