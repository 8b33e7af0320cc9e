// APIManager's push channel: the Socket.IO connection while logged in, its events, the
// pushes handed to registered handlers through the push queue, and requests of socket
// routes answered by acknowledgements.
#include "network/APIManager.h"

#include "core/ConfigurationController.h"
#include "core/DebugUtil.h"
#include "core/EventManager.h"
#include "core/ExceptionText.h"
#include "core/RC4.h"
#include "core/SDKEvents/ConnectionEvents.h"
#include "engine/SocketIo.h"
#include "network/CommonGameEvents.h"
#include "protocol/MessageRegistry.h"
#include "protocol/Pairing.h"

#include "bi.pb.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace BrindleCore::Network::API {
namespace {

using GameEvent = Protocol::BiEventCommon;

// Names from the server are cut to this length before they reach a log line.
constexpr std::size_t kMaxLoggedNameLength = 128;

// Returns a view into the name, which must outlive it; a shorter name comes back whole.
std::string_view Loggable(std::string_view name) { return name.substr(0, kMaxLoggedNameLength); }

// The packet's first byte attachment: the first Binary value, depth first in argument order.
const engine::SocketIoBytes* FirstBinary(const engine::SocketIoArgs& args);

// Recurses with FirstBinary through arrays and object members: for the arguments "x", {a: [1,
// bytes]} it returns those bytes. The pointer leads into the arguments and lasts only as long as
// they do; null means no Binary value was found.
const engine::SocketIoBytes* FirstBinaryIn(const engine::SocketIoValue& value) {
  switch (value.GetKind()) {
    case engine::SocketIoValue::Kind::Binary:
      return &value.AsBinary();
    case engine::SocketIoValue::Kind::Array:
      return FirstBinary(value.AsArray());
    case engine::SocketIoValue::Kind::Object:
      for (const auto& [key, member] : value.AsObject()) {
        if (const auto* found = FirstBinaryIn(member)) return found;
      }
      return nullptr;
    default:
      return nullptr;
  }
}

const engine::SocketIoBytes* FirstBinary(const engine::SocketIoArgs& args) {
  for (const auto& value : args) {
    if (const auto* found = FirstBinaryIn(value)) return found;
  }
  return nullptr;
}

// A missing attachment and one of zero length both give an empty span, and the callers treat them
// alike. The span borrows from the arguments.
std::span<const std::uint8_t> PayloadOf(const engine::SocketIoArgs& args) {
  const engine::SocketIoBytes* payload = FirstBinary(args);
  return payload != nullptr ? std::span<const std::uint8_t>(*payload) : std::span<const std::uint8_t>();
}

std::string_view AsView(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// The client is null until InitWebsocket first gets far enough to make it.
bool APIManager::WebsocketConnted() const { return socketManager != nullptr && socketManager->IsConnected(); }

// Keeps the client object for a later Connect. If the disconnect handler runs with the current
// generation, it calls InitWebsocket, which connects again as long as the login and settings still
// allow it.
void APIManager::CloseWebsocket() {
  if (WebsocketConnted()) socketManager->Disconnect();
}

// Opens the channel only when the manager is initialised, a login exists, the settings enable it
// and no connection is up, so it can be called again at any of those changes. The query is built
// anew for each connection: a new token reaches the server with the next handshake, not over an
// open connection.
void APIManager::InitWebsocket() {
  if (!inited_ || !GetLoginState().HasLogin() || !Settings().SocketIOEnabled() ||
      WebsocketConnted()) {
    return;
  }
  engine::SocketIoClientOptions options;
  // The server URL's own path stays in front: "https://h/game" talks to "/game/socket.io/".
  options.url = host + "/socket.io/";
  try {
    options.query = SocketQuery(CollectClientFacts());
  } catch (const std::exception& error) {
    // The reconnect timer tries again.
    DebugUtil::LogError("SocketIO Error: {0}", error.what());
    return;
  }
  // The handlers are installed once, with the client, and serve each later connection too. They
  // capture this, so the client must not outlive the manager.
  if (socketManager == nullptr) {
    engine::SocketIoClient::Handlers handlers;
    handlers.onConnect = [this](std::uint64_t generation) {
      if (generation != socketManager->Generation()) return;
      DebugUtil::Log("SocketIO Connect");
      EventManager::Instance().Trigger<SDKEvents::SocketIOConnected>().Trigger();
      SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_SOCKET_IO_CONNECTED);
    };
    handlers.onDisconnect = [this](std::uint64_t generation, const std::string&) {
      if (generation != socketManager->Generation()) return;
      DebugUtil::Log("SocketIO Disconnect");
      EventManager::Instance().Trigger<SDKEvents::SocketIODisconnected>().Trigger();
      SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_SOCKET_IO_DISCONNECTED);
      // Reconnects at once with fresh facts; after a logout the login check in InitWebsocket ends
      // the chain.
      InitWebsocket();
    };
    // The error's own text is not logged: it can name the handshake URL, whose query
    // carries the login token.
    handlers.onError = [this](std::uint64_t generation, const std::string&) {
      if (generation != socketManager->Generation()) return;
      DebugUtil::LogError("SocketIO Error");
      EventManager::Instance().Trigger<SDKEvents::SocketIOError>().Trigger();
      SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_SOCKET_IO_ERROR);
    };
    handlers.onEvent = [this](std::uint64_t generation, const std::string& name, const engine::SocketIoArgs& args) {
      OnSocketEvent(generation, name, args);
    };
    socketManager = std::make_unique<engine::SocketIoClient>(std::move(handlers));
  }
  // One client serves every connection; connecting again closes the previous one, whose
  // late events then carry an old generation and are ignored.
  socketManager->Connect(std::move(options));
}

// Sorts events by name; names other than these three are ignored. The first argument serves as the
// text of a debug or error event, while OnPushEvent reads it as the name of the message class.
void APIManager::OnSocketEvent(std::uint64_t generation, const std::string& name, const engine::SocketIoArgs& args) {
  if (generation != socketManager->Generation()) return;  // a replaced connection
  const std::string text = args.empty() ? std::string() : args.front().ToText();
  if (name == "/debug") {
    DebugUtil::Log("websocket debug: {0}", text);
  } else if (name == "/error") {
    DebugUtil::LogError("websocket error: {0}", text);
  } else if (name == "/push") {
    OnPushEvent(args);
  }
}

void APIManager::RegisterPush(const google::protobuf::Descriptor* type,
                              std::function<void(const google::protobuf::Message&)> handler) {
  // The short name without its package, because that is what the server sends; OnPushEvent puts
  // the namespace in front for the registry.
  const std::string& key = type->name();
  if (pushCallbacks.contains(key)) {
    DebugUtil::Log("push callback duplicated, replacing...");
    return;
  }
  pushCallbacks.emplace(key, PushHandler{type, std::move(handler)});
}

// Looks up the handler before doing any work on the payload, then decrypts, parses and queues. The
// handler itself runs later, from DeliverOne.
void APIManager::OnPushEvent(const engine::SocketIoArgs& args) {
  if (args.empty()) return;
  const std::string name = args.front().ToText();
  const auto found = pushCallbacks.find(name);
  if (found == pushCallbacks.end()) {
    DebugUtil::LogError("websocket push {0} no callbacks", Loggable(name));
    return;
  }
  // A push that cannot be read is dropped; the connection and later pushes go on.
  std::shared_ptr<const google::protobuf::Message> message;
  try {
    const std::span<const std::uint8_t> payload = PayloadOf(args);
    // Pushes carry no gzip flag here, so they are only decrypted. Without an attachment the class
    // is parsed from zero bytes.
    const Bytes plain = payload.empty() ? Bytes() : RC4::Decrypt(secret, payload);
    auto parsed = Protocol::MessageRegistry::Instance().Parse(std::string(Protocol::kProtocolNamespace) + "." + name,
                                                              AsView(plain));
    if (!parsed) throw std::runtime_error(parsed.status().Message());
    // Compares descriptor addresses, not names. The handler receives only a base Message
    // reference, so an object of another class has to be stopped here.
    if ((*parsed)->GetDescriptor() != found->second.type) {
      throw std::runtime_error("the class is not that of its handler");
    }
    message = std::move(*parsed);
  } catch (const std::exception& error) {
    DebugUtil::LogError("websocket push {0} dropped: {1}", Loggable(name), error.what());
    return;
  }
  // The entry holds its own copy of the callback and a share of the message, so it depends on
  // neither pushCallbacks nor the socket arguments when it runs.
  queues_.QueuePush(name, [callback = found->second.callback, message] {
    if (callback) callback(*message);
  });
}

// Sends one request over the socket and then waits out the whole timeout, even when the
// acknowledgement comes early; whichever of the two reports first wins. The record is held by
// value in the routine's frame, which keeps r valid across the wait. The client must already
// exist, since Emit is called on it directly.
engine::Routine APIManager::sendWebsocketMessage(MessagePtr req, RecordPtr record, APIEntry route) {
  RequestRecord& r = *record;
  r.ReqName = req->GetDescriptor()->name();
  r.callbakInvoked = false;
  const APIEntry& entry = route;
  // The larger value wins: a route timeout of 10 with a setting of 30 waits 30 seconds.
  const int timeout = std::max(Settings().APIServerTimeout(), entry.timeout);
  EncodedBody body;
  try {
    body = EncodeRequest(r, *req, entry.gzip);
  } catch (const std::exception& error) {
    OnErrorWrapper(r, Protocol::UNKNOWN_ERROR, BrindleCore::ExceptionText(error), nullptr);
    ReportException(error, r.ReqName);
    co_return;
  }
  engine::SocketIoArgs args{engine::SocketIoValue(std::move(body.bytes)), engine::SocketIoValue(body.gzipped)};
  // The callback shares ownership of the record, so an acknowledgement arriving after this routine
  // has ended still finds it alive.
  socketManager->Emit(r.ReqName, args, [this, record](const engine::SocketIoArgs& ack) { HandleAck(*record, ack); });
  const engine::WaitForSeconds expiry{static_cast<float>(timeout)};
  co_await expiry;
  // Dropped by the once-only guard when the acknowledgement came first.
  OnErrorWrapper(r, Protocol::HTTP_TIMEOUT_ERROR, "websocket timeout", nullptr);
}

// Reads the error number from argument 0, its text from argument 1 and the gzip flag from argument
// 3; the payload is the first Binary value wherever it stands. For example "0", "", bytes, true is
// a compressed success. With three arguments or fewer the payload counts as uncompressed.
void APIManager::HandleAck(RequestRecord& r, const engine::SocketIoArgs& args) {
  try {
    const bool compressed = args.size() > 3 ? args[3].AsBool() : false;
    const Bytes plain = DecodeBody(PayloadOf(args), compressed, secret);
    // The payload is parsed before the number is read, so an unreadable payload is reported as
    // UNKNOWN_ERROR whatever number came with it.
    MessagePtr message = ParseResponse(r, plain);

    if (args.size() < 2) throw std::out_of_range("the acknowledgement carries no error number and text");
    const std::string numberText = args[0].ToText();
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(numberText.data(), numberText.data() + numberText.size(), number);
    // The whole text must be the number: "12x" stops early and fails the end check, " 5" fails at
    // its first character, and 2147483648 is out of range.
    if (numberText.empty() || error != std::errc() || end != numberText.data() + numberText.size()) {
      throw std::invalid_argument("the acknowledgement's error number is not a 32-bit decimal number");
    }
    const std::string text = args[1].ToText();

    // Only 0 is a success; -1 takes the error path.
    if (number == 0) {
      // An acknowledgement that comes after the timeout was reported is dropped here.
      if (r.callbakInvoked) return;
      // Set before the handler runs. If the handler throws, the catch below logs and reports it,
      // but the request gets no second callback.
      r.callbakInvoked = true;
      if (r.handlers.onResponse) r.handlers.onResponse(*message);
      return;
    }
    // The login state is told before the request's error goes out, so it has already reacted when
    // the error is handled.
    if (number == Protocol::TOKEN_EXPIRE_ERROR) {
      GetLoginState().OnTokenExpire();
    } else if (number == Protocol::REFRESH_TOKEN_EXPIRE_ERROR) {
      GetLoginState().OnRefreshTokenExpire();
    }
    // FACEBOOK_AUTH_EXPIRE_ERROR (32) goes to the Facebook service's expiry hook, which
    // does nothing in this system.
    OnErrorWrapper(r, static_cast<ErrorCode>(number), text, std::move(message));
  } catch (const std::exception& error) {
    const std::string text = BrindleCore::ExceptionText(error);
    OnErrorWrapper(r, Protocol::UNKNOWN_ERROR, text, nullptr);
    DebugUtil::LogError("APIManager Exception {0} ", text);
    ReportException(error, r.ReqName);
  }
}

}  // namespace BrindleCore::Network::API
