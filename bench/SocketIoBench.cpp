// Pushes decoded per second: a binary "/push" event (one text frame and one 1 KB binary
// frame) through the Socket.IO decoder to its name and payload, against the bare minimum
// of the same work: Boost.JSON parsing the same text and a copy of the bytes.

#include "engine/SocketIoPacket.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The Socket.IO part of the text frame (after the Engine.IO '4').
const std::string kPushText = R"(51-["/push","SPushMessage",{"_placeholder":true,"num":0}])";

engine::SocketIoBytes Payload() {
  engine::SocketIoBytes bytes(1024);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
  return bytes;
}

void BM_SocketIoPushDecode(benchmark::State& state) {
  const engine::SocketIoBytes payload = Payload();
  engine::SocketIoDecoder decoder;
  for (auto _ : state) {
    const auto text = decoder.FeedText(kPushText);
    auto result = decoder.FeedBinary(payload);
    if (!text.ok() || !result.ok() || !result->has_value()) {
      state.SkipWithError("push not decoded");
      break;
    }
    const auto& items = (*result)->data.AsArray();
    benchmark::DoNotOptimize(items[1].AsString().size());
    benchmark::DoNotOptimize(items[2].AsBinary().data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SocketIoPushDecode);

void BM_SocketIoPushBaseline_JsonParseCopy(benchmark::State& state) {
  const engine::SocketIoBytes payload = Payload();
  const std::string_view json = std::string_view(kPushText).substr(3);
  for (auto _ : state) {
    boost::json::value value = boost::json::parse(json);
    const auto& name = value.as_array()[1].as_string();
    engine::SocketIoBytes copy = payload;
    benchmark::DoNotOptimize(name.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SocketIoPushBaseline_JsonParseCopy);

}  // namespace
