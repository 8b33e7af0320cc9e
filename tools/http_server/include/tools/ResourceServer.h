// The local resource server: the files below a root folder over HTTP/1.1 on 127.0.0.1,
// as the bundle downloads expect them: GET and HEAD with keep-alive, files streamed from
// disk, exact Content-Length, single byte ranges done here (the end clamped to the file,
// 416 with "bytes */size" beyond it), ETags and If-None-Match, a root that can be switched
// while it runs, faults per path or path prefix, and counters. Its own threads serve the
// connections (one each); every public method may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// How the requests of one path (or prefix) misbehave; the defaults change nothing. Applied
// in this order: latency, fail-first, status, then the answer shaped by the rest.
struct ResourceFault {
  // Wait this long before answering (cut short when the server stops).
  std::chrono::milliseconds latency{0};
  // The first `failFirst` requests that match answer `failStatus` with a short body.
  int failFirst = 0;
  int failStatus = 503;
  // Every request that matches answers this status with a short body.
  std::optional<int> status = std::nullopt;
  // A ranged GET gets 200 and the whole file.
  bool ignoreRange = false;
  // The byte at this offset of the file is sent inverted.
  std::optional<std::uint64_t> corruptByteAt = std::nullopt;
  // HEAD answers leave Content-Length out, or carry this text as its value.
  bool headWithoutLength = false;
  std::optional<std::string> headLength = std::nullopt;
  // After this many bytes of a body, nothing more is sent until the client goes away or
  // the server stops; the connection stays open.
  std::optional<std::uint64_t> stallAfter = std::nullopt;
  // After this many bytes of a body the connection is closed, short of its length.
  std::optional<std::uint64_t> truncateAfter = std::nullopt;
  // Bodies are sent at about this many bytes a second (0: as fast as the socket takes).
  std::uint64_t throttleBytesPerSecond = 0;
  // A GET answer announces no Content-Length, runs on this many bytes past the body it
  // stands for (zero bytes), and closes the connection: a body longer than asked for.
  std::optional<std::uint64_t> overrun = std::nullopt;
};

struct ResourceServerCounters {
  std::uint64_t requests = 0;     // request heads received
  std::uint64_t bodyBytes = 0;    // body bytes sent
  std::uint64_t ranges = 0;       // 206 answers
  int transfersInFlight = 0;      // bodies being sent now
  int mostTransfersInFlight = 0;  // the most at once since the last reset
};

// One request as received, with what was answered.
struct ResourceRequestRecord {
  std::string method;
  std::string path;   // as sent, still percent-encoded
  std::string range;  // the Range header, or ""
  int status = 0;
};

class ResourceServer {
 public:
  // Serves the files below `root` (it need not exist yet).
  explicit ResourceServer(std::filesystem::path root = {});
  // Stops the server if it runs.
  ~ResourceServer();
  ResourceServer(const ResourceServer&) = delete;
  ResourceServer& operator=(const ResourceServer&) = delete;

  // Listens on 127.0.0.1:`port` (0: an ephemeral port) and returns once connections are
  // accepted. False with `error` set when it cannot bind or already runs.
  [[nodiscard]] bool Start(std::uint16_t port = 0, std::string* error = nullptr);
  // Closes every connection (a stalled or throttled body ends at once) and joins the
  // server's threads.
  void Stop();

  int Port() const;
  // "http://127.0.0.1:<port>/".
  std::string Url() const;

  // Requests from now on are served from `root`; bodies being sent finish from the file
  // they opened.
  void SetRoot(std::filesystem::path root);
  std::filesystem::path Root() const;

  // Faults for the URL path `path` ("/android/v1_0_1/home.ab"), or for every path that
  // starts with `prefix`; an exact path wins over prefixes, a longer prefix over a shorter.
  // Setting a path again replaces its fault (and restarts its fail-first count).
  void SetFault(const std::string& path, ResourceFault fault);
  void SetPrefixFault(const std::string& prefix, ResourceFault fault);
  void ClearFaults();

  ResourceServerCounters Counters() const;
  void ResetCounters();
  // The last 100000 requests, oldest first.
  std::vector<ResourceRequestRecord> Requests() const;
  // Requests of `path` so far, counted when they arrive.
  int RequestCount(const std::string& path) const;
  // When the last connection was accepted or request arrived (the start, before any).
  std::chrono::steady_clock::time_point LastActivity() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tools
