// The plug-in hub: one object per runtime that starts the vendor services in a fixed order
// when the game logic asks, keeps the plug-ins and dispatchers it started and hands them to
// the rest of the system; and the log framing the plug-in classes write through. Main
// thread, except the framing functions and LogMessageReceived (any thread).
#pragma once

#include "engine/Log.h"
#include "platform/GroupProviders.h"
#include "platform/Providers.h"
#include "platform/SDKLog.h"
#include "platform/UserLoginDispatcher.h"

#include <memory>
#include <string>
#include <string_view>

namespace Ferrule {

class AdjustPlugin;
class APTPlugin;
class FirebasePlugin;

// The log framing (FormatDebug, FormatWarning, FormatError, Frame) is SDKLog's.
class SDK : public SDKLog {
 public:
  SDK();
  ~SDK();
  SDK(const SDK&) = delete;
  SDK& operator=(const SDK&) = delete;

  // The hub of the current runtime, created (not initialised) on first use.
  static SDK& GetInstance();

  // The start-up, once: later calls (also after a failed first one) return at once. Starts
  // the services in their fixed order, each vendor step in a guard of its own that logs its
  // message and the failure's stack trace and goes on; a failure outside the step guards
  // ends the start-up there, logged as "exceptions :" and the trace. Registers the hub with
  // the lower folders' seams (network's plug-in hub, storage's attribution source) first.
  void Initialize(bool isLowPowerDevice);
  bool Initialized() const { return m_Initialized; }

  // The login service's and the log group's DisposePlugin(pluginId) (the ads manager's
  // Clear() once it exists), then "Ferrule.DisposePlugin ----> <id> is disposed!".
  void DisposePlugin(const std::string& pluginId);
  void Clear() {}

  // A handler in the shape of engine::Application::LogMessageReceived: an Exception line
  // goes to BIManager::SendErrorEvent as an ErrorEvent (message, "Exception", the trace
  // split at each line feed); other types are ignored. Any thread.
  static void LogMessageReceived(const std::string& message, const std::string& stackTrace, engine::LogType type);

  // The plug-ins and dispatchers; each may be null (not configured, not started, or the
  // start-up has not reached it), so every user checks. The hub owns them.
  UserLoginDispatcher* loginDispatcher() const { return loginDispatcher_.get(); }
  IUserLogin* loginService() const { return loginService_.get(); }
  UserLoginDispatcher* AppleLoginDispatcher() const { return appleLoginDispatcher_.get(); }
  IUserLogin* AppleLoginService() const { return appleLoginService_.get(); }
  // Test use: installs `service` as the Apple login service, which the start-up never
  // creates (replacing any; null removes it).
  void InstallAppleLoginServiceForTesting(std::unique_ptr<IUserLogin> service);

  GroupLogProvider* logService() const { return logService_.get(); }
  AdjustPlugin* adjustPlugin() const { return adjustPlugin_.get(); }
  IDataStatProvider* dataProvider() const { return dataProvider_; }
  FirebasePlugin* firebasePlugin() const { return firebasePlugin_.get(); }
  IDataStatProvider* firebase() const { return firebase_; }
  APTPlugin* AptPlugin() const { return aptPlugin_.get(); }

 private:
  void InitializeAllServices(bool isLowPowerDevice);
  void RegisterSeams();

  bool m_Initialized = false;
  std::unique_ptr<UserLoginDispatcher> loginDispatcher_;
  std::unique_ptr<IUserLogin> loginService_;
  std::unique_ptr<UserLoginDispatcher> appleLoginDispatcher_;
  std::unique_ptr<IUserLogin> appleLoginService_;  // never set by the start-up
  std::unique_ptr<GroupLogProvider> logService_;
  std::unique_ptr<AdjustPlugin> adjustPlugin_;
  IDataStatProvider* dataProvider_ = nullptr;  // adjustPlugin_ once it started
  std::unique_ptr<FirebasePlugin> firebasePlugin_;
  IDataStatProvider* firebase_ = nullptr;  // firebasePlugin_ once it started
  std::unique_ptr<APTPlugin> aptPlugin_;
};

}  // namespace Ferrule
