// Test helpers: a started game server, and a client that speaks the protocol as the game
// client does, on plain libcurl easy handles (one handle keeps its connection alive across
// posts). gzip is the tools' own (tools/Gzip.h); the client's pipeline meets the server in
// the network tests. Test thread only.
#pragma once

#include "core/RC4.h"
#include "protocol/MessageRegistry.h"
#include "tools/GameServer.h"
#include "tools/ProtocolDecode.h"

#include <curl/curl.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace game_server_test {

inline constexpr std::string_view kSecret = "testsecret";

inline std::string Rc4(std::string_view data) {
  if (data.empty()) return {};
  const std::vector<std::uint8_t> out =
      RC4::Encrypt(std::span(reinterpret_cast<const std::uint8_t*>(kSecret.data()), kSecret.size()),
                   std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  return std::string(out.begin(), out.end());
}

using tools::Gzip;

struct Answer {
  CURLcode code = CURLE_OK;
  long status = 0;
  long newConnections = 0;
  std::vector<tools::Header> headers;  // in the order received
  std::string body;                    // raw, as received

  std::vector<std::string> Values(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& header : headers) {
      if (curl_strnequal(header.name.c_str(), std::string(name).c_str(), name.size() + 1)) {
        values.push_back(header.value);
      }
    }
    return values;
  }
  std::optional<std::string> First(std::string_view name) const {
    auto values = Values(name);
    return values.empty() ? std::nullopt : std::optional(values.front());
  }
  // The body deciphered, gunzipped when marked, parsed as `responseClass` ("SHeartBeat").
  std::unique_ptr<google::protobuf::Message> Parse(std::string_view responseClass) const {
    std::string plain = Rc4(body);
    if (First("x-gzip") && !plain.empty()) {
      std::string inflated;
      std::string error;
      if (!tools::Gunzip(plain, inflated, error)) return nullptr;
      plain = std::move(inflated);
    }
    auto parsed = BrindleCore::Network::API::Protocol::MessageRegistry::Instance().Parse(
        "BrindleCore.Network.API.Protocol." + std::string(responseClass), plain);
    return parsed.ok() ? std::move(*parsed) : nullptr;
  }
};

class Client {
 public:
  Client() : easy_(curl_easy_init()) {}
  ~Client() { curl_easy_cleanup(easy_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // POSTs `body` as it stands to `url`, with `headers` in order.
  Answer PostRaw(const std::string& url, const std::vector<tools::Header>& headers, const std::string& body) {
    Answer answer;
    curl_slist* list = nullptr;
    for (const auto& header : headers)
      list = curl_slist_append(list, (header.name + ": " + header.value).c_str());
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Client::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, &answer);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Client::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &answer);
    answer.code = curl_easy_perform(easy_);
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_getinfo(easy_, CURLINFO_NUM_CONNECTS, &answer.newConnections);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    return answer;
  }

  // POSTs `message` as the client does: x-method, x-accept-gzip unless `acceptGzip` is
  // false, x-token when given, the body gzip-compressed (with "x-gzip") when `gzip`.
  Answer Post(const tools::GameServer& server, std::string_view path, std::string_view method,
              const google::protobuf::Message& message, std::string_view token = "token-1",
              bool acceptGzip = true, bool gzip = false) {
    std::vector<tools::Header> headers = {{"x-type", "protobuf"},
                                          {"content-type", "application/octet-stream"},
                                          {"x-method", std::string(method)}};
    if (acceptGzip) headers.push_back({"x-accept-gzip", "1"});
    if (!token.empty()) headers.push_back({"x-token", std::string(token)});
    std::string plain = message.SerializeAsString();
    if (gzip) {
      plain = Gzip(plain);
      headers.push_back({"x-gzip", "1"});
    }
    return PostRaw(server.Url() + std::string(path), headers, Rc4(plain));
  }

 private:
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& answer = *static_cast<Answer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) answer.headers.clear();
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
      answer.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    return size * count;
  }
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<Answer*>(user)->body.append(data, size * count);
    return size * count;
  }

  CURL* easy_;
};

// A server with the test secret, started on an ephemeral port.
inline std::unique_ptr<tools::GameServer> StartServer(tools::GameServerOptions options = {}) {
  options.secret = std::string(kSecret);
  auto server = std::make_unique<tools::GameServer>(std::move(options));
  std::string error;
  EXPECT_TRUE(server->Start(error)) << error;
  return server;
}

}  // namespace game_server_test
