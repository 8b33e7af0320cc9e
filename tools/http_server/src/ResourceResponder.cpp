// The resource server's answer to one request: the path mapped into the root, the file's
// ETag, the byte range, the faults, and the body streamed from the file.
#include "ResourceServerImpl.h"

#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace tools {
namespace {

// Turns one parsed request head into bytes on the socket. `Answer` counts the request, applies the
// fault for its path, maps the decoded path to a file, and settles on an error, 304, 416, 206 or
// 200 before a body byte moves. The outcome is logged ahead of the response, so a client that has
// read the head already finds it in the log. Each connection thread runs this on its own, sharing
// only the root, fault rules and counters behind the mutex. The boolean result tells the
// connection loop whether another request may follow.
constexpr std::size_t kChunk = 256 * 1024;

// `send` may take only part of the bytes, so the loop drops what went out and retries the rest.
// False means the connection is unusable.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // An injected status may be one that this table lacks, and the status line still needs some
    // text.
    default: return "Status";
  }
}

std::string StatusLine(int status) {
  return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
}

std::string ConnectionLine(bool keepAlive) {
  return keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
}

// A short answer without a file behind it (errors and faults).
bool SendStatus(int fd, int status, bool keepAlive, bool head) {
  const std::string body = std::string(Reason(status)) + "\n";
  std::string text = StatusLine(status) + "Content-Type: text/plain\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n" + ConnectionLine(keepAlive) + "\r\n";
  // A HEAD answer announces the length of the body it leaves out: for 404 that is 10, for "Not
  // Found" and the newline.
  if (!head) text += body;
  return SendAll(fd, text) && keepAlive;
}

bool MatchesEntityTag(std::string_view ifNoneMatch, std::string_view etag) {
  while (!ifNoneMatch.empty()) {
    // Splitting at commas is enough because the server's own tags hold only hex digits, a dash and
    // quotes. The last entry has no comma, so `substr` takes the whole rest.
    const std::size_t comma = ifNoneMatch.find(',');
    std::string_view tag = ifNoneMatch.substr(0, comma);
    while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
    while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
    // The comparison is weak: `W/"3e8-5"` matches `"3e8-5"`.
    if (tag == "*" || tag == etag || (tag.size() == etag.size() + 2 && tag.substr(0, 2) == "W/" && tag.substr(2) == etag))
      return true;
    if (comma == std::string_view::npos) break;
    ifNoneMatch.remove_prefix(comma + 1);
  }
  return false;
}

// The file below `root` that the decoded URL path names, or "" when the path is refused:
// a NUL, a backslash, an empty, "." or ".." segment.
std::filesystem::path MapPath(const std::filesystem::path& root, const std::string& decoded) {
  // The root path "/" names no file, so anything shorter than two characters is refused too.
  if (decoded.size() < 2 || decoded.find('\0') != std::string::npos || decoded.find('\\') != std::string::npos)
    return {};
  std::filesystem::path relative;
  std::size_t start = 1;
  // With `<=`, a trailing slash yields one last empty segment and is refused: "/a/" has size 3 and
  // reaches `start` 3. "/a/b" gives "a" and "b", then stops at `start` 5.
  while (start <= decoded.size()) {
    const std::size_t slash = std::min(decoded.find('/', start), decoded.size());
    const std::string segment = decoded.substr(start, slash - start);
    if (segment.empty() || segment == "." || segment == "..") return {};
    relative /= segment;
    start = slash + 1;
  }
  return root / relative;
}

}  // namespace

ByteRange ParseByteRange(std::string_view header, std::uint64_t size) {
  // httplib reads the header's ranges, each bound -1 where the header leaves it out, and
  // refuses another unit, a malformed range and one that ends before it starts.
  httplib::Ranges ranges;
  if (!httplib::detail::parse_range_header(std::string(header), ranges) || ranges.size() != 1) return {};
  const auto [first, last] = ranges.front();
  if (first < 0 && last < 0) return {};  // "bytes=-"
  // Sorting out the empty file here keeps `size - 1` below from wrapping around.
  if ((first < 0 && last == 0) || size == 0) return {ByteRange::Kind::Unsatisfiable};
  if (first < 0) {  // the last n bytes
    // With 1000 bytes, "bytes=-300" gives 700 to 999, and "bytes=-5000" is clamped to the whole 0
    // to 999.
    return {ByteRange::Kind::Part, size - std::min(static_cast<std::uint64_t>(last), size), size - 1};
  }
  if (static_cast<std::uint64_t>(first) >= size) return {ByteRange::Kind::Unsatisfiable};
  // With 1000 bytes, both "bytes=500-" and "bytes=500-2000" end at 999.
  const std::uint64_t end = last < 0 ? size - 1 : std::min(static_cast<std::uint64_t>(last), size - 1);
  return {ByteRange::Kind::Part, static_cast<std::uint64_t>(first), end};
}

bool ResourceServer::Impl::Answer(int fd, const ResourceRequestHead& head) {
  const bool keepAlive = head.KeepAlive();
  const bool isHead = head.method == "HEAD";
  // Counters, log entries and fault rules use this path: without the query, but still
  // percent-encoded.
  const std::string path = head.target.substr(0, head.target.find('?'));
  ResourceRequestRecord record{head.method, path, head.Header("Range"), 0};
  CountArrival(path);
  const auto answerStatus = [&](int status) {
    record.status = status;
    Record(record);
    return SendStatus(fd, status, keepAlive, isHead);
  };
  if (head.method != "GET" && !isHead) {
    record.status = 405;
    Record(record);
    SendStatus(fd, 405, false, false);
    return false;  // a body may follow that is not read
  }

  bool failNow = false;
  // The fault comes before the file lookup, so an injected status or failure also works for a path
  // with no file. Latency delays those answers as well.
  const ResourceFault fault = FaultFor(path, failNow);
  if (fault.latency.count() > 0 && WaitOrStop(fault.latency)) return false;
  if (failNow) return answerStatus(fault.failStatus);
  if (fault.status) return answerStatus(*fault.status);

  // Decoding comes before the path is split, so "%2e%2e" is refused like ".." and "%2F" separates
  // segments. A plus sign stays a plus sign.
  const std::string decoded = httplib::detail::decode_url(path, false);
  std::filesystem::path file;
  {
    // `SetRoot` may replace the root at any time. The lock covers only the mapping, not the file
    // access that follows.
    std::lock_guard lock(mutex);
    file = MapPath(root, decoded);
  }
  if (file.empty()) return answerStatus(404);
  const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return answerStatus(404);
  // Closes the file on each of the many returns below.
  struct CloseAtEnd {
    int fd;
    ~CloseAtEnd() { ::close(fd); }
  } closeIn{in};
  struct stat info {};
  // A folder can be opened read-only too, so the type check is what turns it into a 404.
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) return answerStatus(404);
  const auto size = static_cast<std::uint64_t>(info.st_size);
  char etag[64];
  // The tag is the size and the modification time in nanoseconds, both in hex, so no content is
  // read: a 1000-byte file's tag starts with `"3e8-`. The quotes belong to the tag and are
  // compared with it.
  std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ull +
                    static_cast<unsigned long long>(info.st_mtim.tv_nsec));

  std::string text;
  const std::string ifNoneMatch = head.Header("If-None-Match");
  // This is decided before the range, so a matching tag gives 304 even when a Range header is
  // present.
  if (!ifNoneMatch.empty() && MatchesEntityTag(ifNoneMatch, etag)) {
    record.status = 304;
    Record(record);
    text = StatusLine(304) + "ETag: " + etag + "\r\n" + ConnectionLine(keepAlive) + "\r\n";
    return SendAll(fd, text) && keepAlive;
  }
  const ByteRange range =
      fault.ignoreRange || record.range.empty() ? ByteRange{} : ParseByteRange(record.range, size);
  if (range.kind == ByteRange::Kind::Unsatisfiable) {
    record.status = 416;
    Record(record);
    text = StatusLine(416) + "Content-Range: bytes */" + std::to_string(size) + "\r\nContent-Length: 0\r\n" +
           ConnectionLine(keepAlive) + "\r\n";
    return SendAll(fd, text) && keepAlive;
  }
  const bool part = range.kind == ByteRange::Kind::Part;
  const std::uint64_t first = part ? range.first : 0;
  // Both bounds are inclusive: 500 to 999 is 500 bytes.
  const std::uint64_t length = part ? range.last - range.first + 1 : size;
  record.status = part ? 206 : 200;
  text = StatusLine(record.status) + "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\nETag: " +
         etag + "\r\n";
  if (part) {
    text += "Content-Range: bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
            std::to_string(size) + "\r\n";
  }
  const bool overrun = fault.overrun && !isHead;
  if (overrun) {
    // No length: the body ends where the connection does.
  } else if (!isHead || (!fault.headWithoutLength && !fault.headLength)) {
    text += "Content-Length: " + std::to_string(length) + "\r\n";
  } else if (fault.headLength) {
    // `headLength` is sent as given and wins when `headWithoutLength` is set too. Neither changes
    // a GET.
    text += "Content-Length: " + *fault.headLength + "\r\n";
  }
  text += ConnectionLine(keepAlive && !overrun) + "\r\n";
  Record(record);
  if (!SendAll(fd, text)) return false;
  if (isHead) return keepAlive;

  TransferStarted();
  // Balances `TransferStarted` on every exit, including a stop or a lost client. A stalled
  // transfer counts as in flight until it ends.
  struct EndAtExit {
    Impl& impl;
    ~EndAtExit() { impl.TransferEnded(); }
  } endTransfer{*this};
  // The announced length stays `length`; only the number of bytes sent shrinks. The smaller of the
  // two limits decides.
  std::uint64_t limit = length;
  if (fault.stallAfter) limit = std::min(limit, *fault.stallAfter);
  if (fault.truncateAfter) limit = std::min(limit, *fault.truncateAfter);
  // `sendfile` can neither alter a byte nor pace itself, so those faults read through a buffer
  // instead.
  const bool plain = !fault.corruptByteAt && fault.throttleBytesPerSecond == 0;
  std::uint64_t sent = 0;
  const auto started = std::chrono::steady_clock::now();
  std::vector<char> buffer(plain ? 0 : kChunk);
  while (sent < limit) {
    if (Stopping()) return false;
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(limit - sent, kChunk));
    if (fault.throttleBytesPerSecond > 0) {
      // Pieces are a twentieth of a second's bytes, at least one: at 1000000 bytes per second,
      // 50000 at a time. After 100000 bytes the next piece is due 100 ms after the start, so
      // delays do not add up.
      want = static_cast<std::size_t>(std::min<std::uint64_t>(want, std::max<std::uint64_t>(1, fault.throttleBytesPerSecond / 20)));
      const auto due = started + std::chrono::microseconds(sent * 1000000 / fault.throttleBytesPerSecond);
      const auto now = std::chrono::steady_clock::now();
      // The cast drops the fraction of a millisecond, and the added one makes the wait reach the
      // due time.
      if (due > now && WaitOrStop(std::chrono::duration_cast<std::chrono::milliseconds>(due - now) +
                                  std::chrono::milliseconds(1)))
        return false;
    }
    ssize_t moved = 0;
    if (plain) {
      off_t offset = static_cast<off_t>(first + sent);
      // `sendfile` has no flag against SIGPIPE and relies on the thread's blocked signal. It may
      // move less than `want`; zero means the file has become shorter than the announced length.
      moved = ::sendfile(fd, in, &offset, want);
      if (moved < 0 && errno == EINTR) continue;
      if (moved <= 0) return false;
    } else {
      const ssize_t read = ::pread(in, buffer.data(), want, static_cast<off_t>(first + sent));
      if (read <= 0) return false;
      if (fault.corruptByteAt) {
        const std::uint64_t at = *fault.corruptByteAt;
        const std::uint64_t from = first + sent;
        // The position counts from the start of the file, not of the range: with a range from 100,
        // byte 105 is `buffer[5]`. It is inverted, so it always differs from the original.
        if (at >= from && at < from + static_cast<std::uint64_t>(read)) buffer[at - from] = static_cast<char>(~buffer[at - from]);
      }
      if (!SendAll(fd, std::string_view(buffer.data(), static_cast<std::size_t>(read)))) return false;
      moved = read;
    }
    sent += static_cast<std::uint64_t>(moved);
    AddBodyBytes(static_cast<std::uint64_t>(moved));
  }
  // The filler follows only a complete body, so a stall or truncation that cuts the body short
  // suppresses it.
  if (sent == length && overrun) {
    const std::string filler(kChunk, '\0');
    for (std::uint64_t extra = 0; extra < *fault.overrun;) {
      if (Stopping()) return false;
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(*fault.overrun - extra, kChunk));
      if (!SendAll(fd, std::string_view(filler.data(), want))) return false;
      extra += want;
      AddBodyBytes(want);
    }
    return false;  // the end of the body is the end of the connection
  }
  if (sent == length) return keepAlive;
  // This is reached only when the stall point lies before the end of the body. A smaller
  // `truncateAfter` leaves `sent` short of it and closes at once.
  if (fault.stallAfter && sent == *fault.stallAfter) {
    // Stalled: hold the connection open until the client leaves or the server stops.
    for (;;) {
      if (WaitOrStop(std::chrono::milliseconds(20))) return false;
      pollfd peer{fd, POLLIN | POLLRDHUP, 0};
      if (::poll(&peer, 1, 0) > 0 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return false;
      // Peeking tells an end of stream from further request bytes; the latter stay unread and the
      // stall goes on.
      if ((peer.revents & POLLIN) != 0) {
        char probe;
        if (::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;
      }
    }
  }
  return false;  // truncated: the connection closes short of the length
}

}  // namespace tools
