// The loopback test HTTP server over cpp-httplib: one catch-all route per method that
// records the request, applies the path's faults and answers from the custom routes, the
// added files or the served folder.
#include "tools/TestHttpServer.h"

#include "engine/Text.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

namespace tools {
namespace {

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"), written without the C locale's help.
std::string HttpDate(std::time_t when) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&when, &tm);
  char text[40];
  // tm_wday counts from Sunday and tm_mon from January, both starting at 0, so they index the
  // tables directly, while tm_year counts from 1900. Time 0 has weekday 4, month 0 and year 70,
  // which gives "Thu, 01 Jan 1970 00:00:00 GMT".
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// Joins a hash of the bytes and the version, so adding the same bytes again still gives a new tag.
// The quotes are part of the tag, and std::hex stays in force for both numbers: version 10 is
// written as "a".
std::string EntityTag(const std::string& bytes, std::uint64_t version) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  std::ostringstream out;
  out << '"' << std::hex << hash << '-' << version << '"';
  return out.str();
}

// One answerable file. An empty etag marks a file read from the folder, for which FileAnswer skips
// the conditional request checks.
struct File {
  std::string bytes;
  std::string contentType;
  std::string etag;
  std::string lastModified;
};

// Whether the request's ranges, as httplib read them (each bound -1 where the header leaves
// it out), are a single "bytes=first-last" / "bytes=first-" / "bytes=-suffix" range that
// lies wholly outside `size` bytes. Anything else (several ranges) is left to httplib.
bool IsUnsatisfiableRange(const httplib::Ranges& ranges, std::size_t size) {
  if (ranges.size() != 1) return false;
  const auto [first, last] = ranges.front();
  // A missing first bound means a suffix range. It cannot be met when it asks for zero bytes or
  // when there are no bytes to take from the end.
  if (first < 0) return last == 0 || size == 0;
  // Positions start at 0, so with 10 bytes "bytes=9-" still has one byte to send and "bytes=10-"
  // has none.
  return static_cast<std::size_t>(first) >= size;
}

// Takes the header as a comma-separated list and accepts "*" or a tag equal to `etag`, with or
// without the weak prefix W/. The list `"x", W/"1f-2"` thus matches the tag `"1f-2"`. Splitting at
// commas works for the tags made here because they hold only hex digits and a dash.
bool MatchesEntityTag(const std::string& ifNoneMatch, const std::string& etag) {
  std::stringstream list(ifNoneMatch);
  std::string item;
  while (std::getline(list, item, ',')) {
    const std::string tag = std::string(engine::Trim(item));
    if (tag == "*" || tag == etag || tag == "W/" + etag) return true;
  }
  return false;
}

}  // namespace

// The first header of that name wins, whatever its letter case. A missing header and an empty one
// both give "".
std::string TestHttpRequest::Header(const std::string& name) const {
  for (const auto& header : headers) {
    if (engine::EqualsIgnoringAsciiCase(header.name, name)) return header.value;
  }
  return "";
}

// State shared between the threads that call the public methods and the httplib worker threads
// that run Serve. The mutex is not recursive, so no code may call back into a public locking
// method while holding it.
struct TestHttpServer::Impl {
  httplib::Server server;
  std::thread listener;
  // Set once the accept loop has ended, so that Stop does not wait forever for a loop that will
  // not run.
  std::atomic<bool> listenReturned{false};
  int port = 0;
  bool running = false;  // Guarded by mutex

  mutable std::mutex mutex;
  std::condition_variable wake;                                     // signalled when stopping
  bool stopping = false;                                            // Guarded by mutex
  std::map<std::string, File> files;                                // Guarded by mutex
  std::optional<std::filesystem::path> folder;                      // Guarded by mutex
  // Keyed by method and path, in that order.
  std::map<std::pair<std::string, std::string>, Handler> handlers;  // Guarded by mutex
  std::map<std::string, TestHttpFault> faults;                      // Guarded by mutex
  std::map<std::string, int> counts;                                // Guarded by mutex
  std::vector<TestHttpRequest> requests;                            // Guarded by mutex
  // Raised by each AddFile and never lowered, which keeps entity tags distinct across
  // replacements.
  std::uint64_t fileVersion = 0;                                    // Guarded by mutex

  void Serve(const std::string& method, const httplib::Request& req, httplib::Response& res);
  TestHttpResponse Answer(const std::string& method, const httplib::Request& req);
  std::optional<TestHttpResponse> FileAnswer(const httplib::Request& req);
};

// An added file hides a folder file of the same path. No value means that nothing matches, and
// Answer then makes the 404. The lock covers the lookup and the disk read; the rest works on a
// local copy, so a later AddFile or RemoveFile cannot disturb it.
std::optional<TestHttpResponse> TestHttpServer::Impl::FileAnswer(const httplib::Request& req) {
  File file;
  {
    std::lock_guard lock(mutex);
    const auto found = files.find(req.path);
    if (found != files.end()) {
      file = found->second;
    } else if (folder) {
      // The leading slash is dropped because joining an absolute path to the folder would replace
      // the folder. Normalizing folds inner steps first, so "/a/../../x" becomes "../x" and is
      // refused by the test on its first part.
      const std::filesystem::path relative =
          std::filesystem::path(req.path).relative_path().lexically_normal();
      if (relative.empty() || *relative.begin() == "..") return std::nullopt;
      std::ifstream in(*folder / relative, std::ios::binary);
      if (!in) return std::nullopt;
      file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      file.contentType = "application/octet-stream";
    } else {
      return std::nullopt;
    }
  }
  TestHttpResponse answer;
  answer.contentType = file.contentType;
  if (!file.etag.empty()) {
    answer.headers.push_back({"ETag", file.etag});
    answer.headers.push_back({"Last-Modified", file.lastModified});
    // If-None-Match takes precedence, and If-Modified-Since counts only when it is absent. The
    // date is compared as text, so only the exact Last-Modified value sent earlier gives a 304.
    const bool notModified = req.has_header("If-None-Match")
                                 ? MatchesEntityTag(req.get_header_value("If-None-Match"), file.etag)
                                 : req.get_header_value("If-Modified-Since") == file.lastModified;
    if (notModified) {
      answer.status = 304;
      // With both body and content type empty, Serve sets no content at all for this answer.
      answer.contentType.clear();
      return answer;
    }
  }
  if (req.has_header("Range")) {
    if (IsUnsatisfiableRange(req.ranges, file.bytes.size())) {
      answer.status = 416;
      answer.contentType.clear();
      answer.headers.push_back({"Content-Range", "bytes */" + std::to_string(file.bytes.size())});
      return answer;
    }
    // httplib cuts the range out of the whole body and adds Content-Range itself.
    answer.status = 206;
  }
  answer.body = std::move(file.bytes);
  return answer;
}

// Picks the source of the answer: a custom handler first, then files for GET and HEAD, then a 404.
// A handler therefore hides a file at the same path.
TestHttpResponse TestHttpServer::Impl::Answer(const std::string& method, const httplib::Request& req) {
  Handler handler;
  {
    std::lock_guard lock(mutex);
    // HEAD uses the GET handler, but the request passed to it still names HEAD as its method.
    const auto found = handlers.find({method == "HEAD" ? "GET" : method, req.path});
    if (found != handlers.end()) handler = found->second;
  }
  if (handler) {
    TestHttpRequest request{method, req.path, {}, req.body};
    for (const auto& [name, value] : req.headers) request.headers.push_back({name, value});
    // Called on a copy and without the lock, so a handler may use the server's own methods without
    // deadlock, and a slow one does not hold up other requests.
    return handler(request);
  }
  if (method == "GET" || method == "HEAD") {
    if (auto answer = FileAnswer(req)) return std::move(*answer);
  }
  TestHttpResponse notFound;
  notFound.status = 404;
  notFound.body = "not found";
  notFound.contentType = "text/plain";
  return notFound;
}

// Runs on an httplib worker thread for each request. The request is recorded before any fault
// applies, so a test can see through RequestCount that a hanging request has arrived.
void TestHttpServer::Impl::Serve(const std::string& method, const httplib::Request& req,
                                 httplib::Response& res) {
  TestHttpFault fault;
  {
    std::lock_guard lock(mutex);
    TestHttpRequest record{method, req.path, {}, req.body};
    for (const auto& [name, value] : req.headers) record.headers.push_back({name, value});
    requests.push_back(std::move(record));
    ++counts[req.path];
    const auto found = faults.find(req.path);
    // The fault is copied, so a SetFault during the wait below affects later requests only.
    if (found != faults.end()) fault = found->second;
  }
  {
    std::unique_lock lock(mutex);
    // A hanging request waits here until Stop sets `stopping`. The predicate also covers a stop
    // that came before the wait began, when the notification would otherwise be missed.
    if (fault.hang) wake.wait(lock, [&] { return stopping; });
    // Latency ends early on a stop, so a long delay does not hold up the shutdown.
    if (fault.latency.count() > 0) wake.wait_for(lock, fault.latency, [&] { return stopping; });
    if (stopping) {
      // Drop the request: a provider that fails at once makes httplib close the connection.
      res.set_content_provider(1, "application/octet-stream",
                               [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return;
    }
  }

  TestHttpResponse answer = Answer(method, req);
  // Only the status is replaced. The body and headers of the normal answer stay, so a file can be
  // sent with status 500.
  if (fault.status) answer.status = *fault.status;
  for (auto& header : fault.extraHeaders) answer.headers.push_back(std::move(header));

  res.status = answer.status;
  // The httplib header map allows repeated names, so several values of one header are all sent.
  for (const auto& header : answer.headers) res.headers.emplace(header.name, header.value);
  // A limit at or above the body size changes nothing. With 10000 bytes and a limit of 100, the
  // answer announces 10000, sends 100 and then closes.
  if (fault.truncateAfter && *fault.truncateAfter < answer.body.size()) {
    const std::size_t sent = *fault.truncateAfter;
    // httplib calls the provider after this function has returned, so the body needs shared
    // ownership to outlive the local answer.
    auto body = std::make_shared<std::string>(std::move(answer.body));
    res.set_content_provider(body->size(), answer.contentType,
                             [body, sent](std::size_t, std::size_t, httplib::DataSink& sink) {
                               if (sent > 0) sink.write(body->data(), sent);
                               return false;  // close the connection short of Content-Length
                             });
    return;
  }
  // An empty body with a content type is still set, so that the header goes out.
  if (!answer.body.empty() || !answer.contentType.empty()) res.set_content(answer.body, answer.contentType);
}

// The routes capture a reference to the Impl on the heap, whose address stays the same for the
// server's lifetime. The pattern ".*" sends every path of these methods to Serve.
TestHttpServer::TestHttpServer() : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  // Enough threads that hanging requests do not starve the others.
  impl.server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  const auto route = [&impl](std::string method) {
    return [&impl, method](const httplib::Request& req, httplib::Response& res) {
      impl.Serve(method, req, res);
    };
  };
  // httplib answers HEAD through the GET routes; tell them apart by the request's method.
  impl.server.Get(".*", [&impl](const httplib::Request& req, httplib::Response& res) {
    impl.Serve(req.method, req, res);
  });
  impl.server.Post(".*", route("POST"));
  impl.server.Put(".*", route("PUT"));
  impl.server.Delete(".*", route("DELETE"));
  impl.server.Patch(".*", route("PATCH"));
}

// Joins the listener thread, since destroying a std::thread that is still joinable ends the
// process.
TestHttpServer::~TestHttpServer() { Stop(); }

// Returns false when the server already runs or no port can be bound. Once it returns true,
// clients may connect at once.
bool TestHttpServer::Start() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->running) return false;
    // An earlier Stop leaves this set, and Serve would then drop every request of the new run.
    impl_->stopping = false;
  }
  const int port = impl_->server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return false;
  impl_->port = port;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->running = true;
  }
  // The socket listens already; connections wait in its backlog until the loop accepts.
  impl_->listenReturned = false;
  impl_->listener = std::thread([this] {
    impl_->server.listen_after_bind();
    // Also reached when listening fails at once, which frees a Stop that is waiting for the loop
    // to start.
    impl_->listenReturned = true;
  });
  return true;
}

// Does nothing on a server that is not running, so a repeated call, or the destructor after an
// explicit Stop, is harmless. Waiting handlers are released before the join, because the listener
// cannot finish while a worker still hangs in Serve.
void TestHttpServer::Stop() {
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->running) return;
    impl_->running = false;
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  // stop() only acts on a running accept loop; wait until the loop has started (or ended).
  while (!impl_->server.is_running() && !impl_->listenReturned) std::this_thread::yield();
  impl_->server.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
}

// Zero before the first successful Start; the last port is kept after Stop.
int TestHttpServer::Port() const { return impl_->port; }

std::string TestHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

// Adds or replaces the file at `path`, which is compared with the request path as it stands and so
// needs its leading slash.
void TestHttpServer::AddFile(const std::string& path, std::string bytes, std::string contentType) {
  std::lock_guard lock(impl_->mutex);
  File file;
  // The tag must be made before the bytes are moved out below.
  file.etag = EntityTag(bytes, ++impl_->fileVersion);
  file.lastModified = HttpDate(std::time(nullptr));
  file.bytes = std::move(bytes);
  file.contentType = std::move(contentType);
  impl_->files[path] = std::move(file);
}

// An unknown path is ignored. Once an added file is gone, a folder file of the same path becomes
// visible.
void TestHttpServer::RemoveFile(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->files.erase(path);
}

// Files are read from disk on each request, so later changes in the folder show up without another
// call.
void TestHttpServer::ServeFolder(std::filesystem::path folder) {
  std::lock_guard lock(impl_->mutex);
  impl_->folder = std::move(folder);
}

// Register under "GET" to answer HEAD as well, because Answer looks both up there. An empty
// handler counts as none and lets the files answer again.
void TestHttpServer::SetHandler(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handlers[{method, path}] = std::move(handler);
}

// Applies to every method on the path and replaces the earlier fault as a whole. A
// default-constructed fault is what Serve uses for paths without one, so setting that clears it.
void TestHttpServer::SetFault(const std::string& path, TestHttpFault fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults[path] = std::move(fault);
}

// Counts all methods together, including requests that hang or are dropped.
int TestHttpServer::RequestCount(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  const auto found = impl_->counts.find(path);
  return found == impl_->counts.end() ? 0 : found->second;
}

// Returns a copy in the order in which requests were recorded, so the caller can read it while the
// server goes on recording.
std::vector<TestHttpRequest> TestHttpServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

}  // namespace tools
