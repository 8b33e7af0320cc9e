// One accepted connection of the game server: serves HTTP/1.1 requests with keep-alive,
// applying each request's hang and latency. Every request head is read raw up to its
// blank line (so that a websocket upgrade can be handed over with every byte read) and
// parsed under the server's limits. I/O thread only.
#pragma once

#include "GameServerImpl.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>

#include <chrono>
#include <memory>
#include <optional>

namespace tools::internal {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(boost::asio::ip::tcp::socket socket, GameServer::Impl& server);
  ~HttpSession();

  void Start();
  // Ends a hold early: the request is answered now.
  void Release();
  // Closes the connection; pending operations end with errors.
  void Close();

 private:
  void ReadHead();
  void OnHead();
  void ContinueBody();
  void ReadBody();
  void OnReadError(boost::system::error_code error);
  void OnRequest();
  void AfterHold();
  void Respond();
  void Write(HttpResponseMessage response);

  GameServer::Impl& server_;
  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  HttpRequestMessage request_;
  GameServer::Impl::Admission admission_;
  std::optional<HttpResponseMessage> response_;  // being written
  boost::asio::steady_timer timer_;
  // When the head being read must be complete; set once its first byte is in.
  std::optional<std::chrono::steady_clock::time_point> headDeadline_;
  bool firstRequest_ = true;
  bool closed_ = false;
};

}  // namespace tools::internal
