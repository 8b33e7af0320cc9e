// The resource server's state shared by its sources: configuration and counters under one
// lock, the listener and the connection threads, and the answer to one request.
#pragma once

#include "tools/ResourceServer.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tools {

// One parsed request head.
struct ResourceRequestHead {
  std::string method;
  std::string target;  // as sent
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;

  // The first value of `name` (any letter case), or "".
  std::string Header(std::string_view name) const;
  bool KeepAlive() const;
};

// A single byte range of a file of `size` bytes, as the server answers it.
struct ByteRange {
  enum class Kind { Whole, Part, Unsatisfiable } kind = Kind::Whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};
// "bytes=a-b", "bytes=a-" and "bytes=-n", read by httplib: a range that starts inside the
// file is a Part with its end clamped to the file; one that starts at or after its end (or
// any range of an empty file) is Unsatisfiable; anything else (no header, another unit,
// several ranges, a malformed one) is the Whole file.
ByteRange ParseByteRange(std::string_view header, std::uint64_t size);

struct ResourceServer::Impl {
  explicit Impl(std::filesystem::path root) : root(std::move(root)) {}

  struct FaultRule {
    ResourceFault fault;
    int failedSoFar = 0;
  };

  mutable std::mutex mutex;
  std::condition_variable wake;  // signalled when stopping
  std::filesystem::path root;    // Guarded by mutex
  std::map<std::string, FaultRule> exactFaults;   // Guarded by mutex
  std::map<std::string, FaultRule> prefixFaults;  // Guarded by mutex
  ResourceServerCounters counters;                // Guarded by mutex
  std::deque<ResourceRequestRecord> requests;     // Guarded by mutex
  std::map<std::string, int> requestCounts;       // Guarded by mutex
  std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();  // Guarded by mutex
  bool stopping = false;  // Guarded by mutex
  bool running = false;   // Guarded by mutex

  int listenFd = -1;
  int wakeFd = -1;  // an eventfd that ends the accept loop
  int port = 0;
  std::thread listener;
  struct Connection {
    std::thread thread;
    int fd = -1;
    std::atomic<bool> done{false};
  };
  std::list<Connection> connections;  // Guarded by mutex

  void AcceptLoop();
  void Serve(Connection& connection);
  // Answers one request; false when the connection must close afterwards.
  bool Answer(int fd, const ResourceRequestHead& head);

  // Under no lock: the fault for `path` (a copy), counting a fail-first answer.
  ResourceFault FaultFor(const std::string& path, bool& failNow);
  // Waits up to `duration` or until the server stops; true when it stops.
  bool WaitOrStop(std::chrono::milliseconds duration);
  bool Stopping() const;
  // A request head arrived (counted before any fault delays it).
  void CountArrival(const std::string& path);
  // Its answer was decided (the request log and the range count).
  void Record(ResourceRequestRecord record);
  void AddBodyBytes(std::uint64_t bytes);
  void TransferStarted();
  void TransferEnded();
};

}  // namespace tools
