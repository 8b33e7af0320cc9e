// The resource server's life: the listening socket, the accept loop, one thread per
// connection reading request heads, and the configuration and counters.
#include "ResourceServerImpl.h"

#include "engine/Text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tools {
namespace {

// Request heads longer than this are refused (and the connection closed).
constexpr std::size_t kMaxHead = 16 * 1024;
// The request log keeps the newest entries up to this number. The counters and per-path counts go
// on regardless.
constexpr std::size_t kMaxRecords = 100000;

// A trailing carriage return goes as well. The result points into the caller's text.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Parses the head in `text` (up to and without the blank line); false when malformed.
bool ParseHead(std::string_view text, ResourceRequestHead& head) {
  // Without headers there is no line break: `lineEnd` is npos, the request line is the whole text
  // and the loop below is skipped.
  std::size_t lineEnd = text.find("\r\n");
  const std::string_view requestLine = text.substr(0, lineEnd);
  const std::size_t first = requestLine.find(' ');
  const std::size_t second = requestLine.find(' ', first + 1);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6. If there is none, `first + 1` wraps to 0 and
  // the second search fails too, so one check covers both.
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  head.method = std::string(requestLine.substr(0, first));
  head.target = std::string(requestLine.substr(first + 1, second - first - 1));
  head.version = std::string(requestLine.substr(second + 1));
  // A target with a raw space fails here: "GET /a b HTTP/1.1" leaves "b HTTP/1.1" as the version.
  if (head.target.empty() || head.target[0] != '/' || head.version.rfind("HTTP/1.", 0) != 0) return false;
  while (lineEnd != std::string_view::npos) {
    const std::size_t start = lineEnd + 2;
    lineEnd = text.find("\r\n", start);
    const std::string_view line = text.substr(start, lineEnd == std::string_view::npos ? text.npos : lineEnd - start);
    if (line.empty()) continue;
    const std::size_t colon = line.find(':');
    // One line without a name or a colon rejects the whole head.
    if (colon == std::string_view::npos || colon == 0) return false;
    head.headers.emplace_back(std::string(TrimBlanks(line.substr(0, colon))),
                              std::string(TrimBlanks(line.substr(colon + 1))));
  }
  return true;
}

// SIGPIPE raised by a write to a closed connection is kept away from the process: the
// server's threads block it, so the write just fails with EPIPE.
void BlockSigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  // The mask belongs to the calling thread, which is why the thread functions call this
  // themselves.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

std::string ResourceRequestHead::Header(std::string_view name) const {
  // Later repeats of a name are ignored, and a missing header looks the same as an empty one.
  for (const auto& [key, value] : headers) {
    if (engine::EqualsIgnoringAsciiCase(key, name)) return value;
  }
  return {};
}

bool ResourceRequestHead::KeepAlive() const {
  const std::string connection = Header("Connection");
  if (engine::EqualsIgnoringAsciiCase(connection, "close")) return false;
  // HTTP/1.0 must ask for keep-alive, while later 1.x versions have it unless they send "close".
  return version != "HTTP/1.0" || engine::EqualsIgnoringAsciiCase(connection, "keep-alive");
}

ResourceServer::ResourceServer(std::filesystem::path root) : impl_(std::make_unique<Impl>(std::move(root))) {}

// The threads use `Impl` by reference, so they must be joined before it is destroyed.
ResourceServer::~ResourceServer() { Stop(); }

bool ResourceServer::Start(std::uint16_t port, std::string* error) {
  Impl& impl = *impl_;
  const auto fail = [&](std::string why) {
    if (error != nullptr) *error = std::move(why);
    if (impl.listenFd >= 0) ::close(std::exchange(impl.listenFd, -1));
    if (impl.wakeFd >= 0) ::close(std::exchange(impl.wakeFd, -1));
    return false;
  };
  {
    std::lock_guard lock(impl.mutex);
    if (impl.running) return fail("the resource server already runs");
  }
  impl.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (impl.listenFd < 0) return fail(std::string("socket: ") + std::strerror(errno));
  const int yes = 1;
  ::setsockopt(impl.listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(impl.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return fail("cannot bind 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno));
  }
  if (::listen(impl.listenFd, 128) != 0) return fail(std::string("listen: ") + std::strerror(errno));
  // With port 0 the system picks one, so the real number is read back from the socket.
  socklen_t length = sizeof address;
  ::getsockname(impl.listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  impl.port = ntohs(address.sin_port);
  impl.wakeFd = ::eventfd(0, EFD_CLOEXEC);
  if (impl.wakeFd < 0) return fail(std::string("eventfd: ") + std::strerror(errno));
  {
    // The flags are set before the listener starts, because the loops end as soon as they see
    // `stopping`. Clearing it also allows a start after a stop, and the idle time counts from
    // here. Clients that connect earlier wait in the listen queue.
    std::lock_guard lock(impl.mutex);
    impl.running = true;
    impl.stopping = false;
    impl.lastActivity = std::chrono::steady_clock::now();
  }
  impl.listener = std::thread([&impl] { impl.AcceptLoop(); });
  return true;
}

void ResourceServer::Stop() {
  Impl& impl = *impl_;
  {
    std::lock_guard lock(impl.mutex);
    // Makes a repeated stop, or one before any start, do nothing.
    if (!impl.running) return;
    impl.running = false;
    impl.stopping = true;
    // Wakes the connections blocked in a read; the stalled and throttled ones see
    // `stopping` through the condition variable.
    for (Impl::Connection& connection : impl.connections) ::shutdown(connection.fd, SHUT_RDWR);
  }
  impl.wake.notify_all();
  // The event is never read back, so it stays readable and ends the accept loop even if written
  // before `poll` is entered.
  const std::uint64_t one = 1;
  (void)!::write(impl.wakeFd, &one, sizeof one);
  // The listener goes first: once it has ended, no connection can be added to the list taken
  // below.
  if (impl.listener.joinable()) impl.listener.join();
  std::list<Impl::Connection> connections;
  {
    std::lock_guard lock(impl.mutex);
    // Swapping a list moves no elements, so the references held by the connection threads stay
    // valid. The joins then run without the lock, which each thread needs to finish.
    connections.swap(impl.connections);
  }
  for (Impl::Connection& connection : connections) {
    if (connection.thread.joinable()) connection.thread.join();
  }
  ::close(std::exchange(impl.listenFd, -1));
  ::close(std::exchange(impl.wakeFd, -1));
}

void ResourceServer::Impl::AcceptLoop() {
  // Blocking here rather than in `Start` leaves the caller's signal mask alone.
  BlockSigpipe();
  for (;;) {
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    // The stop event is looked at before the socket, so clients still waiting are not accepted
    // during a stop. After an interrupted `poll` both `revents` are still 0 and the loop goes
    // round again.
    if ((fds[1].revents & POLLIN) != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::lock_guard lock(mutex);
    // `Stop` may have gone through the connections between the accept and this lock. A connection
    // added now would miss its shutdown and block the join.
    if (stopping) {
      ::close(fd);
      return;
    }
    lastActivity = std::chrono::steady_clock::now();
    // Joins the threads of connections that have ended since the last accept.
    for (auto it = connections.begin(); it != connections.end();) {
      if (it->done) {
        // Joining under the lock cannot deadlock: `done` is set with the lock held, so a thread
        // seen as done has already released it.
        it->thread.join();
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
    // The thread keeps a reference to this entry, which a list leaves in place while others come
    // and go.
    Connection& connection = connections.emplace_back();
    connection.fd = fd;
    // The lock is still held, and `Serve` needs it to set `done`, so `thread` is assigned before
    // anyone can see the entry as done.
    connection.thread = std::thread([this, &connection] { Serve(connection); });
  }
}

void ResourceServer::Impl::Serve(Connection& connection) {
  BlockSigpipe();
  const int fd = connection.fd;
  std::string buffer;
  char chunk[4096];
  bool open = true;
  while (open && !Stopping()) {
    // Bytes beyond the first head stay in the buffer, so requests sent back to back are answered
    // in order without another read.
    const std::size_t end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) {
      // Checked only while the end is missing. One more read of up to 4096 bytes can follow a
      // buffer of 16384, so the buffer stays within 20480 bytes. The connection closes without an
      // answer.
      if (buffer.size() > kMaxHead) break;
      const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    ResourceRequestHead head;
    const bool parsed = ParseHead(std::string_view(buffer).substr(0, end), head);
    // `ParseHead` copied its strings, so the buffer can drop the head and the four bytes of the
    // blank line.
    buffer.erase(0, end + 4);
    if (!parsed) {
      static constexpr std::string_view kBad =
          "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)!::send(fd, kBad.data(), kBad.size(), MSG_NOSIGNAL);
      break;
    }
    {
      std::lock_guard lock(mutex);
      // Set when a request arrives, not while its body is sent.
      lastActivity = std::chrono::steady_clock::now();
    }
    open = Answer(fd, head) && head.KeepAlive();
  }
  // Closed under the lock, so that Stop never shuts down a number reused meanwhile.
  std::lock_guard lock(mutex);
  ::close(fd);
  // A stop that still finds this entry then calls `shutdown` on -1, which fails without effect.
  connection.fd = -1;
  connection.done = true;
}

bool ResourceServer::Impl::Stopping() const {
  std::lock_guard lock(mutex);
  return stopping;
}

bool ResourceServer::Impl::WaitOrStop(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex);
  // The result is the flag itself: true at once if the server is already stopping, false after the
  // full time.
  return wake.wait_for(lock, duration, [this] { return stopping; });
}

ResourceFault ResourceServer::Impl::FaultFor(const std::string& path, bool& failNow) {
  std::lock_guard lock(mutex);
  failNow = false;
  FaultRule* rule = nullptr;
  // An exact rule hides the prefix rules completely, so an empty fault on one path exempts it from
  // a prefix fault.
  if (const auto found = exactFaults.find(path); found != exactFaults.end()) {
    rule = &found->second;
  } else {
    std::size_t longest = 0;
    for (auto& [prefix, candidate] : prefixFaults) {
      // The longest prefix wins: "/img/a.png" takes "/img/" over "/". Prefixes are plain text, so
      // "/im" matches as well, and `>=` lets the empty prefix match everything.
      if (path.rfind(prefix, 0) == 0 && prefix.size() >= longest) {
        longest = prefix.size();
        rule = &candidate;
      }
    }
  }
  if (rule == nullptr) return {};
  // With `failFirst` 2, the first two requests fail and the third is normal. The count belongs to
  // the rule, so all paths under one prefix share it.
  if (rule->failedSoFar < rule->fault.failFirst) {
    ++rule->failedSoFar;
    failNow = true;
  }
  return rule->fault;
}

void ResourceServer::Impl::CountArrival(const std::string& path) {
  std::lock_guard lock(mutex);
  ++counters.requests;
  ++requestCounts[path];
}

void ResourceServer::Impl::Record(ResourceRequestRecord record) {
  std::lock_guard lock(mutex);
  if (record.status == 206) ++counters.ranges;
  requests.push_back(std::move(record));
  // The oldest entry goes first, so memory for the log stays bounded in a long run.
  if (requests.size() > kMaxRecords) requests.pop_front();
}

void ResourceServer::Impl::AddBodyBytes(std::uint64_t bytes) {
  std::lock_guard lock(mutex);
  counters.bodyBytes += bytes;
}

void ResourceServer::Impl::TransferStarted() {
  std::lock_guard lock(mutex);
  ++counters.transfersInFlight;
  // Raised under the same lock as the count, so no peak is missed between the two.
  counters.mostTransfersInFlight = std::max(counters.mostTransfersInFlight, counters.transfersInFlight);
}

void ResourceServer::Impl::TransferEnded() {
  std::lock_guard lock(mutex);
  --counters.transfersInFlight;
}

// It is 0 until a start has bound a port, and keeps its last value after a stop.
int ResourceServer::Port() const { return impl_->port; }

std::string ResourceServer::Url() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

void ResourceServer::SetRoot(std::filesystem::path root) {
  std::lock_guard lock(impl_->mutex);
  // Applies to requests mapped from now on; a transfer under way keeps its open file.
  impl_->root = std::move(root);
}

std::filesystem::path ResourceServer::Root() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->root;
}

void ResourceServer::SetFault(const std::string& path, ResourceFault fault) {
  std::lock_guard lock(impl_->mutex);
  // Setting a rule again also restarts its fail-first count.
  impl_->exactFaults[path] = {std::move(fault), 0};
}

void ResourceServer::SetPrefixFault(const std::string& prefix, ResourceFault fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->prefixFaults[prefix] = {std::move(fault), 0};
}

void ResourceServer::ClearFaults() {
  // Requests being answered work on their own copy of the fault and finish with it.
  std::lock_guard lock(impl_->mutex);
  impl_->exactFaults.clear();
  impl_->prefixFaults.clear();
}

ResourceServerCounters ResourceServer::Counters() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->counters;
}

void ResourceServer::ResetCounters() {
  std::lock_guard lock(impl_->mutex);
  // Running transfers will still be subtracted when they end: with two in flight, a reset to 0
  // would end at -2. The request log and the per-path counts are not reset.
  const int inFlight = impl_->counters.transfersInFlight;
  impl_->counters = {};
  impl_->counters.transfersInFlight = inFlight;
  impl_->counters.mostTransfersInFlight = inFlight;
}

std::vector<ResourceRequestRecord> ResourceServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  // A copy, oldest first, in the order the answers were decided rather than the order of arrival.
  return {impl_->requests.begin(), impl_->requests.end()};
}

int ResourceServer::RequestCount(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  // `find` keeps a query for an unknown path from adding an entry.
  const auto found = impl_->requestCounts.find(path);
  return found == impl_->requestCounts.end() ? 0 : found->second;
}

std::chrono::steady_clock::time_point ResourceServer::LastActivity() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->lastActivity;
}

}  // namespace tools
