// The process-wide server API client: requests over HTTP (and over the push channel for
// socket routes), the per-frame delivery of their callbacks, reachability polling, the
// heartbeat, the server time and the push channel. A Manager singleton behaviour; every
// call, and every callback it makes, is on the main thread.
#pragma once

#include "core/Manager.h"
#include "engine/Device.h"
#include "engine/Routine.h"
#include "network/BodyPipeline.h"
#include "network/ClientFacts.h"
#include "network/DeliveryQueues.h"
#include "network/LoginState.h"
#include "network/ServerClock.h"
#include "protocol/APIEntry.h"

#include "error_code.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class ConfigurationController;

namespace engine {
class HttpResponse;
class SocketIoClient;
class SocketIoValue;
}  // namespace engine

namespace BrindleCore::Network::API {

using ErrorCode = Protocol::ErrorCode;

class ReachabilityMirror;

template <class T>
using ResponseCallback = std::function<void(const T& response)>;
// The error number, its text, and the parsed response when the server sent one with its
// error (null for every error the client makes itself).
template <class T>
using ErrorCallback = std::function<void(ErrorCode code, const std::string& message, const T* response)>;

namespace internal {
// The class name the pairing rule reads: the generated class's name, or "IMessage" for the
// generic message interface.
template <class T>
std::string_view MessageClassName() {
  if constexpr (std::is_same_v<T, google::protobuf::Message>) {
    return "IMessage";
  } else {
    return T::descriptor()->name();
  }
}
}  // namespace internal

class APIManager : public Manager<APIManager> {
 public:
  // Seconds between two scheduled heartbeats (a heartbeat goes out once more than this
  // has passed).
  static constexpr float HEART_BEAT_INTERVAL = 60.0f;

  APIManager();
  ~APIManager() override;
  APIManager(const APIManager&) = delete;
  APIManager& operator=(const APIManager&) = delete;

  // Sends `imessage` (request class T1 = C<Name>) to the server; T2 is its response class
  // S<Name>, or google::protobuf::Message to skip the pairing check (logged as deprecated).
  // Exactly one of the callbacks runs, at most once; either may be empty.
  // - T1 and T2 do not pair: onError(PARAMETER_ERROR, "request and response type not
  //   match") before Send returns. No route for the request's class: onError(
  //   API_NOT_EXISTS_ERROR, "api mapping dosen't contain the <class>") before Send returns.
  //   Nothing is sent in either case.
  // - Everything else arrives on a later frame, from the per-frame delivery: the parsed
  //   response when the server's "x-errno" is 0 or below; otherwise the error number and
  //   text (the server's, with its parsed response, or one of the client's own: 1 decoding
  //   or transfer failure, 5 "no network", 6 HTTP failure, 7 time-outs, 16 "not login").
  // Nothing is retried. A request still open when this behaviour is destroyed ends without
  // a callback.
  template <class T1, class T2>
  void Send(const T1& imessage, ResponseCallback<T2> onResponse = {}, ErrorCallback<T2> onError = {}) {
    SendChecked(imessage, nullptr, internal::MessageClassName<T1>(), internal::MessageClassName<T2>(),
                MakeHandlers<T1, T2>(std::move(onResponse), std::move(onError)));
  }

  // As Send above, without copying the request: the client shares `imessage` until the
  // request has ended. REQUIRES: nobody changes the message before one of the callbacks
  // has run (or, for a request that gets none, before this behaviour is destroyed).
  template <class T1, class T2>
  void Send(std::shared_ptr<const T1> imessage, ResponseCallback<T2> onResponse = {},
            ErrorCallback<T2> onError = {}) {
    const T1& request = *imessage;
    SendChecked(request, std::move(imessage), internal::MessageClassName<T1>(), internal::MessageClassName<T2>(),
                MakeHandlers<T1, T2>(std::move(onResponse), std::move(onError)));
  }

  // As Send above, with the request given as its encoding only: `encoding` goes out as the
  // body (compressed and enciphered as the route says), so a caller that holds the bytes
  // and no message object builds none. The route and the names come from T1. The client
  // shares `encoding` until the request has ended.
  // REQUIRES: `encoding` is the encoding of a T1.
  template <class T1, class T2>
  void SendEncoded(std::shared_ptr<const std::string> encoding, ResponseCallback<T2> onResponse = {},
                   ErrorCallback<T2> onError = {}) {
    const T1& prototype = T1::default_instance();
    // The prototype stands for the request where the client needs its type; it is static,
    // so the pointer owns nothing.
    SendChecked(prototype, MessagePtr(MessagePtr(), &prototype), internal::MessageClassName<T1>(),
                internal::MessageClassName<T2>(), MakeHandlers<T1, T2>(std::move(onResponse), std::move(onError)),
                std::move(encoding));
  }

  // The old untyped entry point: logs an error asking for Send<T1,T2>, then sends without
  // the pairing check and always over HTTP (a missing route is error 4 on a later frame).
  void Send(const google::protobuf::Message& imessage, ResponseCallback<google::protobuf::Message> onResponse = {},
            ErrorCallback<google::protobuf::Message> onError = {});

  // Whole-buffer gzip (RFC 1952, default level) and its inverse; gunzip throws
  // std::runtime_error on malformed input. Any thread.
  static Bytes gzip(std::span<const std::uint8_t> fi) { return Gzip(fi); }
  static Bytes gunzip(std::span<const std::uint8_t> fi) { return Gunzip(fi); }

  // Reads the server URL and secret from the settings, sets Inited and opens the push
  // channel when allowed. Run by InitImmediately and by a Send before it.
  void init();
  bool Inited() const { return inited_; }
  void SetInited(bool inited) { inited_ = inited; }

  // The last reachability reading (polled once a second).
  bool HasNetwork() const { return m_hasNetwork; }
  engine::NetworkReachability GetNetworkStatus() const { return m_NetworkStatus; }
  bool HasLogin() const { return GetLoginState().HasLogin(); }
  LoginStatus loginStatus() const { return GetLoginState().loginStatus(); }
  // Clears the account state (tokens dropped, logged out).
  void Clear() { GetLoginState().Clear(); }

  // Sends CHeartBeat; its answer's timestamp becomes the server time, a failure is only
  // logged. Also tracks the attribution event "heart_beat".
  void HeartBeat();
  // As HeartBeat, then onFinish(true) after the server time is saved, or onFinish(false)
  // on failure. An empty onFinish is skipped.
  void HeartBeatWithCallback(std::function<void(bool)> onFinish);

  // Records the server's time (ms since 1970-01-01 UTC) against the local UTC clock.
  void SaveServerTime(std::uint64_t serverTime);
  // The server time now, by the rules of ServerClock::GetServerTime.
  std::uint64_t GetServerTime() const;
  std::uint64_t GetLastSyncServerTime() const { return serverClock_.GetLastSyncServerTime(); }
  std::uint64_t GetLastSyncLocalTime() const { return serverClock_.GetLastSyncLocalTime(); }
  std::int64_t GetServerTimeOffset() const { return serverClock_.GetServerTimeOffset(); }

  // Opens the push channel when Inited, logged in, enabled in the settings and not already
  // connected (a previous connection is closed first). Failures only log and announce.
  void InitWebsocket();
  // A push channel exists and is connected.
  bool WebsocketConnted() const;
  // Disconnects the push channel when connected; its disconnect handler then connects
  // again (with the current token).
  void CloseWebsocket();

  // Registers `callback` for pushes of class T (keyed by T's class name). The first
  // registration of a class stays; a later one is logged and ignored.
  template <class T>
  void OnPush(std::function<void(const T&)> callback) {
    static_assert(std::is_base_of_v<google::protobuf::Message, T>, "pushes are protocol message classes");
    std::function<void(const google::protobuf::Message&)> handler;
    if (callback) {
      handler = [callback = std::move(callback)](const google::protobuf::Message& message) {
        callback(static_cast<const T&>(message));
      };
    }
    RegisterPush(T::descriptor(), std::move(handler));
  }

 protected:
  void InitImmediately() override;
  // The frame step: reachability, heartbeat and push-channel timers, then one delivery of
  // each queue.
  void Update() override;

 private:
  // Type-erased callbacks of one request.
  struct Handlers {
    std::function<void(const google::protobuf::Message&)> onResponse;
    std::function<void(ErrorCode, const std::string&, const google::protobuf::Message*)> onError;
    // The response class the typed callbacks expect, which reads the answer; null for the
    // generic interface, whose answer class is found by name.
    const google::protobuf::Message* responsePrototype = nullptr;
  };
  // One request's state, owned by its routine (and by a pending acknowledgement).
  struct RequestRecord {
    std::string ReqName;
    bool callbakInvoked = false;
    Handlers handlers;
    // The request's encoding when the caller gave it; null: the routine encodes it.
    std::shared_ptr<const std::string> encoding;
  };
  using RecordPtr = std::shared_ptr<RequestRecord>;
  using MessagePtr = std::shared_ptr<const google::protobuf::Message>;
  template <class T1, class T2>
  static Handlers MakeHandlers(ResponseCallback<T2> onResponse, ErrorCallback<T2> onError) {
    static_assert(std::is_base_of_v<google::protobuf::Message, T1> &&
                      std::is_base_of_v<google::protobuf::Message, T2>,
                  "Send takes protocol message classes");
    Handlers handlers;
    if constexpr (std::is_same_v<T2, google::protobuf::Message>) {
      handlers.onResponse = std::move(onResponse);
      handlers.onError = std::move(onError);
    } else {
      handlers.responsePrototype = &T2::default_instance();
      if (onResponse) {
        handlers.onResponse = [callback = std::move(onResponse)](const google::protobuf::Message& response) {
          callback(static_cast<const T2&>(response));
        };
      }
      if (onError) {
        handlers.onError = [callback = std::move(onError)](ErrorCode code, const std::string& message,
                                                           const google::protobuf::Message* response) {
          callback(code, message, static_cast<const T2*>(response));
        };
      }
    }
    return handlers;
  }

  struct PushHandler {
    const google::protobuf::Descriptor* type;
    std::function<void(const google::protobuf::Message&)> callback;
  };

  // `shared`, when given, is `imessage` itself, sent without a copy; `encoding`, when
  // given, its encoding.
  void SendChecked(const google::protobuf::Message& imessage, MessagePtr shared, std::string_view requestTypeName,
                   std::string_view responseTypeName, Handlers handlers,
                   std::shared_ptr<const std::string> encoding = nullptr);
  // The body of the record's request: its encoding when the caller gave one, else `req`
  // encoded now; compressed when `allowGzip` and enciphered. Throws as EncodeBody does.
  EncodedBody EncodeRequest(const RequestRecord& record, const google::protobuf::Message& req, bool allowGzip) const;
  // The encoding of the record's request: the one the caller gave, else `req` encoded now.
  // Throws as EncodeMessage does.
  std::shared_ptr<const std::string> RequestEncoding(const RequestRecord& record,
                                                     const google::protobuf::Message& req) const;
  // Queues error 1 for a request whose body could not be made, and reports the exception.
  void OnBodyFailure(RequestRecord& record, std::exception_ptr failure);
  // The delivery wrappers: queue the callback unless the request already has one.
  void OnErrorWrapper(RequestRecord& record, ErrorCode code, std::string message, MessagePtr response);
  void OnResponseWrapper(RequestRecord& record, MessagePtr response);

  // The HTTP request routine; its first step runs inside the call that starts it. `route`
  // is the request's route when the caller has looked it up already; without it the
  // routine looks it up.
  engine::Routine send(MessagePtr req, RecordPtr record, std::optional<APIEntry> route);
  // Decodes a finished answer and queues its callback.
  void HandleAnswer(RequestRecord& record, engine::HttpResponse& response);
  // The answer to the record's request, read from its deciphered and inflated bytes: by
  // the typed callbacks' response class, or by the class named after the request.
  // Throws std::runtime_error when the bytes are no encoding of that class or no such
  // class exists.
  static MessagePtr ParseResponse(const RequestRecord& record, std::span<const std::uint8_t> plain);
  // The socket request routine, for a request whose route the caller has looked up.
  engine::Routine sendWebsocketMessage(MessagePtr req, RecordPtr record, APIEntry route);
  void HandleAck(RequestRecord& record, const std::vector<engine::SocketIoValue>& args);

  void RegisterPush(const google::protobuf::Descriptor* type, std::function<void(const google::protobuf::Message&)> handler);
  void OnSocketEvent(std::uint64_t generation, const std::string& name, const std::vector<engine::SocketIoValue>& args);
  void OnPushEvent(const std::vector<engine::SocketIoValue>& args);

  ClientFacts CollectClientFacts() const;
  // The settings that init read (read then if init has not run yet).
  const ConfigurationController& Settings();
  void ReadReachability();
  void ReportException(const std::exception& error, std::string_view protocol);

  bool m_hasNetwork = true;
  engine::NetworkReachability m_NetworkStatus = engine::NetworkReachability::ReachableViaLocalAreaNetwork;
  bool inited_ = false;
  std::shared_ptr<const ConfigurationController> settings_;
  std::string host;
  Bytes secret;
  float networkTimer = 0;
  float heartBeatTimer = 0;
  ServerClock serverClock_;
  float websocketAutoReconnectTimer = 0;
  std::unique_ptr<engine::SocketIoClient> socketManager;
  std::map<std::string, PushHandler, std::less<>> pushCallbacks;
  DeliveryQueues queues_;
  // The reading that DeviceHelper reports, shared with the reachability registry.
  std::shared_ptr<ReachabilityMirror> reachabilityMirror_;
};

}  // namespace BrindleCore::Network::API
