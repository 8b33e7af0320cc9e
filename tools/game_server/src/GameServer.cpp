/*
 * Answers the game's API requests over HTTP on the loopback address. Admit finds a request's
 * route, counts it and takes any fault set for it; Answer then runs Serve, which decodes the body,
 * checks the session and calls the route's handler, and finally lays the fault over the result.
 * API errors travel in the x-errno header, mostly under HTTP status 200. One thread runs io_;
 * tables shared with callers' threads are guarded by mutex_, while the held sessions are reached
 * by posting to io_. A server starts successfully once and cannot be restarted after Stop.
 */
#include "tools/GameServer.h"

#include "BodyCodec.h"
#include "bi.pb.h"
#include "GameServerImpl.h"
#include "HttpSession.h"
#include "others.pb.h"
#include "abtest_api.pb.h"
#include "account.pb.h"
#include "personas_api.pb.h"
#include "remote_config.pb.h"
#include "protocol/APIConfig.h"
#include "protocol/MessageRegistry.h"
#include "protocol/Pairing.h"

#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include <exception>
#include <stdexcept>
#include <string_view>

namespace tools {
namespace {

namespace http = boost::beast::http;
namespace Protocol = BrindleCore::Network::API::Protocol;
using BrindleCore::Network::API::APIConfig;
using BrindleCore::Network::API::APIEntry;

// Put before a route key to get the message's full type name: "CLogin" becomes
// "BrindleCore.Network.API.Protocol.CLogin".
constexpr std::string_view kTypePrefix = "BrindleCore.Network.API.Protocol.";

// Without a '?' find gives npos, and substr then keeps the whole target.
std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

// A missing field and an empty one both give ""; where presence alone is the signal, as with
// x-gzip, HasField is used.
std::string FieldValue(const HttpRequestMessage& request, std::string_view name) {
  const auto found = request.find(name);
  return found == request.end() ? std::string() : std::string(found->value());
}

bool HasField(const HttpRequestMessage& request, std::string_view name) {
  return request.find(name) != request.end();
}

// Statuses after which HTTP sends no body.
bool StatusHasNoBody(unsigned status) { return status == 204 || status == 304; }

RouteResult HeartBeat(const GameServer::Impl& server) {
  auto response = std::make_unique<Protocol::SHeartBeat>();
  response->set_timestamp(server.NowMillis());
  return {0, {}, std::move(response)};
}

}  // namespace

// profiles_ and accounts_ are built from options_, so the class must declare options_ before them:
// members are initialised in declaration order, not in the order written here.
GameServer::Impl::Impl(GameServerOptions options)
    : options_(std::move(options)),
      profiles_(options_.profilesFile),
      accounts_(options_.accountsFile, options_.secret, [this] { return NowMillis(); }, options_.accounts) {
  Touch();
  handlers_["CHeartBeat"] = [this](const google::protobuf::Message&, const RequestContext&) {
    return HeartBeat(*this);
  };
  handlers_["CGetConfig"] = [this](const google::protobuf::Message& request, const RequestContext&) {
    // A request of another type makes this cast throw; Serve catches that and answers
    // UNKNOWN_ERROR. The same holds for the casts in the handlers below.
    const auto& config = dynamic_cast<const Protocol::CGetConfig&>(request);
    auto response = std::make_unique<Protocol::SGetConfig>();
    // Serve calls handlers without holding mutex_, so a handler may lock it.
    std::lock_guard lock(mutex_);
    const auto found = clientConfigs_.find(config.route());
    // A route without a stored config is no error: the client gets an empty JSON object and errno
    // 0.
    response->mutable_config()->set_json(found == clientConfigs_.end() ? "{}" : found->second);
    return RouteResult{0, {}, std::move(response)};
  };
  handlers_["CGetProfile"] = [this](const google::protobuf::Message& request, const RequestContext& context) {
    return profiles_.GetProfile(dynamic_cast<const Protocol::CGetProfile&>(request), context.PlayerKey());
  };
  handlers_["CCreateProfile"] = [this](const google::protobuf::Message& request,
                                       const RequestContext& context) {
    return profiles_.CreateProfile(dynamic_cast<const Protocol::CCreateProfile&>(request), context.PlayerKey());
  };
  handlers_["CUpdateProfile"] = [this](const google::protobuf::Message& request,
                                       const RequestContext& context) {
    return profiles_.UpdateProfile(dynamic_cast<const Protocol::CUpdateProfile&>(request), context.PlayerKey());
  };
  handlers_["CBindFirebase"] = [this](const google::protobuf::Message& request, const RequestContext& context) {
    const auto& bind = dynamic_cast<const Protocol::CBindFirebase&>(request);
    if (bind.firebase_instance_id().empty()) return RouteResult{2, "the messaging token is empty", nullptr};
    std::lock_guard lock(mutex_);
    // Without a checked session there is no player to bind, and the token is kept under PlayerKey
    // alone. If the account store refuses, its error is returned before firebaseTokens_ changes.
    if (context.playerId != 0) {
      RouteResult kept = accounts_.BindMessaging(bind, context.playerId);
      if (kept.errnoValue != 0) return kept;
    }
    firebaseTokens_.insert_or_assign(context.PlayerKey(), bind.firebase_instance_id());
    return RouteResult{};
  };
  handlers_["CGetABTestConfig"] = [this](const google::protobuf::Message&, const RequestContext& context) {
    return RouteResult{0, {}, std::make_unique<Protocol::SGetABTestConfig>(targeting_.ABTests(context.PlayerKey()))};
  };
  handlers_["CGetSegmentationConfig"] = [this](const google::protobuf::Message& request, const RequestContext&) {
    return RouteResult{0, {}, std::make_unique<Protocol::SGetSegmentationConfig>(targeting_.Segmentation(
                                  dynamic_cast<const Protocol::CGetSegmentationConfig&>(request)))};
  };
  handlers_["CGetPersonas"] = [this](const google::protobuf::Message&, const RequestContext& context) {
    return RouteResult{0, {}, std::make_unique<Protocol::SGetPersonas>(targeting_.Personas(context.PlayerKey()))};
  };
  handlers_["CUpdatePersonas"] = [this](const google::protobuf::Message& request, const RequestContext& context) {
    targeting_.StorePersonas(context.PlayerKey(), dynamic_cast<const Protocol::CUpdatePersonas&>(request));
    return RouteResult{};
  };
  handlers_["CGetTestGroups"] = [this](const google::protobuf::Message& request, const RequestContext&) {
    const auto& asked = dynamic_cast<const Protocol::CGetTestGroups&>(request);
    return RouteResult{0, {}, std::make_unique<Protocol::SGetTestGroups>(targeting_.TestGroups(asked.group_id()))};
  };
  // The binding routes act on the caller's player, known only from a checked session.
  const auto needsPlayer = [](RouteHandler handler) -> RouteHandler {
    // Serve fills in playerId only for routes that need a login and while checkSessions is on, so
    // with checking off the binding routes answer TOKEN_EXPIRE_ERROR.
    return [handler = std::move(handler)](google::protobuf::Message& request, const RequestContext& context) {
      if (context.playerId == 0) return RouteResult{Protocol::TOKEN_EXPIRE_ERROR, "no checked session", nullptr};
      return handler(request, context);
    };
  };
  // Not wrapped in needsPlayer: a client logs in to get its session and has none to show yet.
  handlers_["CLogin"] = [this](const google::protobuf::Message& request, const RequestContext&) {
    return accounts_.Login(dynamic_cast<const Protocol::CLogin&>(request));
  };
  handlers_["CBindFacebook"] = needsPlayer([this](const google::protobuf::Message& request, const RequestContext& context) {
    return accounts_.BindFacebook(dynamic_cast<const Protocol::CBindFacebook&>(request), context.playerId);
  });
  handlers_["CBindApple"] = needsPlayer([this](const google::protobuf::Message& request, const RequestContext& context) {
    return accounts_.BindApple(dynamic_cast<const Protocol::CBindApple&>(request), context.playerId);
  });
  handlers_["CUnbindFacebook"] = needsPlayer([this](const google::protobuf::Message&, const RequestContext& context) {
    return accounts_.UnbindFacebook(context.playerId);
  });
  handlers_["CUnbindApple"] = needsPlayer([this](const google::protobuf::Message&, const RequestContext& context) {
    return accounts_.UnbindApple(context.playerId);
  });
  // The batch's events move into the sink: the request is dropped after the handler.
  handlers_["CSendEvents"] = [this](google::protobuf::Message& request, const RequestContext&) {
    events_.Store(std::move(dynamic_cast<Protocol::CSendEvents&>(request)));
    return RouteResult{};
  };
  socketIo_ = std::make_unique<SocketIoServer>(options_.socketIo);
  socketIo_->SetEventHandler(
      [this](SocketIoServer::ClientId client, const std::string& name, const engine::SocketIoArgs& args) {
        return OnSocketEvent(client, name, args);
      });
  // The lambda holds a plain pointer into socketIo_, so copies handed out by TakeUpgradeHandler
  // must not be called after this object is gone.
  upgradeHandler_ = [socketIo = socketIo_.get()](boost::asio::ip::tcp::socket socket,
                                                 std::string alreadyRead) {
    socketIo->Accept(std::move(socket), std::move(alreadyRead));
  };
}

// Takes no lock, and has to stay that way: the account store uses it as its clock, and
// CBindFirebase calls that store with mutex_ held.
std::uint64_t GameServer::Impl::NowMillis() const {
  if (options_.nowMillis) return options_.nowMillis();
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

void GameServer::Impl::Touch() {
  // Stored as a bare tick count to fit an atomic; LastActivity turns it back into a time point.
  // The steady clock keeps idle times right when the wall clock is changed.
  lastActivity_.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

void GameServer::Impl::Accept() {
  acceptor_.async_accept([this](boost::system::error_code error, boost::asio::ip::tcp::socket socket) {
    // Returning without another Accept ends the chain; this is how accepting stops once CloseAll
    // has run.
    if (stopping_.load() || error == boost::asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (!error) {
      Touch();
      // A connection over the limit is closed without an answer, and accepting goes on. With
      // maxConnections 2 and two open, the third is dropped.
      if (connections_.load() >= options_.maxConnections) {
        boost::system::error_code ignored;
        socket.close(ignored);
      } else {
        connections_.fetch_add(1);
        std::make_shared<internal::HttpSession>(std::move(socket), *this)->Start();
      }
    }
    // Also reached after a failed accept, so one bad connection does not stop the server from
    // listening.
    Accept();
  });
}

// The result is the request class serving this path and x-method, or "" for none. APIEntries may
// throw when the table cannot be built; Admit catches that.
std::string GameServer::Impl::Lookup(std::string_view path, std::string_view method) {
  auto& table = APIConfig::APIEntries();
  std::lock_guard lock(mutex_);
  // The index by path is built on first use and again whenever the number of entries differs from
  // the last build, so routes added later are found.
  if (table.Count() != routesSeen_) {
    routesByPath_.clear();
    for (const std::string& key : table.Keys()) {
      APIEntry entry;
      // emplace leaves an existing pair alone: if two entries share uri and method, the first key
      // listed serves them.
      if (table.TryGetValue(key, entry)) routesByPath_.emplace(std::pair(entry.uri, entry.method), key);
    }
    routesSeen_ = table.Count();
  }
  const auto found = routesByPath_.find(std::pair(std::string(path), std::string(method)));
  return found == routesByPath_.end() ? std::string() : found->second;
}

// Counts the request and uses up one turn of the route's fault in the same locked step, so two
// simultaneous requests cannot both take the last turn.
std::optional<RouteFault> GameServer::Impl::Count(const std::string& key, const std::string& route,
                                                  const std::vector<Header>* headers) {
  std::lock_guard lock(mutex_);
  ++counts_[key];
  if (headers != nullptr) lastHeaders_[key] = *headers;
  if (route.empty()) return std::nullopt;
  const auto fault = faults_.find(route);
  if (fault == faults_.end()) return std::nullopt;
  // Copied before the countdown, as the entry may be erased. With times 2 the first request leaves
  // 1, the second leaves 0 and removes the fault, and the third finds none. A negative number is
  // not counted down and lasts until cleared.
  std::optional<RouteFault> taken = fault->second;
  if (fault->second.times > 0 && --fault->second.times == 0) faults_.erase(fault);
  return taken;
}

// Has to run once per request: each call raises the count and may use up a fault.
GameServer::Impl::Admission GameServer::Impl::Admit(const HttpRequestMessage& request) {
  const std::string_view path = PathOf(request.target());
  const std::string method = FieldValue(request, "x-method");
  Admission admission;
  try {
    admission.route = Lookup(path, method);
  } catch (const std::exception&) {
    // The route table failed to build; every request then matches no route.
  }
  for (const auto& field : request) {
    admission.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  // Requests without a route are counted too, under method and path: x-method "Foo" at "/api" is
  // counted as "Foo /api", and RequestCount finds it by that text.
  const std::string key = admission.route.empty() ? method + " " + std::string(path) : admission.route;
  admission.fault = Count(key, admission.route, &admission.headers);
  return admission;
}

// The checks run from the outside in: route, body, message, token, session, handler. The first to
// fail sets the error and returns with an empty body. Once a handler has run, even an error
// carries an encoded response.
GameServer::Impl::Outcome GameServer::Impl::Serve(const RequestContext& context, std::string_view body,
                                                  bool bodyGzipped, bool acceptGzip) {
  const std::string& route = context.route;
  Outcome outcome;
  APIEntry entry;
  if (!APIConfig::APIEntries().TryGetValue(route, entry)) {
    outcome.errnoValue = Protocol::API_NOT_EXISTS_ERROR;
    outcome.errmsg = "no route for " + route;
    return outcome;
  }
  const auto& registry = Protocol::MessageRegistry::Instance();
  std::string plain;
  std::string error;
  // maxBodyBytes is passed as the limit on the inflated size, so a small compressed body cannot
  // grow without bound.
  if (!internal::DecodeRequestBody(body, options_.secret, bodyGzipped, options_.maxBodyBytes, plain, error)) {
    outcome.errnoValue = Protocol::PARAMETER_ERROR;
    outcome.errmsg = "cannot decode the body of " + route + ": " + error;
    return outcome;
  }
  const auto parsed = registry.Parse(std::string(kTypePrefix) + route, plain);
  if (!parsed) {
    outcome.errnoValue = Protocol::PARAMETER_ERROR;
    outcome.errmsg = parsed.status().Message();
    return outcome;
  }
  // A token has to be present even when checkSessions is off; only its validity goes unchecked
  // then.
  if (!entry.ignoreAuth && context.token.empty()) {
    outcome.errnoValue = Protocol::TOKEN_EXPIRE_ERROR;
    outcome.errmsg = "x-token missing";
    return outcome;
  }
  // A copy, because the caller's context is const and the handler needs the playerId that
  // CheckSession fills in.
  RequestContext checked = context;
  if (!entry.ignoreAuth && options_.checkSessions) {
    const std::int32_t sessionError = accounts_.CheckSession(context.token, checked.playerId);
    if (sessionError != 0) {
      outcome.errnoValue = sessionError;
      outcome.errmsg = sessionError == Protocol::TOKEN_EXPIRE_ERROR ? "the session is unknown or expired"
                                                                    : "the player logged in on another device";
      return outcome;
    }
  }
  RouteHandler handler;
  {
    std::lock_guard lock(mutex_);
    // The handler is copied out so that it runs without mutex_ and survives a SetRoute that
    // replaces it during the call.
    if (const auto found = handlers_.find(route); found != handlers_.end()) handler = found->second;
  }
  if (!handler) {
    outcome.errnoValue = Protocol::API_NOT_EXISTS_ERROR;
    outcome.errmsg = route + " is not served";
    return outcome;
  }
  const std::string responseName = Protocol::ResponseClassName(route);
  RouteResult result;
  try {
    // Handlers run one at a time, so they need no locking against each other. Handlers lock mutex_
    // while this is held; taking the two in the opposite order elsewhere could deadlock.
    std::lock_guard serialised(handlerMutex_);
    result = handler(**parsed, checked);
    // A handler that answers with another route's message is caught here, before the client would
    // misread the bytes. The exception ends in the catch below as UNKNOWN_ERROR with an empty
    // response.
    if (result.response != nullptr && result.response->GetDescriptor()->full_name() != responseName) {
      throw std::logic_error("the handler of " + route + " answered with " +
                             result.response->GetDescriptor()->full_name());
    }
  } catch (const std::exception& failure) {
    result = {Protocol::UNKNOWN_ERROR, failure.what(), nullptr};
  }
  outcome.errnoValue = result.errnoValue;
  outcome.errmsg = std::move(result.errmsg);
  EncodeResponse(route, std::move(result.response), acceptGzip, outcome);
  return outcome;
}

void GameServer::Impl::EncodeResponse(const std::string& route, std::unique_ptr<google::protobuf::Message> response,
                                      bool acceptGzip, Outcome& outcome) const {
  // A handler may leave the response null, as the update routes do. Parsing zero bytes gives the
  // route's response type with default fields; if the registry has no such type, the body stays
  // empty.
  if (response == nullptr) {
    auto empty = Protocol::MessageRegistry::Instance().Parse(Protocol::ResponseClassName(route), "");
    if (empty.ok()) response = std::move(*empty);
  }
  if (response == nullptr) return;
  internal::EncodedAnswer encoded = internal::EncodeAnswer(*response, options_.secret, acceptGzip);
  outcome.body = std::move(encoded.body);
  outcome.gzipped = encoded.gzipped;
}

GameServer::Impl::Outcome GameServer::Impl::ServeUnlessRefused(const RequestContext& context, std::string_view body,
                                                               bool bodyGzipped, bool acceptGzip,
                                                               const RouteFault* fault) {
  // Three cases: no fault, or one that reports no failure, serves normally; a failure with
  // serveFirst also runs the handler, so its changes last although the client is told it failed;
  // any other failure skips the handler.
  if (fault == nullptr || !fault->ReportsFailure() || fault->serveFirst) {
    return Serve(context, body, bodyGzipped, acceptGzip);
  }
  // Refused before the handler: nothing of the server changes. The fault fills in the
  // error; the body is the route's empty response.
  Outcome outcome;
  EncodeResponse(context.route, nullptr, acceptGzip, outcome);
  return outcome;
}

// Runs after serving, so it overrides what the handler answered. An errnoValue of 0 counts as set
// and turns a handler's error into success.
void GameServer::Impl::ApplyFault(const RouteFault& fault, Outcome& outcome) const {
  if (fault.errnoValue) {
    outcome.errnoValue = *fault.errnoValue;
    outcome.errmsg = fault.errmsg;
  }
  if (fault.corruptBody) {
    outcome.body = internal::CorruptBody(options_.secret);
    // The replacement bytes are not gzip, so the answer must not carry x-gzip.
    outcome.gzipped = false;
  }
}

// Builds the answer in a fixed order: outcome, fault, status, headers, body, length. Later steps
// depend on the earlier ones, so moving one can undo a fault's changes.
HttpResponseMessage GameServer::Impl::Answer(const HttpRequestMessage& request, const Admission& admission) {
  HttpResponseMessage response(http::status::ok, request.version());
  Outcome outcome;
  bool closeAfter = false;
  if (request.method() != http::verb::post) {
    response.result(http::status::method_not_allowed);
    outcome.errnoValue = Protocol::API_NOT_EXISTS_ERROR;
    outcome.errmsg = "only POST requests are served";
    // The connection is closed after a request that is not a POST, whatever keep-alive it asked
    // for.
    closeAfter = true;
  } else if (admission.route.empty()) {
    outcome.errnoValue = Protocol::API_NOT_EXISTS_ERROR;
    outcome.errmsg = "no route for x-method \"" + FieldValue(request, "x-method") + "\" at " +
                     std::string(PathOf(request.target()));
  } else {
    const RequestContext context{admission.route, FieldValue(request, "x-token"), admission.headers};
    outcome = ServeUnlessRefused(context, request.body(), HasField(request, "x-gzip"),
                                 HasField(request, "x-accept-gzip"), admission.fault ? &*admission.fault : nullptr);
  }

  const RouteFault* fault = admission.fault ? &*admission.fault : nullptr;
  if (fault != nullptr) {
    ApplyFault(*fault, outcome);
    // Any other value, such as 0, leaves the status as it was.
    if (fault->httpStatus >= 200 && fault->httpStatus <= 599) {
      response.result(static_cast<unsigned>(fault->httpStatus));
    }
  }
  response.set(http::field::content_type, "application/octet-stream");
  response.insert("x-errno", std::to_string(outcome.errnoValue));
  response.insert("x-errmsg", outcome.errmsg);
  response.insert("x-server-time", std::to_string(NowMillis()));
  if (outcome.gzipped) response.insert("x-gzip", "1");
  if (fault != nullptr) {
    // All named headers are removed before any is added, so a fault that lists one name twice
    // sends both values, and neither joins the server's own.
    for (const Header& header : fault->headers) response.erase(header.name);
    for (const Header& header : fault->headers) response.insert(header.name, header.value);
    // Omission comes last and wins: a name in both lists is not sent.
    for (const std::string& name : fault->omitHeaders) response.erase(name);
  }
  // Needs the final status, as a fault may have set 204 or 304; Beast's prepare_payload throws
  // when such a response has a body.
  if (StatusHasNoBody(response.result_int())) outcome.body.clear();
  response.body() = std::move(outcome.body);
  response.keep_alive(request.keep_alive() && !closeAfter);
  // Sets Content-Length from the body, so it must follow the last change to it, and it replaces a
  // length given by a fault.
  response.prepare_payload();
  return response;
}

UpgradeHandler GameServer::Impl::TakeUpgradeHandler() {
  std::lock_guard lock(mutex_);
  return upgradeHandler_;
}

// held_ has no lock, so call this on the io_ thread, where Release and CloseAll run. Only a weak
// reference is stored: being held does not keep a session alive.
void GameServer::Impl::Hold(const std::string& route, const std::shared_ptr<internal::HttpSession>& session) {
  held_.emplace_back(route, session);
  heldCount_.store(held_.size());
}

void GameServer::Impl::Unhold(const internal::HttpSession* session) {
  held_.remove_if([session](const auto& entry) {
    const auto held = entry.second.lock();
    // Entries whose session is already gone are dropped along the way, which keeps heldCount_ from
    // counting them.
    return held == nullptr || held.get() == session;
  });
  heldCount_.store(held_.size());
}

// An empty route releases every held session. Entries stay in held_ here; Unhold is what takes
// them out.
void GameServer::Impl::Release(const std::string& route) {
  for (const auto& [heldRoute, weak] : held_) {
    if (!route.empty() && heldRoute != route) continue;
    if (const auto session = weak.lock()) session->Release();
  }
}

void GameServer::Impl::CloseAll() {
  // Set before the acceptor closes, so that the pending accept sees it and does not start another.
  stopping_.store(true);
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  // Strong references are collected first, so a session that leaves sessions_ while closing cannot
  // upset the walk over it.
  std::vector<std::shared_ptr<internal::HttpSession>> open;
  for (const auto& [key, weak] : sessions_) {
    if (auto session = weak.lock()) open.push_back(std::move(session));
  }
  for (const auto& session : open) session->Close();
  held_.clear();
  heldCount_.store(0);
}

GameServer::GameServer(GameServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  try {
    (void)APIConfig::APIEntries();
  } catch (const std::exception&) {
    // Reported per request: nothing matches a route then.
  }
}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined here
// if the caller did not stop the server.
GameServer::~GameServer() { Stop(); }

// A failed attempt leaves started_ false, so the caller may correct the cause, such as a port in
// use, and try again on the same object.
bool GameServer::Start(std::string& error) {
  if (impl_->started_) {
    error = "the game server was started before";
    return false;
  }
  if (impl_->options_.secret.empty()) {
    error = "the game server needs a non-empty API secret";
    return false;
  }
  try {
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::address_v4::loopback(),
                                                  impl_->options_.port);
    impl_->acceptor_.open(endpoint.protocol());
    // Lets a new run bind the port while connections of the last one are still in TIME_WAIT.
    impl_->acceptor_.set_option(boost::asio::socket_base::reuse_address(true));
    impl_->acceptor_.bind(endpoint);
    impl_->acceptor_.listen();
    // Read back from the socket: with port 0 the system picks a free one, and Port and Url must
    // report that.
    impl_->port_.store(impl_->acceptor_.local_endpoint().port());
  } catch (const boost::system::system_error& failure) {
    boost::system::error_code ignored;
    impl_->acceptor_.close(ignored);
    error = "cannot listen on 127.0.0.1:" + std::to_string(impl_->options_.port) + ": " +
            failure.code().message();
    return false;
  }
  impl_->started_ = true;
  // Queued before the thread starts; without pending work io_.run() would return at once and the
  // thread would end.
  impl_->Accept();
  impl_->thread_ = std::thread([impl = impl_.get()] {
    for (;;) {
      try {
        // run() returns normally once the context is stopped, which ends the thread. After an
        // exception Asio allows run() to be called again without a restart.
        impl->io_.run();
        return;
      } catch (const std::exception&) {
        // A handler failed outside a request's own error handling; keep serving.
      }
    }
  });
  return true;
}

// Does nothing before Start or on a second call. It waits for the io_ thread, so it must not be
// called from a handler running there.
void GameServer::Stop() {
  if (!impl_->thread_.joinable()) return;
  // Closing is posted because the io_ thread may be using the sessions; stop() follows in the same
  // task, so it cannot overtake the closing.
  boost::asio::post(impl_->io_, [impl = impl_.get()] {
    impl->CloseAll();
    impl->io_.stop();
  });
  impl_->thread_.join();
  // Follows the join, when the io_ thread can no longer hand over an upgraded connection.
  impl_->socketIo_->CloseAll();
}

std::uint16_t GameServer::Port() const { return impl_->port_.load(); }

std::string GameServer::Url() const { return "http://127.0.0.1:" + std::to_string(Port()); }

void GameServer::SetUpgradeHandler(UpgradeHandler handler) {
  std::lock_guard lock(impl_->mutex_);
  impl_->upgradeHandler_ = std::move(handler);
}

// An empty handler removes the route, built-in ones included; requests for it then get
// API_NOT_EXISTS_ERROR. A call already running finishes with the old handler.
void GameServer::SetRoute(std::string requestClass, RouteHandler handler) {
  std::lock_guard lock(impl_->mutex_);
  if (handler) {
    impl_->handlers_[std::move(requestClass)] = std::move(handler);
  } else {
    impl_->handlers_.erase(requestClass);
  }
}

// The text is sent to clients as given, without a check that it is JSON.
void GameServer::SetClientConfig(std::string routeKey, std::string json) {
  std::lock_guard lock(impl_->mutex_);
  impl_->clientConfigs_[std::move(routeKey)] = std::move(json);
}

void GameServer::SetFault(std::string requestClass, RouteFault fault) {
  std::lock_guard lock(impl_->mutex_);
  // Count relies on a stored fault never having times 0, so setting 0 means removal.
  if (fault.times == 0) {
    impl_->faults_.erase(requestClass);
  } else {
    impl_->faults_[std::move(requestClass)] = std::move(fault);
  }
}

void GameServer::ClearFault(std::string_view requestClass) {
  std::lock_guard lock(impl_->mutex_);
  if (const auto found = impl_->faults_.find(requestClass); found != impl_->faults_.end()) {
    impl_->faults_.erase(found);
  }
}

void GameServer::ClearFaults() {
  std::lock_guard lock(impl_->mutex_);
  impl_->faults_.clear();
}

// Returns before the sessions are released, as the work runs later on the io_ thread. An empty
// name releases all of them.
void GameServer::ReleaseHeld(std::string_view requestClass) {
  boost::asio::post(impl_->io_,
                    [impl = impl_.get(), route = std::string(requestClass)] { impl->Release(route); });
}

std::size_t GameServer::HeldCount() const { return impl_->heldCount_.load(); }

std::uint64_t GameServer::AddEmailAccount(const std::string& email, const std::string& password) {
  return impl_->accounts_.AddEmailAccount(email, password);
}
std::string GameServer::IssueSession(std::uint64_t playerId) { return impl_->accounts_.IssueSession(playerId); }
std::string GameServer::LogInElsewhere(std::uint64_t playerId, const std::string& deviceId) {
  return impl_->accounts_.LogInElsewhere(playerId, deviceId);
}
std::optional<AccountRecord> GameServer::Account(std::uint64_t playerId) const {
  return impl_->accounts_.Account(playerId);
}
std::size_t GameServer::PlayerCount() const { return impl_->accounts_.PlayerCount(); }
void GameServer::SetAccountOptions(AccountOptions options) { impl_->accounts_.SetOptions(std::move(options)); }

// `token` has to equal what PlayerKey() gives for the player's requests, because the profile
// handlers look profiles up by that key.
void GameServer::SetProfile(std::string token, std::string json, std::uint64_t version, bool force) {
  impl_->profiles_.Set(token, StoredProfile{std::move(json), version, force});
}

std::optional<StoredProfile> GameServer::GetProfile(const std::string& token) const {
  return impl_->profiles_.Get(token);
}

std::optional<std::string> GameServer::FirebaseToken(const std::string& token) const {
  std::lock_guard lock(impl_->mutex_);
  const auto found = impl_->firebaseTokens_.find(token);
  if (found == impl_->firebaseTokens_.end()) return std::nullopt;
  return found->second;
}

void GameServer::ClearProfile(const std::string& token) { impl_->profiles_.Clear(token); }

void GameServer::ClearProfiles() { impl_->profiles_.ClearAll(); }
// The reference points into this server and is valid only as long as it lives.
EventSink& GameServer::Events() { return impl_->events_; }

TargetingData& GameServer::Targeting() { return impl_->targeting_; }

// A file that fails to load changes no client config. Loaded configs are added to those already
// set, replacing equal keys; each takes the lock on its own, so a request in between may see only
// some of them.
bool GameServer::LoadFixtureFile(const std::filesystem::path& file, std::string& error) {
  std::map<std::string, std::string> configs;
  if (!impl_->targeting_.LoadFixtureFile(file, configs, error)) return false;
  for (auto& [route, json] : configs) SetClientConfig(route, std::move(json));
  return true;
}

// Counts requests as they are admitted, so those refused by a fault or failing later are included.
std::size_t GameServer::RequestCount(std::string_view requestClass) const {
  std::lock_guard lock(impl_->mutex_);
  const auto found = impl_->counts_.find(requestClass);
  return found == impl_->counts_.end() ? 0 : found->second;
}

// A class that was never requested gives an empty list.
std::vector<Header> GameServer::LastRequestHeaders(std::string_view requestClass) const {
  std::lock_guard lock(impl_->mutex_);
  const auto found = impl_->lastHeaders_.find(requestClass);
  return found == impl_->lastHeaders_.end() ? std::vector<Header>() : found->second;
}

std::size_t GameServer::ConnectionCount() const { return impl_->connections_.load(); }

std::chrono::steady_clock::time_point GameServer::LastActivity() const {
  return std::chrono::steady_clock::time_point(
      std::chrono::steady_clock::duration(impl_->lastActivity_.load()));
}

}  // namespace tools
