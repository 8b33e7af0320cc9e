// The local game server: the client's protocol (POST, route by path and "x-method", RC4
// bodies under the API secret, gzip both ways, the "x-errno"/"x-errmsg"/"x-server-time"
// headers) on one 127.0.0.1 port, with the players' profiles and per-route fault injection
// for tests. Its own thread serves the connections; every public method may be called from
// any thread.
#pragma once

#include "tools/EventSink.h"
#include "tools/SocketIoServer.h"
#include "tools/TargetingData.h"

#include <google/protobuf/message.h>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct Header {
  std::string name;
  std::string value;

  bool operator==(const Header&) const = default;
};

// What a route handler knows about the request besides its message.
struct RequestContext {
  std::string route;            // the request class name, "CHeartBeat"
  std::string token;            // the "x-token" header; empty when absent
  std::vector<Header> headers;  // every request header, in the order received
  // The player of the session, when the server checks sessions and the route needs a
  // login; 0 otherwise.
  std::uint64_t playerId = 0;
  // The key of the player's data: "player:<id>" with a checked session, else the token.
  std::string PlayerKey() const { return playerId != 0 ? "player:" + std::to_string(playerId) : token; }
};

// A handler's answer. `errnoValue` goes in "x-errno" (0 or below is success for the
// client), `errmsg` in "x-errmsg". A null `response` answers with the empty response message
// of the route (S<Name> with every field at its default).
struct RouteResult {
  std::int32_t errnoValue = 0;
  std::string errmsg;
  std::unique_ptr<google::protobuf::Message> response;
};

// Serves one request class. Runs on one of the server's threads (HTTP or Socket.IO), never
// two handlers at once; it must not block. `request` is the parsed C<Name> message, which
// the server drops once the handler returns: a handler may move its contents out instead
// of copying them. An exception it throws answers with errno 1 and the exception's text.
using RouteHandler =
    std::function<RouteResult(google::protobuf::Message& request, const RequestContext& context)>;

// How a route misbehaves. Applied to the next `times` requests of the route (-1: every one
// until cleared); the defaults change nothing. Steps, in order: hang, latency, then the
// answer, shaped by the other fields.
//
// Whether the route's handler runs (and so whether the server's state changes: a profile
// created, a login stored, a batch kept) is said per field below. A fault that reports a
// failure (errnoValue above 0, an httpStatus of 300 to 599, corruptBody) refuses the
// request before its handler runs, unless serveFirst: then the work is done and reported
// as failed.
struct RouteFault {
  // Hold the request without answering until ReleaseHeld(), Stop(), or the server's hold
  // limit; a released request is then served and answered as usual.
  bool hang = false;
  // Wait this long before serving and answering (cut short by Stop()).
  std::chrono::milliseconds latency{0};
  // Close the connection instead of answering; the handler does not run.
  bool drop = false;
  // The handler runs (an analytics batch is stored), then the connection is closed without
  // an answer: an answer lost on its way back.
  bool dropAfterServe = false;
  // The HTTP status of the answer, 200 to 599 (others are ignored). 204 and 304 go out
  // without a body.
  int httpStatus = 200;
  // The error number and text of the answer. One above 0 reports a failure; one of 0 or
  // below replaces the number of a served answer.
  std::optional<std::int32_t> errnoValue;
  std::string errmsg;
  // A body that deciphers to bytes which are no valid encoding of any message, sent
  // without "x-gzip".
  bool corruptBody = false;
  // For a fault that reports a failure: false, the request is refused before its handler
  // runs, so the server changes nothing, and the answer carries the route's empty response
  // message; true, the handler runs first and its changes stay, then its answer is replaced.
  bool serveFirst = false;
  // Header lines that replace every header of the same name of the answer (names compare
  // without regard to case) and go out in this order, repeats kept: two "x-server-time"
  // entries send that header twice. They change the answer only: on their own they never
  // keep the handler from running.
  std::vector<Header> headers;
  // Header names left out of the answer altogether ("x-errno" to send none); like headers,
  // the answer only.
  std::vector<std::string> omitHeaders;
  // How many requests the fault applies to; -1: all.
  std::int32_t times = -1;

  // Whether the fault reports a failure (see above).
  bool ReportsFailure() const {
    return (errnoValue && *errnoValue > 0) || corruptBody || (httpStatus >= 300 && httpStatus <= 599);
  }
};

// One player's profile on the server: the save as JSON text, its version, and whether the
// client is to take it over without asking.
struct StoredProfile {
  std::string json;
  std::uint64_t version = 0;
  bool force = false;

  bool operator==(const StoredProfile&) const = default;
};

// What the account service puts in its login answers.
struct AccountOptions {
  // The lifetime of a session (SLogin.expire), in ms.
  std::uint64_t sessionLifetimeMs = 2ull * 60 * 60 * 1000;
  // SLogin.region; all three empty: the answer carries no region.
  std::string countryCode;
  std::string regionCode;
  std::string timeZone;
  // SLogin.group_id.
  std::string groupId;
};

// One player's account as the server keeps it.
struct AccountRecord {
  std::set<std::string> devices;
  std::string facebookId;
  std::string appleId;
  std::string email;
  std::string messagingToken;  // the last CBindFirebase
};

struct GameServerOptions {
  // The API server secret; its UTF-8 bytes are the RC4 key. REQUIRES: not empty. Never
  // logged.
  std::string secret;
  // 0: an ephemeral port.
  std::uint16_t port = 0;
  std::size_t maxBodyBytes = std::size_t{16} << 20;  // request bodies, also after gunzip
  std::size_t maxConnections = 128;                  // more are closed at once
  // A connection that sends nothing for this long is closed.
  std::chrono::milliseconds idleConnectionTimeout{30000};
  // A request head (request line and headers) must arrive in full within this long of its
  // first byte, or the connection is closed without an answer. Every request has the same
  // limits: a head above 64 KiB is answered 431, a body above maxBodyBytes 413, a head
  // that does not parse 400.
  std::chrono::milliseconds requestHeadTimeout{10000};
  // Longest a hung request is held.
  std::chrono::milliseconds holdLimit{120000};
  // The server's clock in milliseconds since 1970-01-01 UTC ("x-server-time", the
  // heartbeat's timestamp); empty: the system clock. Called on the server's threads.
  std::function<std::uint64_t()> nowMillis;
  // The Socket.IO endpoint on the same port, at its handshake path ("/socket.io/").
  SocketIoServerOptions socketIo;
  // The file that keeps the profiles across runs; empty: they live in memory only. Read
  // when the server is constructed, if it exists; rewritten after every change crash-safely
  // (engine::WriteFileAtomically: under engine::AtomicTemporaryPath, flushed to the disk and
  // renamed into place).
  // A file that cannot be read is logged as an error, moved aside to the first free name
  // of "<file>.corrupt", "<file>.corrupt-1", ..., and the server starts with no profiles.
  std::filesystem::path profilesFile;
  // The file that keeps the accounts (players, their bindings, sessions) across runs, kept
  // like the profiles file; empty: in memory only.
  std::filesystem::path accountsFile;
  AccountOptions accounts;
  // Routes that need a login check "x-token" against the account service's sessions: an
  // unknown or expired session is answered with 16, one revoked by a login on another
  // device with 17, and the per-player data (profiles, personas, the messaging token) is
  // kept by player. Off: any non-empty token is accepted and names its own player (the
  // profiles and personas are kept by token).
  bool checkSessions = false;
};

// Takes over an accepted connection whose first request is a websocket upgrade to the
// Socket.IO handshake path (socketIo.path, with or without its final "/"); `alreadyRead`
// holds every byte read from it so far (the whole request head, perhaps more). Runs on
// the server's thread and must return quickly. The socket is bound to the server's I/O
// context: move it onto a context of your own before the server stops.
using UpgradeHandler = std::function<void(boost::asio::ip::tcp::socket socket, std::string alreadyRead)>;

class GameServer {
 public:
  // Serves CHeartBeat (SHeartBeat.timestamp = now), CGetConfig (SGetConfig.config.json =
  // the client configuration of the request's `route`, "{}" unless set), the profile routes
  // (below), the targeting routes (Targeting()) and CSendEvents (each batch stored in Events()), over HTTP and as socket
  // requests, and hands websocket upgrades to its Socket.IO endpoint. Builds the
  // route table on the calling thread, so construct the server on the thread that owns the
  // runtime, if there is one.
  explicit GameServer(GameServerOptions options);
  // Stop().
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds 127.0.0.1:port and starts serving. Returns false with `error` set when the
  // secret is empty, the port cannot be bound, or the server was started before.
  [[nodiscard]] bool Start(std::string& error);
  // Closes the listener and every connection, Socket.IO clients included (held and
  // delayed requests end without an answer), and joins the server's thread. Idempotent.
  // REQUIRES: not called from a handler (it waits for the thread that runs them).
  void Stop();

  // The bound port; 0 before Start.
  std::uint16_t Port() const;
  // "http://127.0.0.1:<port>", the client's server URL.
  std::string Url() const;

  // Replaces the taker of websocket upgrades to the Socket.IO handshake path; with an
  // empty one they are answered 404. Set it before clients connect.
  void SetUpgradeHandler(UpgradeHandler handler);

  // The Socket.IO endpoint: its clients, their handshake queries, server-side disconnects.
  // Socket requests reach the same routes, handlers, counters and faults as HTTP requests:
  // event C<Name> with [payload, compressed], payload = RC4(gzip?(encoding)); acknowledged
  // with [errno, errmsg, payload, compressed], the S<Name> answer compressed when longer than
  // 1024 bytes and the client's query holds "x-accept-gzip". The token is the query's
  // "x-token". Of the faults, errno, errmsg, corruptBody and serveFirst apply (a failure
  // refuses the request before its handler unless serveFirst, as over HTTP); hang and drop
  // send no acknowledgement, dropAfterServe serves and sends none.
  SocketIoServer& SocketIo();
  // Emits "/push" [name, RC4(encoding of `message`)] to every connected Socket.IO client;
  // returns how many. `name` is the class name the client parses ("SHeartBeat").
  std::size_t PushToAll(std::string_view name, const google::protobuf::Message& message);

  // Serves `requestClass` ("CLogin") with `handler`, replacing an earlier handler. A class
  // without a route in the route table is never reached. An empty handler removes the
  // route's handler (its requests are then answered with errno 4).
  void SetRoute(std::string requestClass, RouteHandler handler);
  // The JSON text that CGetConfig answers for the configuration key `routeKey`
  // ("campaigns_group").
  void SetClientConfig(std::string routeKey, std::string json);

  // Applies `fault` to the coming requests of `requestClass`, replacing its earlier fault;
  // a request takes the fault in effect when it arrives. A fault with `times` 0 clears it.
  void SetFault(std::string requestClass, RouteFault fault);
  void ClearFault(std::string_view requestClass);
  void ClearFaults();
  // Lets every held request of `requestClass` (every held request when empty) be answered.
  void ReleaseHeld(std::string_view requestClass = {});
  // Requests being held by a hang fault right now.
  std::size_t HeldCount() const;

  // The profile routes keep one profile per login token (the "x-token" header; the routes
  // need one, so a request without it is answered with errno 16). With v the stored version:
  //   CGetProfile: none -> 49; v != old_version -> 50 with SGetProfile.profile = the stored
  //     profile; else 0.
  //   CCreateProfile: one exists -> 48; else stores the sent json and version (force false).
  //   CUpdateProfile: none -> 49; old_version != v -> 50 with SUpdateProfile.profile = the
  //     stored profile; else stores the sent json and version (force false) and answers
  //     SUpdateProfile.profile = {version}.
  // A request without its `profile` is answered with errno 2 and changes nothing. When the
  // profiles file cannot be written, the request is answered with errno 1 and the stored
  // profile stays as it was.
  //
  // The calls below read and change the same profiles, written to the profiles file like
  // the routes' changes; when the file cannot be written they log the error and the change
  // stays in memory.
  using StoredProfile = tools::StoredProfile;
  // Stores {json, version, force} as the profile of `token`, replacing any.
  void SetProfile(std::string token, std::string json, std::uint64_t version, bool force);
  // The profile of `token`, or nullopt.
  std::optional<StoredProfile> GetProfile(const std::string& token) const;
  void ClearProfile(const std::string& token);
  void ClearProfiles();
  // The account service (CLogin, CBindFacebook, CBindApple, CUnbindFacebook, CUnbindApple,
  // CBindFirebase):
  //   CLogin: a refresh token gives a new session of its player (the refresh token is used
  //     up), an unknown or revoked one 17; a Facebook or Apple token finds its bound player,
  //     an unbound one is bound to the device's player (a new player when that one has
  //     another account of the kind); e-mail and password must match an account of
  //     AddEmailAccount (else 2); otherwise the device: checksum = SHA-1 hex of device_id +
  //     secret (else 3), a new device gets a new player. A token that names no user is 2.
  //     Every login revokes the player's sessions on other devices (their next request is
  //     17) and replaces its earlier session on this device; the player's earlier refresh
  //     tokens are used up.
  //   CBindFacebook, CBindApple: bind to the caller's player; 19 or 20 when another player
  //     holds the id. The unbind routes unbind (nothing bound is success).
  // The calls below change the same accounts.
  // A new player with an e-mail account; its id.
  std::uint64_t AddEmailAccount(const std::string& email, const std::string& password);
  // A session of `playerId` issued directly (the player is created when unknown); its token.
  std::string IssueSession(std::uint64_t playerId);
  // A login of `playerId` on the device `deviceId`, as CLogin makes it: the player's
  // sessions and refresh tokens on other devices are revoked (their next request is
  // answered with 17). The player is created when unknown; the new session's token.
  std::string LogInElsewhere(std::uint64_t playerId, const std::string& deviceId);
  std::optional<AccountRecord> Account(std::uint64_t playerId) const;
  std::size_t PlayerCount() const;
  void SetAccountOptions(AccountOptions options);

  // CBindFirebase keeps the messaging token of the caller (by its "x-token"), replacing
  // any; an empty token is answered with errno 2 and changes nothing. The token kept for
  // `token`, or nullopt.
  std::optional<std::string> FirebaseToken(const std::string& token) const;
  // The analytics sink that CSendEvents stores into (unless its route is replaced).
  EventSink& Events();
  // What the targeting routes answer: CGetABTestConfig, CGetSegmentationConfig,
  // CGetPersonas, CUpdatePersonas and CGetTestGroups (each needs a login token). See
  // TargetingData for the rules.
  TargetingData& Targeting();
  // Reads a fixture file into Targeting() and the client configurations (TargetingData::
  // LoadFixtureFile); false with `error` set, changing nothing, when it cannot be read.
  [[nodiscard]] bool LoadFixtureFile(const std::filesystem::path& file, std::string& error);

  // Requests received for `requestClass` since the start, over HTTP and as socket
  // requests; HTTP requests that match no route are counted under "<x-method> <path>"
  // ("GET /nope").
  std::size_t RequestCount(std::string_view requestClass) const;
  // The headers of the last HTTP request of `requestClass`, in the order received; empty
  // before the first one.
  std::vector<Header> LastRequestHeaders(std::string_view requestClass) const;
  // HTTP connections open right now (a connection whose peer has gone is closed once the
  // server has read to its end and served what it holds).
  std::size_t ConnectionCount() const;
  // When the server last accepted a connection or read a request.
  std::chrono::steady_clock::time_point LastActivity() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tools
