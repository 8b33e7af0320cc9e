#include "platform/SDK.h"

#include "platform/APTPlugin.h"
#include "platform/AdjustPlugin.h"
#include "platform/DeepLinkPlugin.h"
#include "platform/FacebookSDKPlugin.h"
#include "platform/FirebasePlugin.h"
#include "platform/FirebaseState.h"
#include "platform/HubSeams.h"
#include "platform/PluginsInfoManager.h"
#include "platform/RuntimeSingleton.h"
#include "platform/UmpManager.h"

#include "bi.pb.h"
#include "core/BrindleNativeBridge.h"
#include "core/DeviceHelper.h"
#include "core/ExceptionText.h"
#include "engine/Http.h"
#include "engine/StackTrace.h"
#include "network/BIManager.h"

#include <exception>

namespace Ferrule {
namespace {

using BrindleCore::DebugUtil;

RuntimeSingleton<SDK> g_instance;

// The failure as a guard logs it: its type and message, then the stack text it carries.
std::string FailureTrace(const std::exception_ptr& failure) {
  std::string trace = BrindleCore::ExceptionText(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const engine::StackTraceCarrier& carrier) {
    const std::string stack = carrier.StackTrace();
    if (!stack.empty()) trace += "\n" + stack;
  } catch (...) {
  }
  return trace;
}

// Runs one vendor step; a failure is logged at error level as the step's message directly
// followed by the trace, and the start-up goes on.
template <class Step>
void Guarded(std::string_view message, Step&& step) {
  try {
    step();
  } catch (...) {
    DebugUtil::LogError("{0}{1}", message, FailureTrace(std::current_exception()));
  }
}

}  // namespace

SDK::SDK() = default;
SDK::~SDK() = default;

SDK& SDK::GetInstance() { return g_instance.Get(); }

void SDK::Initialize(bool isLowPowerDevice) {
  if (m_Initialized) return;
  m_Initialized = true;
  try {
    // The default thread culture: text is formatted under en-US throughout (core/Format.h),
    // whose numbers and dates read as the neutral "en" ones, so there is nothing to switch.
    RegisterHubSeams(*this);
    (void)PluginsInfoManager::Instance();
    InitializeAllServices(isLowPowerDevice);
  } catch (...) {
    DebugUtil::LogError("exceptions :{0}", FailureTrace(std::current_exception()));
  }
}

void SDK::InitializeAllServices(bool isLowPowerDevice) {
  const PluginsInfoManager& plugins = PluginsInfoManager::Instance();
  // 1
  DeepLinkPlugin::Instance().Init();
  // 2: recorded before its start, kept for readers also when the start fails.
  if (plugins.UsePlugin("FireBase")) {
    Guarded("Firebase初始化失败 原因：", [&] {
      firebasePlugin_ = std::make_unique<FirebasePlugin>();
      firebasePlugin_->Initialize();
      firebase_ = firebasePlugin_.get();
    });
  }
  // 3
  loginDispatcher_ = std::make_unique<UserLoginDispatcher>();
  // 4: recorded only once it started.
  if (plugins.UsePlugin("FaceBook")) {
    Guarded("Facebook初始化失败 原因：", [&] {
      auto facebook = std::make_unique<FacebookSDKPlugin>();
      facebook->Initialize();
      loginService_ = std::move(facebook);
    });
  }
  // 5
  appleLoginDispatcher_ = std::make_unique<UserLoginDispatcher>();
  // 6
  if (plugins.UsePlugin("Adjust")) {
    Guarded("Adjust初始化失败 原因：", [&] {
      adjustPlugin_ = std::make_unique<AdjustPlugin>();
      adjustPlugin_->Initialize();
      dataProvider_ = adjustPlugin_.get();
    });
  }
  // 7 and 8: the ads event dispatcher and the ads manager come with the ads layer; until
  // then the ad system has nothing to start.
  Guarded("广告系统初始化失败 原因：", [isLowPowerDevice] { (void)isLowPowerDevice; });
  // 9
  logService_ = std::make_unique<GroupLogProvider>();
  // 10
  if (plugins.UsePlugin("AndroidPerformanceTuner")) {
    Guarded("Android Performance Tuner初始化失败 原因：", [&] {
      aptPlugin_ = std::make_unique<APTPlugin>();
      aptPlugin_->Initialize();
    });
  }
  // 11
  UmpManager::Instance()->Init();
  // 12
  engine::HttpClient::Instance().SetUserAgent(BrindleCore::DeviceHelper::GetUserAgent());
  // 13
  BrindleCore::BrindleNativeBridge::RequestAndLoadInterstitialAd();
}

void SDK::InstallAppleLoginServiceForTesting(std::unique_ptr<IUserLogin> service) {
  appleLoginService_ = std::move(service);
}

void SDK::DisposePlugin(const std::string& pluginId) {
  if (loginService_ != nullptr) loginService_->DisposePlugin(pluginId);
  // The ads manager's Clear() joins here once the ads layer exists.
  if (logService_ != nullptr) logService_->DisposePlugin(pluginId);
  FormatDebug("Ferrule.DisposePlugin ----> {0} is disposed!", pluginId);
}

void SDK::LogMessageReceived(const std::string& message, const std::string& stackTrace, engine::LogType type) {
  if (type != engine::LogType::Exception) return;
  BrindleCore::Network::API::Protocol::BiEventCommon::ErrorEvent event;
  event.set_errmsg(message);
  event.set_log_type(std::string(engine::LogTypeName(type)));
  std::size_t start = 0;
  while (true) {
    const std::size_t end = stackTrace.find('\n', start);
    if (end == std::string::npos) {
      event.add_stacks(stackTrace.substr(start));
      break;
    }
    event.add_stacks(stackTrace.substr(start, end - start));
    start = end + 1;
  }
  BrindleCore::Network::BI::BIManager::Instance()->SendErrorEvent(event);
}

}  // namespace Ferrule
