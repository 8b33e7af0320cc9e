// The game server's shared state (routes, faults, counters: under mutex_) and the parts
// that run only on its I/O thread (the listener, the live connections, the held requests).
// Internal to the game_server library.
#pragma once

#include "AccountStore.h"
#include "ProfileStore.h"
#include "tools/GameServer.h"
#include "tools/SocketIoServer.h"
#include "tools/TargetingData.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tools::internal {
class HttpSession;
}

namespace tools {

using HttpRequestMessage = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponseMessage = boost::beast::http::response<boost::beast::http::string_body>;

struct GameServer::Impl {
  // What the server decided when a request arrived: its route and the fault to apply.
  struct Admission {
    std::string route;            // the request class; empty when no route matches
    std::vector<Header> headers;  // as received
    std::optional<RouteFault> fault;
  };

  // What serving a request came to, before the transport shapes it.
  struct Outcome {
    std::int32_t errnoValue = 0;
    std::string errmsg;
    std::string body;  // enciphered
    bool gzipped = false;
  };

  explicit Impl(GameServerOptions options);

  // --- any thread ---
  // Counts a request under `key`, records `headers` (when given) and takes the fault of
  // `route` (none for an empty route), counting its use down.
  std::optional<RouteFault> Count(const std::string& key, const std::string& route,
                                  const std::vector<Header>* headers);
  // Decodes `body` as the request of context.route, checks the token and runs the
  // route's handler; the answer encoded (compressed when `acceptGzip` and long enough).
  Outcome Serve(const RequestContext& context, std::string_view body, bool bodyGzipped, bool acceptGzip);
  // Serve, unless `fault` (may be null) reports a failure without serveFirst: then the
  // handler does not run and the outcome holds the route's empty response.
  Outcome ServeUnlessRefused(const RequestContext& context, std::string_view body, bool bodyGzipped,
                             bool acceptGzip, const RouteFault* fault);
  // Encodes `response` into `outcome`; null: the route's empty response message.
  void EncodeResponse(const std::string& route, std::unique_ptr<google::protobuf::Message> response,
                      bool acceptGzip, Outcome& outcome) const;
  void ApplyFault(const RouteFault& fault, Outcome& outcome) const;
  // The request class for `path` and `method`, or empty.
  std::string Lookup(std::string_view path, std::string_view method);
  std::uint64_t NowMillis() const;
  void Touch();

  // --- the Socket.IO server's thread ---
  // A socket request: event `name` (the request class) with [payload, compressed]; the
  // acknowledgement [errno, errmsg, payload, compressed], or none under a hang or drop fault.
  std::optional<engine::SocketIoArgs> OnSocketEvent(SocketIoServer::ClientId client, const std::string& name,
                                                    const engine::SocketIoArgs& args);

  // --- the HTTP I/O thread ---
  void Accept();
  // Counts the request, records its headers and takes the route's fault.
  Admission Admit(const HttpRequestMessage& request);
  // The answer to a request admitted as `admission` (handler, body pipeline, fault).
  HttpResponseMessage Answer(const HttpRequestMessage& request, const Admission& admission);
  // The upgrade handler, or an empty one.
  UpgradeHandler TakeUpgradeHandler();
  void Hold(const std::string& route, const std::shared_ptr<internal::HttpSession>& session);
  void Unhold(const internal::HttpSession* session);
  void Release(const std::string& route);
  void CloseAll();

  const GameServerOptions options_;
  // The players' profiles, behind the profile routes and the profile test calls.
  internal::ProfileStore profiles_;
  // The players, their bindings and sessions.
  internal::AccountStore accounts_;
  EventSink events_;
  // The A/B tests, segmentation, personas and test groups of the targeting routes.
  TargetingData targeting_;

  // Held while a route handler runs, so that handlers never run concurrently.
  std::mutex handlerMutex_;
  mutable std::mutex mutex_;
  // Guarded by mutex_
  std::map<std::string, RouteHandler, std::less<>> handlers_;
  std::map<std::string, std::string, std::less<>> clientConfigs_;        // Guarded by mutex_
  std::map<std::string, std::string, std::less<>> firebaseTokens_;       // Guarded by mutex_
  std::map<std::string, RouteFault, std::less<>> faults_;                // Guarded by mutex_
  std::map<std::string, std::size_t, std::less<>> counts_;               // Guarded by mutex_
  std::map<std::string, std::vector<Header>, std::less<>> lastHeaders_;  // Guarded by mutex_
  UpgradeHandler upgradeHandler_;                                        // Guarded by mutex_
  // (path, verb) -> request class, rebuilt when the route table grows. Guarded by mutex_
  std::map<std::pair<std::string, std::string>, std::string, std::less<>> routesByPath_;
  std::size_t routesSeen_ = 0;  // Guarded by mutex_

  std::atomic<std::uint16_t> port_{0};
  std::atomic<std::size_t> connections_{0};
  std::atomic<std::size_t> heldCount_{0};
  std::atomic<std::int64_t> lastActivity_;  // steady_clock ticks
  std::atomic<bool> stopping_{false};
  bool started_ = false;  // owner's thread (Start/Stop)

  // I/O thread only.
  std::unordered_map<const internal::HttpSession*, std::weak_ptr<internal::HttpSession>> sessions_;
  std::list<std::pair<std::string, std::weak_ptr<internal::HttpSession>>> held_;

  // After the state its handlers use, so that it stops first.
  std::unique_ptr<SocketIoServer> socketIo_;

  // Last, so that they go first: pending handlers still own sessions, which use the state above.
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  std::thread thread_;
};

}  // namespace tools
