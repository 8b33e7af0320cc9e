// Raw loopback sockets for the HTTP client's tests where the test server's parser would
// hide what is checked: a one-shot peer that records the request bytes and sends a canned
// answer, and a listener that never accepts (its backlog is full, so connects stall).
// Test-only; construct and read on the test thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace loopback {

inline int ListenOnLoopback(int backlog, int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("listen on loopback failed");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Accepts one connection, reads the request head, answers `response` verbatim and closes.
class OneShotPeer {
 public:
  explicit OneShotPeer(std::string response) {
    fd_ = ListenOnLoopback(1, port_);
    thread_ = std::thread([this, response = std::move(response)] {
      std::string request;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client >= 0) {
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
          if (got <= 0) break;
          request.append(buffer, static_cast<std::size_t>(got));
        }
        ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
      }
      received_.set_value(request);
    });
  }
  ~OneShotPeer() {
    ::shutdown(fd_, SHUT_RDWR);  // ends a pending accept
    thread_.join();
    ::close(fd_);
  }
  std::string Url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The request head as received (waits for the peer's thread).
  std::string Request() { return received_.get_future().get(); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::promise<std::string> received_;
  std::thread thread_;
};

// A listening socket whose accept queue is full: Linux drops further SYNs, so a connect to
// it neither succeeds nor fails until the client gives up.
class StalledListener {
 public:
  StalledListener() {
    fd_ = ListenOnLoopback(0, port_);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    // A backlog of 0 holds one connection; fill it so that the next handshake stalls.
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("filling the backlog failed");
    }
  }
  ~StalledListener() {
    ::close(filler_);
    ::close(fd_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

}  // namespace loopback
