// APIManager's HTTP request routine: network and login gates, headers, body, the POST,
// and the decoding of the answer into one queued callback.
#include "network/APIManager.h"

#include "core/ExceptionText.h"
#include "core/ConfigurationController.h"
#include "core/DebugUtil.h"
#include "engine/Application.h"
#include "engine/Http.h"
#include "engine/Text.h"
#include "network/internal/AnalyticsHooks.h"
#include "protocol/APIConfig.h"
#include "protocol/MessageRegistry.h"
#include "protocol/Pairing.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

namespace BrindleCore::Network::API {
namespace {

// A whole decimal number of type T; nullopt for anything else.
template <class T>
std::optional<T> ParseDecimal(std::string_view text) {
  text = engine::Trim(text);
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

double UnscaledNow() { return engine::Runtime::Current()->Time().unscaledTime; }

// The error of a request that ended without an answer; nullopt for one that finished.
std::optional<std::pair<ErrorCode, std::string>> TransferFailure(const engine::HttpRequest& request) {
  switch (request.State()) {
    case engine::HttpRequestState::Error: {
      std::string text = request.ErrorText();
      if (text.empty()) text = "http request error withou exception";
      return std::pair{Protocol::UNKNOWN_ERROR, std::move(text)};
    }
    case engine::HttpRequestState::Aborted:
      return std::pair{Protocol::HTTP_ERROR, std::string("http request aborted")};
    case engine::HttpRequestState::ConnectionTimedOut:
    case engine::HttpRequestState::TimedOut:
      return std::pair{Protocol::HTTP_TIMEOUT_ERROR, std::string("http request timeout")};
    case engine::HttpRequestState::Finished:
      break;
    case engine::HttpRequestState::Initial:
    case engine::HttpRequestState::Queued:
    case engine::HttpRequestState::Processing:
      break;  // not final: the wait for the request ends only in a final state
  }
  return std::nullopt;
}

}  // namespace

engine::Routine APIManager::send(MessagePtr req, RecordPtr record, std::optional<APIEntry> route) {
  RequestRecord& r = *record;
  r.ReqName = req->GetDescriptor()->name();
  r.callbakInvoked = false;

  if (!m_hasNetwork) {
    OnErrorWrapper(r, Protocol::NETWORK_ERROR, "no network", nullptr);
    co_return;
  }
  if (!route) {
    APIEntry found;
    try {
      if (APIConfig::APIEntries().TryGetValue(r.ReqName, found)) route = std::move(found);
    } catch (const std::exception& error) {
      DebugUtil::LogError("the route table is unusable: {0}", error.what());
    }
  }
  if (!route) {
    OnErrorWrapper(r, Protocol::API_NOT_EXISTS_ERROR, "api mapping dosen't contain the " + r.ReqName, nullptr);
    co_return;
  }
  const APIEntry& entry = *route;
  const int timeout = std::max(entry.timeout, Settings().APIServerTimeout());

  // The login gate. A login in progress (or an expired token being renewed) is waited
  // for by elapsed unscaled time, so neither the frame rate nor the time scale changes
  // the limit; the state is looked at before the limit is, so a login that lands on the
  // last frame still counts, and a logout ends the wait at once.
  if (!entry.ignoreAuth) {
    LoginStatus status = GetLoginState().loginStatus();
    if (status == LoginStatus::LOGIN_LOCKING || status == LoginStatus::TOKEN_EXPIRED) {
      const double start = UnscaledNow();
      // Each wait is a named local: g++ 12 mishandles temporaries inside co_await.
      engine::WaitUntil loginSettled{[start, timeout] {
        const LoginStatus now = GetLoginState().loginStatus();
        return now == LoginStatus::LOGIN || now == LoginStatus::LOGOUT || UnscaledNow() - start >= timeout;
      }};
      co_await std::move(loginSettled);
      status = GetLoginState().loginStatus();
      if (status != LoginStatus::LOGIN && status != LoginStatus::LOGOUT) {
        OnErrorWrapper(r, Protocol::HTTP_TIMEOUT_ERROR, "timeout wating for login lock", nullptr);
        co_return;
      }
    }
    if (status == LoginStatus::LOGOUT) {
      // Made here, not by the server: the token hooks are not called.
      OnErrorWrapper(r, Protocol::TOKEN_EXPIRE_ERROR, "not login", nullptr);
      co_return;
    }
  }

  // Building the request reads device facts and encodes the message; a failure there,
  // or in making the body, is the request's error 1, never an exception at the caller of
  // Send. The body is compressed and enciphered on the HTTP worker: for a large batch that
  // is most of the request's cost, and the frame need not pay it.
  std::shared_ptr<engine::HttpRequest> request;
  try {
    std::shared_ptr<const std::string> encoding = RequestEncoding(r, *req);
    const bool gzipped = !encoding->empty() && CompressesEncoding(encoding->size(), entry.gzip);
    request = engine::HttpRequest::Create(engine::HttpMethod::Post, host + entry.uri);
    for (auto& [name, value] : RequestHeaders(CollectClientFacts(), entry.method, gzipped)) {
      request->SetHeader(std::move(name), std::move(value));
    }
    if (!encoding->empty()) {
      request->SetBodySource([encoding = std::move(encoding), allowGzip = entry.gzip, key = secret] {
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(encoding->data()), encoding->size());
        return EncodeBody(bytes, allowGzip, key).bytes;
      });
    }
  } catch (const std::exception& error) {
    OnErrorWrapper(r, Protocol::UNKNOWN_ERROR, BrindleCore::ExceptionText(error), nullptr);
    ReportException(error, r.ReqName);
    co_return;
  }
  request->SetTimeout(std::chrono::seconds(timeout));
  request->SetConnectTimeout(std::min<std::chrono::milliseconds>(std::chrono::seconds(timeout),
                                                                 std::chrono::seconds(20)));
  request->Send();
  // Resumes once the request has ended (`request` keeps it alive meanwhile), so its state
  // is a final one from here on.
  co_await *request;

  if (std::exception_ptr failure = request->BodyFailure()) {
    OnBodyFailure(r, std::move(failure));
    co_return;
  }
  if (auto failure = TransferFailure(*request)) {
    OnErrorWrapper(r, failure->first, std::move(failure->second), nullptr);
    co_return;
  }
  engine::HttpResponse* response = request->Response();
  if (response == nullptr) {
    OnErrorWrapper(r, Protocol::HTTP_ERROR, "empty response", nullptr);
    co_return;
  }
  const int status = response->StatusCode();
  if (!response->IsSuccess() && status != 304) {
    OnErrorWrapper(r, Protocol::HTTP_ERROR, std::to_string(status), nullptr);
    co_return;
  }
  HandleAnswer(r, *response);
}

void APIManager::OnBodyFailure(RequestRecord& r, std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& error) {
    OnErrorWrapper(r, Protocol::UNKNOWN_ERROR, BrindleCore::ExceptionText(error), nullptr);
    ReportException(error, r.ReqName);
  } catch (...) {
    OnErrorWrapper(r, Protocol::UNKNOWN_ERROR, "the request body could not be made", nullptr);
  }
}

APIManager::MessagePtr APIManager::ParseResponse(const RequestRecord& r, std::span<const std::uint8_t> plain) {
  if (const google::protobuf::Message* prototype = r.handlers.responsePrototype) {
    std::unique_ptr<google::protobuf::Message> message(prototype->New());
    if (plain.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        !message->ParseFromArray(plain.data(), static_cast<int>(plain.size()))) {
      throw std::runtime_error("the " + std::to_string(plain.size()) + " bytes are not a valid " +
                               prototype->GetDescriptor()->full_name() + " message");
    }
    return message;
  }
  auto parsed = Protocol::MessageRegistry::Instance().Parse(
      Protocol::ResponseClassName(r.ReqName),
      std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
  if (!parsed) throw std::runtime_error(parsed.status().Message());
  return std::move(*parsed);
}

void APIManager::HandleAnswer(RequestRecord& r, engine::HttpResponse& response) {
  try {
    const Bytes plain = DecodeBody(response.Data(), response.HasHeader("x-gzip"), secret);
    MessagePtr message = ParseResponse(r, plain);

    try {
      for (const std::string& value : response.GetHeaderValues("x-server-time")) {
        if (const auto serverTime = ParseDecimal<std::uint64_t>(value)) SaveServerTime(*serverTime);
      }
    } catch (const std::exception& error) {
      DebugUtil::LogError(error);
    }

    const std::vector<std::string> errnoValues = response.GetHeaderValues("x-errno");
    std::int32_t number = 1;
    if (!errnoValues.empty()) {
      if (const auto parsedNumber = ParseDecimal<std::int32_t>(errnoValues.front())) number = *parsedNumber;
    }
    std::string errmsg = response.GetFirstHeaderValue("x-errmsg").value_or("Unknow");

    if (number <= 0) {
      OnResponseWrapper(r, std::move(message));
      return;
    }
    if (number == Protocol::REFRESH_TOKEN_EXPIRE_ERROR) {
      GetLoginState().OnRefreshTokenExpire();
    } else if (number == Protocol::TOKEN_EXPIRE_ERROR) {
      GetLoginState().OnTokenExpire();
    }
    OnErrorWrapper(r, static_cast<ErrorCode>(number), std::move(errmsg), std::move(message));
  } catch (const std::exception& error) {
    BrindleCore::WithInnermost(error, [&](const std::exception& innermost) {
      OnErrorWrapper(r, Protocol::UNKNOWN_ERROR, BrindleCore::ExceptionText(innermost), nullptr);
      // The analytics upload is not told about its own decoding failures.
      if (r.ReqName != "CSendEvents") ReportException(innermost, r.ReqName);
    });
  }
}

}  // namespace BrindleCore::Network::API
