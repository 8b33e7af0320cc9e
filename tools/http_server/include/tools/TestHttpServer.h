// A small HTTP server on 127.0.0.1 for tests: static files (added in memory or from a
// folder) with ranges and conditional GET, per-path fault injection (latency, status,
// truncation, hang, extra headers) and custom routes. Its own threads serve the
// connections; every public method may be called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct TestHttpHeader {
  std::string name;
  std::string value;

  bool operator==(const TestHttpHeader&) const = default;
};

// One request as the server received it. Header names are as sent; the parser keeps
// repeats of one name in order but sorts different names.
struct TestHttpRequest {
  std::string method;
  std::string path;
  std::vector<TestHttpHeader> headers;
  std::string body;

  // The first value of `name` (any letter case), or "".
  std::string Header(const std::string& name) const;
};

// A custom route's answer.
struct TestHttpResponse {
  int status = 200;
  std::string body = {};
  std::string contentType = "application/octet-stream";
  std::vector<TestHttpHeader> headers = {};  // sent in this order (repeats allowed)
};

// How one path misbehaves; the defaults change nothing. Applied in this order: hang,
// latency, then the answer shaped by the other fields.
struct TestHttpFault {
  // Never answer until the server stops (the request is then dropped without an answer).
  bool hang = false;
  // Wait this long before answering (cut short when the server stops).
  std::chrono::milliseconds latency{0};
  // Answer with this status instead (the body stays what the path would send).
  std::optional<int> status = std::nullopt;
  // Announce the whole body in Content-Length, send only this many bytes, then close.
  std::optional<std::size_t> truncateAfter = std::nullopt;
  // Added to the answer, in this order, after the path's own headers.
  std::vector<TestHttpHeader> extraHeaders = {};
};

class TestHttpServer {
 public:
  // Answers one (method, path) route; runs on a server thread.
  using Handler = std::function<TestHttpResponse(const TestHttpRequest& request)>;

  TestHttpServer();
  // Stops the server if it runs (hanging requests are released first).
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // Binds 127.0.0.1 on an ephemeral port and returns once the server accepts connections.
  // False when it could not bind or is already running.
  [[nodiscard]] bool Start();
  // Releases hanging requests, stops listening and joins the server's threads.
  void Stop();

  int Port() const;
  // "http://127.0.0.1:<port>".
  std::string BaseUrl() const;

  // Serves `bytes` at `path` ("/a/b.png") for GET and HEAD, with an ETag and a
  // Last-Modified of its own; adding again replaces the bytes (and the ETag).
  void AddFile(const std::string& path, std::string bytes,
               std::string contentType = "application/octet-stream");
  void RemoveFile(const std::string& path);
  // Serves the files below `folder` for paths that no added file or route answers. Paths
  // that leave the folder get 404.
  void ServeFolder(std::filesystem::path folder);
  // A custom route for `method` ("GET", "POST", ...; HEAD uses the GET route) at `path`.
  void SetHandler(const std::string& method, const std::string& path, Handler handler);
  // Faults for requests of `path` from now on; an empty fault clears them.
  void SetFault(const std::string& path, TestHttpFault fault);

  // Requests of `path` received so far (counted when they arrive, whatever the answer).
  int RequestCount(const std::string& path) const;
  // Every request received so far, in arrival order.
  std::vector<TestHttpRequest> Requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tools
