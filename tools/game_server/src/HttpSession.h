// One accepted connection of the game server: reads the first request head raw (so that a
// websocket upgrade can be handed over with every byte read), then serves HTTP/1.1
// requests with keep-alive, applying each request's hang and latency. I/O thread only.
#pragma once

#include "GameServerImpl.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>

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
  void ReadFirstHead();
  void OnFirstHead();
  void ReadRequest();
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
  bool closed_ = false;
};

}  // namespace tools::internal
