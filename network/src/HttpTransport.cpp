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
#include <optional>
#include <stdexcept>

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

}  // namespace

engine::Routine APIManager::send(std::unique_ptr<google::protobuf::Message> req, RecordPtr record) {
  RequestRecord& r = *record;
  r.ReqName = req->GetDescriptor()->name();
  r.callbakInvoked = false;

  if (!m_hasNetwork) {
    OnErrorWrapper(r, Protocol::NETWORK_ERROR, "no network", nullptr);
    co_return;
  }
  APIEntry entry;
  bool routed = false;
  try {
    routed = APIConfig::APIEntries().TryGetValue(r.ReqName, entry);
  } catch (const std::exception& error) {
    DebugUtil::LogError("the route table is unusable: {0}", error.what());
  }
  if (!routed) {
    OnErrorWrapper(r, Protocol::API_NOT_EXISTS_ERROR, "api mapping dosen't contain the " + r.ReqName, nullptr);
    co_return;
  }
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

  // Building the request reads device facts and encodes the body; a failure there is
  // the request's error 1, never an exception at the caller of Send.
  auto finished = std::make_shared<bool>(false);
  std::shared_ptr<engine::HttpRequest> request;
  try {
    EncodedBody body = EncodeBody(*req, entry.gzip, secret);
    request = engine::HttpRequest::Create(engine::HttpMethod::Post, host + entry.uri,
                                          [finished](engine::HttpRequest&, engine::HttpResponse*) { *finished = true; });
    for (auto& [name, value] : RequestHeaders(CollectClientFacts(), entry.method, body.gzipped)) {
      request->SetHeader(std::move(name), std::move(value));
    }
    if (!body.bytes.empty()) request->SetBody(std::move(body.bytes));
  } catch (const std::exception& error) {
    OnErrorWrapper(r, Protocol::UNKNOWN_ERROR, BrindleCore::ExceptionText(error), nullptr);
    ReportException(error, r.ReqName);
    co_return;
  }
  request->SetTimeout(std::chrono::seconds(timeout));
  request->SetConnectTimeout(std::min<std::chrono::milliseconds>(std::chrono::seconds(timeout),
                                                                 std::chrono::seconds(20)));
  request->Send();
  engine::WaitUntil answered{[finished] { return *finished; }};
  co_await std::move(answered);

  for (;;) {
    const engine::HttpRequestState state = request->State();
    switch (state) {
      case engine::HttpRequestState::Finished:
        break;
      case engine::HttpRequestState::Error: {
        const std::string text = request->ErrorText();
        OnErrorWrapper(r, Protocol::UNKNOWN_ERROR, text.empty() ? "http request error withou exception" : text,
                       nullptr);
        co_return;
      }
      case engine::HttpRequestState::Aborted:
        OnErrorWrapper(r, Protocol::HTTP_ERROR, "http request aborted", nullptr);
        co_return;
      case engine::HttpRequestState::ConnectionTimedOut:
      case engine::HttpRequestState::TimedOut:
        OnErrorWrapper(r, Protocol::HTTP_TIMEOUT_ERROR, "http request timeout", nullptr);
        co_return;
      case engine::HttpRequestState::Initial:
      case engine::HttpRequestState::Queued:
      case engine::HttpRequestState::Processing:
        ReportException(std::runtime_error("http state = " + std::string(engine::ToString(state))), {});
        engine::WaitUntil ended{[request] { return request->IsFinalState(); }};
        co_await std::move(ended);
        continue;
    }
    break;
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

void APIManager::HandleAnswer(RequestRecord& r, engine::HttpResponse& response) {
  try {
    const Bytes plain = DecodeBody(response.Data(), response.HasHeader("x-gzip"), secret);

    const std::string className = Protocol::ResponseClassName(r.ReqName);
    auto parsed = Protocol::MessageRegistry::Instance().Parse(
        className, std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
    if (!parsed) throw std::runtime_error(parsed.errorText);
    const google::protobuf::Descriptor* expected = r.handlers.expectedResponse;
    if (expected != nullptr && parsed.message->GetDescriptor() != expected) {
      throw std::runtime_error("the response " + className + " is not of the expected class " + expected->full_name());
    }
    MessagePtr message(std::move(parsed.message));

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
