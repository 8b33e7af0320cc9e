/*
 * Runs the websocket endpoint on one io_context thread. A connection comes from the acceptor or
 * from Accept, gets an entry in the mutex-guarded client map and a Session, then goes through
 * upgrade request, open packet, read loop and ping timer. Public methods that act on a client look
 * up its session under the mutex and post to that thread, so a session's own state needs no lock.
 * Outgoing packets pass a byte budget into a queue that is written one frame at a time. Finish
 * ends a session and removes its map entry.
 */
#include "tools/SocketIoServer.h"

#include "engine/Log.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace tools {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

// A longer request header makes the read in Start fail, which closes the connection without a
// response.
constexpr std::size_t kMaxRequestHeader = 16 * 1024;
// What a queued frame costs besides its bytes (its entry and allocation), so that many
// small answers count against maxQueuedBytes too.
constexpr std::size_t kQueuedFrameCost = 64;

// Returns -1 for a character that is no hex digit, which Unescape uses to tell a real escape from
// a stray percent sign.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes form-style escapes: "a+b%2F" gives "a b/", since 2 * 16 + 15 is 47, the code of '/'. A
// '%' without two hex digits after it, as in "%zz" or a trailing "%4", is kept as it stands.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits before decoding, so an escaped '&' or '=' stays inside its key or value. "a=1&&b&c=x=y"
// gives a="1", b="" and c="x=y": empty parts are skipped and the first '=' separates. Order and
// duplicate keys are kept.
SocketIoServer::Query ParseQuery(std::string_view query) {
  SocketIoServer::Query out;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (part.empty()) continue;
    std::size_t eq = part.find('=');
    out.emplace_back(Unescape(part.substr(0, eq)),
                     eq == std::string_view::npos ? std::string() : Unescape(part.substr(eq + 1)));
  }
  return out;
}

// The first match wins for a duplicate key. The pointer refers into `query` and must not be used
// once that is moved or changed.
const std::string* Find(const SocketIoServer::Query& query, std::string_view name) {
  for (const auto& [key, value] : query) {
    if (key == name) return &value;
  }
  return nullptr;
}

class Session;

// The server's shared state; sessions reach it by reference.
struct ServerCore {
  using ClientId = SocketIoServer::ClientId;
  using Query = SocketIoServer::Query;
  net::io_context ioc;  // first: destroyed last, after every session it may still hold
  // Keeps run() from returning while there is no connection or acceptor to wait for; the
  // destructor resets it.
  net::executor_work_guard<net::io_context::executor_type> work{net::make_work_guard(ioc)};
  // Set before the thread starts and not changed afterwards, so sessions read it without the
  // mutex.
  SocketIoServerOptions options;
  std::optional<tcp::acceptor> acceptor;
  std::uint16_t port = 0;  // Guarded by mutex

  mutable std::mutex mutex;
  struct Entry {
    std::shared_ptr<Session> session;
    Query query;
    bool connected = false;  // connected to "/"
    std::size_t pongs = 0;
  };
  std::map<ClientId, Entry> clients;  // Guarded by mutex; every live connection
  // Ids start at 1 and grow, so walking the map gives the clients in connection order.
  ClientId nextId = 1;                // Guarded by mutex
  SocketIoServer::EventHandler handler;  // Guarded by mutex
  std::thread thread;

  void Adopt(tcp::socket socket, std::string alreadyRead);
  void DoAccept();
  std::shared_ptr<Session> Connected(ClientId client) const;
};

// One client connection, from the upgrade request to the close. Used on the server's
// thread only; other threads post to it.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // Copies the bytes the caller has already read into buffer_, where the read in Start parses them
  // before it asks the network for more.
  Session(ServerCore& server, SocketIoServer::ClientId id, tcp::socket socket, std::string alreadyRead)
      : server_(server), id_(id), stream_(std::move(socket)), pingTimer_(server.ioc) {
    auto space = buffer_.prepare(alreadyRead.size());
    net::buffer_copy(space, net::buffer(alreadyRead));
    buffer_.commit(alreadyRead.size());
  }

  // One deadline covers the whole request. When it passes, or the request cannot be parsed, the
  // read completes with an error and the session ends.
  void Start() {
    parser_.header_limit(kMaxRequestHeader);
    stream_.expires_after(server_.options.handshakeTimeout);
    http::async_read(stream_, buffer_, parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Finish();
      self->OnRequest();
    });
  }

  // net::post never runs the function inside the call, so this may be used from any thread. The
  // captured shared_ptr keeps the session alive until the function has run, even if its map entry
  // goes first.
  void Post(std::function<void(Session&)> fn) {
    net::post(server_.ioc, [self = shared_from_this(), fn = std::move(fn)] { fn(*self); });
  }

  // Prices the whole packet before queuing any of it, so a binary event is never cut off between
  // its text and its attachments. A 40-byte text with one 100-byte attachment costs 40 + 64 + 100
  // + 64 = 268.
  void Send(engine::SocketIoFrames frames) {
    if (closed_ || !open_) return;
    std::size_t bytes = frames.text.size() + kQueuedFrameCost;
    for (const auto& binary : frames.binaries) bytes += binary.size() + kQueuedFrameCost;
    if (!Fits(bytes)) return;
    Enqueue(false, std::move(frames.text));
    for (auto& binary : frames.binaries) Enqueue(true, std::string(binary.begin(), binary.end()));
  }
  void SendText(std::string text) {
    if (closed_ || !open_) return;
    if (!Fits(text.size() + kQueuedFrameCost)) return;
    Enqueue(false, std::move(text));
  }
  // Lets the frames already queued and the "41" go out before the websocket close: with a write in
  // progress, DoWrite starts the close once the queue is empty.
  void DisconnectGracefully() {
    if (closed_) return;
    SendText("41");
    closeAfterWrites_ = true;
    if (!writing_) StartClose();
  }
  // The one end of every session, reached from errors, time-outs and closes alike; closed_ makes
  // repeated calls harmless. It drops the TCP connection without a websocket close. writes_ is
  // left alone because an outstanding write may still refer to its front. Callers must not hold
  // the server's mutex while the session is still open, as it is locked here.
  void Finish() {
    if (closed_) return;
    closed_ = true;
    pingTimer_.cancel();
    beast::error_code ignored;
    auto& socket = ws_ ? beast::get_lowest_layer(*ws_).socket() : stream_.socket();
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    std::lock_guard lock(server_.mutex);
    server_.clients.erase(id_);
  }

 private:
  void OnRequest() {
    const auto& request = parser_.get();
    std::string_view target(request.target().data(), request.target().size());
    std::size_t question = target.find('?');
    std::string_view path = target.substr(0, question);
    SocketIoServer::Query query = ParseQuery(question == std::string_view::npos ? "" : target.substr(question + 1));
    const std::string* eio = Find(query, "EIO");
    const std::string* transport = Find(query, "transport");
    // The path is compared as sent, without unescaping, and both query values must match exactly.
    // Anything else is answered with a 400.
    if (!websocket::is_upgrade(request) || path != server_.options.path || eio == nullptr || *eio != "4" ||
        transport == nullptr || *transport != "websocket") {
      return Refuse();
    }
    {
      std::lock_guard lock(server_.mutex);
      auto found = server_.clients.find(id_);
      // The entry is missing once Finish has run, so this call returns at its closed_ check and
      // does not lock the mutex a second time.
      if (found == server_.clients.end()) return Finish();
      found->second.query = std::move(query);
    }
    // The websocket stream has time-outs of its own; the deadline set for the request would
    // otherwise still expire and cut the open connection.
    stream_.expires_never();
    ws_.emplace(std::move(stream_));
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = server_.options.handshakeTimeout;
    // Idle connections are left to the Engine.IO pings of ArmPing, so the websocket layer neither
    // times them out nor pings by itself.
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_->set_option(timeouts);
    ws_->read_message_max(server_.options.maxMessageSize);
    open_ = true;
    ws_->async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->Finish();
      self->OnOpen();
    });
  }

  void Refuse() {
    // The handler holds the response too, because async_write refers to it until it completes. The
    // deadline set in Start still limits this write.
    auto response = std::make_shared<http::response<http::string_body>>(http::status::bad_request, 11);
    response->set(http::field::content_type, "text/plain");
    response->body() = "bad socket.io handshake\n";
    response->keep_alive(false);
    response->prepare_payload();
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code, std::size_t) {
      self->Finish();
    });
  }

  // The open packet is queued before reading starts, so it precedes every answer. Client 7 gets
  // the sid "s7" here and "c7" when it connects to the namespace.
  void OnOpen() {
    engine::EngineIoOpen open;
    open.sid = "s" + std::to_string(id_);
    open.pingInterval = server_.options.pingInterval.count();
    open.pingTimeout = server_.options.pingTimeout.count();
    open.maxPayload = static_cast<std::int64_t>(server_.options.maxMessageSize);
    SendText(engine::EncodeEngineIoOpen(open));
    ArmPing(server_.options.pingInterval);
    DoRead();
  }

  // One timer serves two waits. After pingInterval it sends "2" and arms itself again for
  // pingTimeout; if awaitingPong_ is still set at that expiry, the client is dropped. A pong
  // clears the flag and calls this again, and expires_after cancels the pending wait. With the
  // defaults, a silent client goes 25 + 20 = 45 seconds after its last pong.
  void ArmPing(std::chrono::milliseconds after) {
    if (!server_.options.sendPings) return;
    pingTimer_.expires_after(after);
    pingTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->closed_) return;
      if (self->awaitingPong_) return self->Finish();  // no pong within pingTimeout
      self->awaitingPong_ = true;
      self->SendText("2");
      self->ArmPing(self->server_.options.pingTimeout);
    });
  }

  // Handles one message fully before starting the next read, so packets are processed in the order
  // they arrive.
  void DoRead() {
    ws_->async_read(readBuffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (self->closed_) return;
      if (ec) return self->Finish();
      auto data = self->readBuffer_.cdata();
      std::string_view bytes(static_cast<const char*>(data.data()), data.size());
      if (self->ws_->got_binary()) {
        self->OnDecoded(self->decoder_.FeedBinary(engine::SocketIoBytes(bytes.begin(), bytes.end())));
      } else {
        self->OnText(bytes);
      }
      // async_read appends to the buffer, so it has to be emptied here or the next message would
      // start with this one. `bytes` points into it and must not be used after this.
      self->readBuffer_.consume(self->readBuffer_.size());
      if (!self->closed_) self->DoRead();
    });
  }

  void OnText(std::string_view text) {
    if (text.empty()) return;
    switch (static_cast<engine::EngineIoPacketType>(text[0])) {
      case engine::EngineIoPacketType::Pong: {
        awaitingPong_ = false;
        {
          std::lock_guard lock(server_.mutex);
          auto found = server_.clients.find(id_);
          if (found != server_.clients.end()) ++found->second.pongs;
        }
        ArmPing(server_.options.pingInterval);
        return;
      }
      case engine::EngineIoPacketType::Close: return Finish();
      case engine::EngineIoPacketType::Message: return OnDecoded(decoder_.FeedText(text.substr(1)));
      default: return;
    }
  }

  void OnDecoded(engine::SocketIoDecoder::Result result) {
    // A bad packet costs the client just that packet; the connection stays open.
    if (!result.ok()) {
      engine::Log::Warning("socket.io server: dropped an undecodable packet (" + result.status().Message() + ")");
      return;
    }
    // The decoder has no complete packet to hand out yet; a later frame may finish it.
    if (!result->has_value()) return;
    engine::SocketIoPacket& packet = **result;
    using Type = engine::SocketIoPacketType;
    if (packet.type == Type::Connect) {
      if (packet.nsp != "/") {
        SendText("44" + packet.nsp + ",{\"message\":\"Invalid namespace\"}");
        return;
      }
      {
        std::lock_guard lock(server_.mutex);
        auto found = server_.clients.find(id_);
        if (found == server_.clients.end()) return;
        // From here on other threads can find the client, but what they post runs after this
        // handler returns, so their events are queued behind the "40" below.
        found->second.connected = true;
      }
      for (const auto& [name, args] : server_.options.eventsBeforeConnect) {
        Send(engine::EncodeSocketIoEvent(name, args));
      }
      SendText("40{\"sid\":\"c" + std::to_string(id_) + "\"}");
      return;
    }
    if (packet.nsp != "/") return;
    if (packet.type == Type::Disconnect) return Finish();
    if (packet.type != Type::Event && packet.type != Type::BinaryEvent) return;
    SocketIoServer::EventHandler handler;
    {
      std::lock_guard lock(server_.mutex);
      auto found = server_.clients.find(id_);
      if (found == server_.clients.end() || !found->second.connected) return;
      // The handler is copied and called without the mutex. It may therefore call Emit or Clients,
      // which lock it, and SetEventHandler can replace the original during the call.
      handler = server_.handler;
    }
    if (!handler) return;
    auto& items = packet.data.AsArray();
    std::string name = items[0].AsString();
    // The first item is the event name and the rest are its arguments: ["chat", "hi", 5] gives the
    // name "chat" and two arguments.
    engine::SocketIoArgs args(std::make_move_iterator(items.begin() + 1), std::make_move_iterator(items.end()));
    std::optional<engine::SocketIoArgs> ack = handler(id_, name, args);
    if (packet.id && ack) Send(engine::EncodeSocketIoAck(*packet.id, *ack));
  }

  // False, closing the connection, when `bytes` more would put it beyond maxQueuedBytes.
  bool Fits(std::size_t bytes) {
    // An empty queue takes a packet of any size; otherwise one larger than maxQueuedBytes could
    // never be sent.
    if (writes_.empty() || queuedBytes_ + bytes <= server_.options.maxQueuedBytes) return true;
    engine::Log::Warning("socket.io server: closed a client that does not read (" +
                         std::to_string(queuedBytes_) + " bytes waiting)");
    Finish();
    return false;
  }

  void Enqueue(bool binary, std::string data) {
    queuedBytes_ += data.size() + kQueuedFrameCost;
    writes_.emplace_back(binary, std::move(data));
    if (!writing_) DoWrite();
  }

  // Runs one write at a time, as the websocket stream requires, and each completion starts the
  // next. The frame stays at the front of the deque until then because the write refers to its
  // bytes; appending to a deque does not move them.
  void DoWrite() {
    if (writes_.empty()) {
      writing_ = false;
      if (closeAfterWrites_) StartClose();
      return;
    }
    writing_ = true;
    // Sets the type of the next message, so it has to be repeated for each frame: text and
    // attachments share the queue.
    ws_->binary(writes_.front().first);
    ws_->async_write(net::buffer(writes_.front().second), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->queuedBytes_ -= self->writes_.front().second.size() + kQueuedFrameCost;
      self->writes_.pop_front();
      if (ec) {
        self->writes_.clear();
        self->queuedBytes_ = 0;
        self->writing_ = false;
        return self->Finish();
      }
      self->DoWrite();
    });
  }

  // Called when no write is in progress. Both this close and the pending read may end in Finish,
  // and whichever comes second does nothing.
  void StartClose() {
    if (closing_ || closed_) return;
    closing_ = true;
    ws_->async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) { self->Finish(); });
  }

  ServerCore& server_;
  SocketIoServer::ClientId id_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request_parser<http::empty_body> parser_;
  std::optional<websocket::stream<beast::tcp_stream>> ws_;  // from the upgrade on
  beast::flat_buffer readBuffer_;
  net::steady_timer pingTimer_;
  engine::SocketIoDecoder decoder_;
  // The frames in sending order; the flag is true for a binary frame.
  std::deque<std::pair<bool, std::string>> writes_;
  std::size_t queuedBytes_ = 0;  // the cost of writes_, the frame being written included
  bool writing_ = false;
  bool closeAfterWrites_ = false;
  bool closing_ = false;
  bool closed_ = false;
  bool open_ = false;  // the websocket handshake has started
  bool awaitingPong_ = false;
};

// Counts connections that are still in their handshake, since the entry is made before the session
// starts. Checking and inserting under one lock keeps connections adopted from several threads
// within maxClients.
void ServerCore::Adopt(tcp::socket socket, std::string alreadyRead) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(mutex);
    if (clients.size() >= options.maxClients) {
      beast::error_code ignored;
      socket.close(ignored);
      return;
    }
    ClientId id = nextId++;
    session = std::make_shared<Session>(*this, id, std::move(socket), std::move(alreadyRead));
    clients[id].session = session;
  }
  session->Post([](Session& s) { s.Start(); });
}

// Runs on the server's thread. An aborted wait or a closed acceptor ends the loop; after any other
// error it goes on listening.
void ServerCore::DoAccept() {
  acceptor->async_accept(ioc, [this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
    if (!ec) Adopt(std::move(socket), {});
    DoAccept();
  });
}

std::shared_ptr<Session> ServerCore::Connected(ClientId client) const {
  std::lock_guard lock(mutex);
  auto found = clients.find(client);
  if (found == clients.end() || !found->second.connected) return nullptr;
  return found->second.session;
}

}  // namespace

// Gives the header's private type the contents of ServerCore, which Session can name while it
// cannot name Impl.
struct SocketIoServer::Impl : ServerCore {};

SocketIoServer::SocketIoServer(SocketIoServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  impl_->thread = std::thread([impl = impl_.get()] {
    // An exception that leaves a handler, such as the event handler, ends run() but not the
    // server: it is logged and run() is entered again. A normal return means the context was
    // stopped.
    for (;;) {
      try {
        impl->ioc.run();
        return;
      } catch (const std::exception& error) {
        engine::Log::Exception(std::string("socket.io server thread: ") + error.what());
      }
    }
  });
}

SocketIoServer::~SocketIoServer() {
  // The acceptor is used on the server's thread, so it is closed there. The posted steps run in
  // order: acceptor, sessions, then stop.
  net::post(impl_->ioc, [impl = impl_.get()] {
    if (impl->acceptor) {
      beast::error_code ignored;
      impl->acceptor->close(ignored);
    }
  });
  CloseAll();
  // Stops once the closes have run: websocket time-outs still armed inside the streams
  // would otherwise keep the thread busy until they expire.
  net::post(impl_->ioc, [impl = impl_.get()] { impl->ioc.stop(); });
  impl_->work.reset();
  impl_->thread.join();
  std::lock_guard lock(impl_->mutex);
  impl_->clients.clear();
}

void SocketIoServer::SetEventHandler(EventHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

void SocketIoServer::Accept(tcp::socket socket, std::string alreadyRead) {
  // Moves the connection onto this server's io_context: same descriptor, new owner.
  beast::error_code ec;
  tcp::endpoint local = socket.local_endpoint(ec);
  if (ec) return;
  // Takes the descriptor away from the old socket so that its destructor does not close it. Until
  // this succeeds, a return leaves the closing to `socket`; between here and assign, this function
  // owns the descriptor.
  tcp::socket::native_handle_type fd = socket.release(ec);
  if (ec) return;
  tcp::socket own(impl_->ioc);
  own.assign(local.protocol(), fd, ec);
  if (ec) {
    ::close(fd);
    return;
  }
  impl_->Adopt(std::move(own), std::move(alreadyRead));
}

std::uint16_t SocketIoServer::Listen() {
  std::lock_guard lock(impl_->mutex);
  if (impl_->acceptor) return impl_->port;
  // Built as a local first: if binding throws, impl_->acceptor stays empty and Listen can be
  // called again.
  tcp::acceptor acceptor(impl_->ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  impl_->port = acceptor.local_endpoint().port();
  impl_->acceptor.emplace(std::move(acceptor));
  // Posted so that accepting starts on the server's thread and outside the mutex held here, which
  // Adopt locks.
  net::post(impl_->ioc, [impl = impl_.get()] { impl->DoAccept(); });
  return impl_->port;
}

std::uint16_t SocketIoServer::Port() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->port;
}

std::vector<SocketIoServer::ClientId> SocketIoServer::Clients() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<ClientId> out;
  for (const auto& [id, entry] : impl_->clients) {
    if (entry.connected) out.push_back(id);
  }
  return out;
}

std::optional<SocketIoServer::Query> SocketIoServer::QueryOf(ClientId client) const {
  std::lock_guard lock(impl_->mutex);
  auto found = impl_->clients.find(client);
  if (found == impl_->clients.end()) return std::nullopt;
  return found->second.query;
}

std::size_t SocketIoServer::PongsOf(ClientId client) const {
  std::lock_guard lock(impl_->mutex);
  auto found = impl_->clients.find(client);
  return found == impl_->clients.end() ? 0 : found->second.pongs;
}

bool SocketIoServer::Emit(ClientId client, const std::string& name, const engine::SocketIoArgs& args) {
  auto session = impl_->Connected(client);
  if (!session) return false;
  // The event is encoded on the calling thread. True means it was handed over, not that it was
  // delivered: Send drops it when the session has closed by then.
  session->Post([frames = engine::EncodeSocketIoEvent(name, args)](Session& s) mutable { s.Send(std::move(frames)); });
  return true;
}

std::size_t SocketIoServer::EmitAll(const std::string& name, const engine::SocketIoArgs& args) {
  std::size_t count = 0;
  // Works on a snapshot of the clients, because Emit locks the mutex itself. A client that has
  // gone since is not counted.
  for (ClientId client : Clients()) count += Emit(client, name, args) ? 1 : 0;
  return count;
}

bool SocketIoServer::SendRawText(ClientId client, std::string frame) {
  auto session = impl_->Connected(client);
  if (!session) return false;
  session->Post([frame = std::move(frame)](Session& s) mutable { s.SendText(std::move(frame)); });
  return true;
}

bool SocketIoServer::Disconnect(ClientId client) {
  auto session = impl_->Connected(client);
  if (!session) return false;
  session->Post([](Session& s) { s.DisconnectGracefully(); });
  return true;
}

// Returns before the connections are closed; each is finished later on the server's thread. One
// adopted after the snapshot is not affected.
void SocketIoServer::CloseAll() {
  std::vector<std::shared_ptr<Session>> sessions;
  {
    std::lock_guard lock(impl_->mutex);
    for (const auto& [id, entry] : impl_->clients) sessions.push_back(entry.session);
  }
  for (auto& session : sessions) session->Post([](Session& s) { s.Finish(); });
}

}  // namespace tools
