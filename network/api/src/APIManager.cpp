// APIManager: lifecycle, settings, reachability, the frame step, heartbeat, server time
// and the checks of Send. The HTTP routine is in HttpTransport.cpp, the push channel in
// PushChannel.cpp.
#include "network/APIManager.h"

#include "core/ExceptionText.h"
#include "core/BrindleNativeBridge.h"
#include "core/ConfigurationController.h"
#include "core/DebugUtil.h"
#include "core/DeviceHelper.h"
#include "core/ReachabilityProvider.h"
#include "engine/Application.h"
#include "engine/SocketIo.h"
#include "network/UserGroupSource.h"
#include "network/internal/AnalyticsHooks.h"
#include "protocol/APIConfig.h"
#include "protocol/EnumText.h"
#include "protocol/Pairing.h"

#include "common.pb.h"
#include "others.pb.h"

namespace BrindleCore::Network::API {

// The reachability reading that DeviceHelper reports. It outlives the client if need be,
// keeping the last reading.
class ReachabilityMirror final : public IReachabilityProvider {
 public:
  engine::NetworkReachability LastReachability() const override { return reading; }
  engine::NetworkReachability reading = engine::NetworkReachability::ReachableViaLocalAreaNetwork;
};

namespace {

constexpr float kReachabilityPollSeconds = 1.0f;
constexpr float kWebsocketReconnectSeconds = 10.0f;

// The host for the log: without a query string, which could carry credentials.
std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

}  // namespace

// The mirror is made in the initialiser list because ReadReachability writes through it. Reading
// before registering means the provider already holds a real value when others can first ask it.
APIManager::APIManager() : reachabilityMirror_(std::make_shared<ReachabilityMirror>()) {
  ReadReachability();
  SetReachabilityProvider(reachabilityMirror_);
}

// Defined here, where ReachabilityMirror and engine::SocketIoClient are complete types; the header
// only declares them, and destroying the unique_ptr member needs the full class.
APIManager::~APIManager() = default;

void APIManager::InitImmediately() {
  // A Send made earlier may have run init already.
  if (!inited_) init();
}

void APIManager::init() {
  settings_ = ConfigurationController::Instance();
  const std::string& text = settings_->APIServerSecret();
  secret.assign(text.begin(), text.end());
  host = settings_->APIServerURL();
  DebugUtil::Log("api server host = {0}", WithoutQuery(host));
  // Set before InitWebsocket, which opens the channel only when Inited; the secret and host are
  // also in place by then.
  inited_ = true;
  InitWebsocket();
}

const ConfigurationController& APIManager::Settings() {
  // Update may ask for the settings before init has run, so they are fetched on first use.
  if (settings_ == nullptr) settings_ = ConfigurationController::Instance();
  return *settings_;
}

void APIManager::ReadReachability() {
  m_NetworkStatus = engine::Application::InternetReachability();
  m_hasNetwork = m_NetworkStatus != engine::NetworkReachability::NotReachable;
  // Keeps the registered provider in step with the two members; all three change only together
  // here.
  reachabilityMirror_->reading = m_NetworkStatus;
}

void APIManager::Update() {
  const float delta = engine::Time::DeltaTime();

  networkTimer += delta;
  // The timer restarts from 0 and drops the excess, so the period is rounded up to whole frames:
  // with frames of 0.4 s the poll comes at 1.2 s.
  if (networkTimer >= kReachabilityPollSeconds) {
    networkTimer = 0;
    ReadReachability();
  }

  heartBeatTimer += delta;
  if (heartBeatTimer > HEART_BEAT_INTERVAL) {
    heartBeatTimer = 0;
    HeartBeat();
  }

  // Time is added here only while the channel is enabled and down. InitWebsocket makes its own
  // checks, so an attempt while logged out opens nothing and the next one waits for the timer
  // again.
  if (Settings().SocketIOEnabled() && !WebsocketConnted()) {
    websocketAutoReconnectTimer += delta;
    if (websocketAutoReconnectTimer > kWebsocketReconnectSeconds) {
      websocketAutoReconnectTimer = 0;
      InitWebsocket();
    }
  }

  // Runs last, so a request started by the timers above that fails in its first step can have its
  // error delivered in this same frame. An exception from a caller's callback ends in
  // ReportException under the entry's class name and does not leave the frame step.
  queues_.DeliverOne(
      [this](const std::exception& error, std::string_view className) { ReportException(error, className); });
}

void APIManager::ReportException(const std::exception& error, std::string_view protocol) {
  internal::GetAnalyticsHooks().SendException(error, 0, protocol);
}

ClientFacts APIManager::CollectClientFacts() const {
  ClientFacts facts;
  facts.platformName = Protocol::EnumText(static_cast<Protocol::Platform>(DeviceHelper::GetPlatform()));
  facts.appVersion = DeviceHelper::GetAppVersion();
  try {
    facts.versionCode = BrindleNativeBridge::GetVersionCode();
  } catch (const std::exception& error) {
    // The bridge's one-time initialisation failed; it answers 0 from now on, and so do we.
    DebugUtil::LogWarning("native version code unavailable: {0}", error.what());
  }
  facts.userAgent = DeviceHelper::GetUserAgent();
  facts.deviceId = DeviceHelper::GetDeviceId();
  facts.userGroup = CurrentAdsPredictUserGroup();
  facts.token = GetLoginState().token();
  // Gathered anew on each call, so a changed token or user group shows up in the next set of
  // facts.
  return facts;
}

// --- Send ---

namespace {

// The route of `name`; false when there is none. A route table that failed to build is
// logged and counts as having no routes.
bool FindRoute(std::string_view name, APIEntry& entry) {
  try {
    return APIConfig::APIEntries().TryGetValue(name, entry);
  } catch (const std::exception& error) {
    DebugUtil::LogError("the route table is unusable: {0}", error.what());
    return false;
  }
}

std::shared_ptr<const google::protobuf::Message> CopyOf(const google::protobuf::Message& message) {
  // New() makes an empty message of the same dynamic class, which lets CopyFrom work through the
  // base reference. The copy is needed because the routine may still run after the caller's
  // message is gone.
  std::shared_ptr<google::protobuf::Message> copy(message.New());
  copy->CopyFrom(message);
  return copy;
}

}  // namespace

// Checks the pairing, then the route, and only then creates the request's state. Both refusals
// call onError directly, before returning and without the queues, so a caller must expect its
// error callback to run inside Send. Past these checks, outcomes go through the delivery wrappers.
void APIManager::SendChecked(const google::protobuf::Message& imessage, MessagePtr shared,
                             std::string_view requestTypeName, std::string_view responseTypeName, Handlers handlers,
                             std::shared_ptr<const std::string> encoding) {
  if (!inited_) init();
  if (responseTypeName == "IMessage") {
    DebugUtil::LogWarning(
        "BrindleCore.Network.API.APIManager.Send is deprecated, please use "
        "BrindleCore.Network.API.APIManager.Send<T1,T2> instead.");
  } else if (!Protocol::IsRequestResponsePair(requestTypeName, responseTypeName)) {
    DebugUtil::LogError("request type {0} response type {1} not match", requestTypeName, responseTypeName);
    if (handlers.onError) handlers.onError(Protocol::PARAMETER_ERROR, std::string(Protocol::kPairingErrorText), nullptr);
    return;
  }
  // The route is looked up by the message's own descriptor, not by requestTypeName, which is only
  // "IMessage" when T1 is the generic interface. For SendEncoded the default instance supplies the
  // name.
  const std::string& name = imessage.GetDescriptor()->name();
  APIEntry entry;
  if (!FindRoute(name, entry)) {
    if (handlers.onError) handlers.onError(Protocol::API_NOT_EXISTS_ERROR, "api mapping dosen't contain the " + name, nullptr);
    return;
  }
  // Shared, because the routine and a pending acknowledgement can both hold the record and must
  // see the same callbakInvoked flag.
  auto record = std::make_shared<RequestRecord>();
  record->handlers = std::move(handlers);
  record->encoding = std::move(encoding);
  // Without a shared pointer `imessage` is only borrowed from the caller, so it is copied before
  // the routine starts.
  MessagePtr request = shared != nullptr ? std::move(shared) : CopyOf(imessage);
  // The route found here travels with the request; the routines do not look it up again.
  if (WebsocketConnted() && (entry.scheme == "ws" || entry.scheme == "wss")) {
    // A socket route is used only while the channel is connected; otherwise the same request goes
    // through the HTTP routine below.
    StartRoutine(sendWebsocketMessage(std::move(request), std::move(record), std::move(entry)));
  } else {
    StartRoutine(send(std::move(request), std::move(record), std::move(entry)));
  }
}

void APIManager::Send(const google::protobuf::Message& imessage, ResponseCallback<google::protobuf::Message> onResponse,
                      ErrorCallback<google::protobuf::Message> onError) {
  DebugUtil::LogError(
      "不要在用这个接口了，使用楼下的那个↓↓↓↓↓↓↓↓↓↓↓↓↓↓↓↓↓↓↓↓↓，显示的指定一下Req和Resp的类型，谢谢↓↓↓↓↓↓↓↓↓↓↓↓↓↓↓↓↓↓↓↓");
  if (!inited_) init();
  auto record = std::make_shared<RequestRecord>();
  record->handlers.onResponse = std::move(onResponse);
  record->handlers.onError = std::move(onError);
  // The empty route makes the routine do the lookup itself, so a missing route is reported through
  // the queue instead of inside this call. responsePrototype stays null, so the answer's class is
  // found by name.
  StartRoutine(send(CopyOf(imessage), std::move(record), std::nullopt));
}

EncodedBody APIManager::EncodeRequest(const RequestRecord& record, const google::protobuf::Message& req,
                                      bool allowGzip) const {
  // `req` is encoded only when the caller gave no bytes. After SendEncoded, `req` is just the
  // default instance, and encoding it would send an empty body.
  if (record.encoding == nullptr) return EncodeBody(req, allowGzip, secret);
  const std::string& bytes = *record.encoding;
  return EncodeBody(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), allowGzip, secret);
}

std::shared_ptr<const std::string> APIManager::RequestEncoding(const RequestRecord& record,
                                                               const google::protobuf::Message& req) const {
  // Hands out the caller's own string without copying it; a fresh encoding is made only when there
  // is none.
  if (record.encoding != nullptr) return record.encoding;
  return std::make_shared<const std::string>(EncodeMessage(req));
}

// The guard lets one callback through, so each wrapper may take the caller's callback.
void APIManager::OnErrorWrapper(RequestRecord& record, ErrorCode code, std::string message, MessagePtr response) {
  // The first outcome wins: if an error has been queued and an answer turns up later, the answer
  // is dropped, and the reverse holds too. The flag is set when the entry is queued, not when it
  // is delivered.
  if (record.callbakInvoked) return;
  record.callbakInvoked = true;
  // The entry takes over the callback, the text and the response, so it no longer needs the record
  // by the time it runs. An empty callback is still queued and uses up one delivery turn.
  queues_.QueueError(record.ReqName, [onError = std::move(record.handlers.onError), code,
                                      message = std::move(message), response = std::move(response)] {
    if (onError) onError(code, message, response.get());
  });
}

void APIManager::OnResponseWrapper(RequestRecord& record, MessagePtr response) {
  if (record.callbakInvoked) return;
  record.callbakInvoked = true;
  queues_.QueueResponse(record.ReqName,
                        [onResponse = std::move(record.handlers.onResponse), response = std::move(response)] {
                          // `response` is dereferenced without a check, so callers must pass a
                          // message; onError above, in contrast, may receive null.
                          if (onResponse) onResponse(*response);
                        });
}

// --- heartbeat and server time ---

void APIManager::HeartBeat() { HeartBeatWithCallback({}); }

void APIManager::HeartBeatWithCallback(std::function<void(bool)> onFinish) {
  Send<Protocol::CHeartBeat, Protocol::SHeartBeat>(
      Protocol::CHeartBeat(),
      [this, onFinish](const Protocol::SHeartBeat& response) {
        // Saved before onFinish runs, so the callback can already use the new server time.
        SaveServerTime(response.timestamp());
        if (onFinish) onFinish(true);
      },
      [onFinish](ErrorCode code, const std::string& message, const Protocol::SHeartBeat*) {
        if (onFinish) onFinish(false);
        DebugUtil::LogWarning("heart beat errno = {0} errmsg = {1}", Protocol::EnumText(code), message);
      });
  // Tracked once Send has returned, whatever the outcome of the heartbeat.
  internal::GetAnalyticsHooks().TrackAttributionEvent("heart_beat", 0, "{}");
}

void APIManager::SaveServerTime(std::uint64_t serverTime) {
  // Local time is taken when the answer is delivered, so time spent in transit and in the queue
  // goes into the offset. For a server time of 10000 saved at local 9400 the offset is 600, and at
  // local 9900 GetServerTime gives 10500.
  serverClock_.SaveServerTime(serverTime, DeviceHelper::CurrentTimeMillis());
}

// Must read the same local clock as SaveServerTime, since the stored offset and the age of the
// sync are both measured against it.
std::uint64_t APIManager::GetServerTime() const { return serverClock_.GetServerTime(DeviceHelper::CurrentTimeMillis()); }

}  // namespace BrindleCore::Network::API
