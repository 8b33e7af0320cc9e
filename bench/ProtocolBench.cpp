// The protocol layer against plain libprotobuf on the analytics upload: building and
// encoding a 128-event CSendEvents (each event with its common block and an encoded SDK
// event payload) and the 4,096-event queue backup. The wrapped runs take every enum text
// form from EnumText, the payload's type name from its descriptor and, for an upload, check
// the request/response pairing and look the response type up by name; the raw runs build
// the same messages with the same strings taken from tables prepared beforehand.
#include "protocol/EnumText.h"
#include "protocol/MessageRegistry.h"
#include "protocol/Pairing.h"

#include "bi.pb.h"
#include "common.pb.h"
#include "error_code.pb.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace P = BrindleCore::Network::API::Protocol;
using Common = P::BiEventCommon;

constexpr int kErrorCodes = 130;  // error numbers cycled through, named or not
constexpr int kPlacements = 49;   // ad placements 1..49
// Each run warms up first: the first runs in a process otherwise pay for the allocator's
// and the CPU's warm-up, which would fall on whichever of a pair happens to run first.
constexpr double kWarmUpSeconds = 0.3;

// The text forms through the protocol layer, computed on every use.
struct WrappedTexts {
  std::string Error(int code) const { return P::EnumText(static_cast<P::ErrorCode>(code)); }
  std::string Placement(int placement) const {
    return P::EnumText(static_cast<Common::CommonMonetizationAdEventPlacement>(placement));
  }
  std::string Platform() const { return P::EnumText(P::PLATFORM_GOOGLE); }
  const std::string& PayloadType() const { return Common::descriptor()->name(); }
};

// The same strings, looked up in tables filled before the timed loop.
struct RawTexts {
  std::vector<std::string> errors;
  std::vector<std::string> placements;
  std::string platform = "Google";
  std::string payloadType = "BiEventCommon";

  RawTexts() {
    for (int code = 0; code < kErrorCodes; ++code) {
      errors.push_back(P::EnumText(static_cast<P::ErrorCode>(code)));
    }
    for (int placement = 0; placement <= kPlacements; ++placement) {
      placements.push_back(P::EnumText(static_cast<Common::CommonMonetizationAdEventPlacement>(placement)));
    }
  }
  const std::string& Error(int code) const { return errors[static_cast<size_t>(code)]; }
  const std::string& Placement(int placement) const { return placements[static_cast<size_t>(placement)]; }
  const std::string& Platform() const { return platform; }
  const std::string& PayloadType() const { return payloadType; }
};

void FillCommon(P::BiEvent::Common& common, int sequence) {
  common.set_player_id(1234567890123ULL);
  common.set_player_type(P::PLAYER_TYPE_FACEBOOK);
  common.set_player_name("Player One");
  common.set_facebook_id("10203040506070");
  common.set_platform(P::PLATFORM_GOOGLE);
  common.set_revenue_usd_cents(499);
  common.set_environment("production");
  common.set_client_version("2.31.0");
  common.set_resource_version("2.31.0.118");
  common.set_installed_at(1700000000000ULL);
  common.set_created_at(1700000100000ULL);
  common.set_adjust_id("6f1c2e9a4b3d5c7e8f9a0b1c2d3e4f5a");
  common.set_device_id("3b9f1d7e-5a2c-4e8b-9d6f-1a3c5e7b9d0f");
  common.set_device_os_name("Android");
  common.set_device_os_version("13");
  common.set_device_screen_resolution("1080x2400");
  common.set_device_language("en");
  common.set_device_country("US");
  common.set_device_model("Pixel 7");
  common.set_device_timezone("America/New_York");
  common.set_network_type("wifi");
  common.set_local_version(812);
  common.set_remote_version_ack(811);
  common.set_has_login(true);
  common.set_has_network(true);
  common.set_abtests("exp_a:1,exp_b:2");
  common.set_client_version_name("2.31.0");
  (*common.mutable_common_extras())["store"] = "google";
  (*common.mutable_common_extras())["channel"] = "organic";
  (*common.mutable_user_groups())["ads"] = "3";
  common.set_sequence(static_cast<uint64_t>(sequence));
}

// One SDK event, alternating a failed call (error text form in its parameters) and an ad
// event (placement text form), encoded into a BiEvent with its common block.
template <class Texts>
void FillEvent(P::BiEvent& event, int i, const Texts& texts, Common& scratch) {
  scratch.Clear();
  if (i % 2 == 0) {
    auto* game = scratch.mutable_common_game_event();
    game->set_common_game_event_type(Common::COMMON_GAME_EVENT_TYPE_LOGIN_FAILURE);
    game->add_params(texts.Error(i % kErrorCodes));
    game->add_params("http request timeout");
    game->add_params(texts.Platform());
  } else {
    auto* ad = scratch.mutable_common_monetization_ad_event();
    ad->set_monetization_event_type(Common::COMMON_MONETIZATION_EVENT_REWARD_VIDEO_DISPLAY);
    ad->set_reason(Common::COMMON_MONETIZATION_EVENT_REASON_AD_NOFILL);
    ad->set_placement(texts.Placement(1 + i % kPlacements));
    ad->add_params(texts.Platform());
  }
  FillCommon(*event.mutable_common(), i);
  event.set_payload_type(texts.PayloadType());
  scratch.SerializeToString(event.mutable_payload());
}

template <class Texts>
std::string BuildAndEncode(int count, const Texts& texts, uint64_t sentAt) {
  P::CSendEvents batch;
  Common scratch;
  batch.mutable_bi_events()->Reserve(count);
  for (int i = 0; i < count; ++i) {
    FillEvent(*batch.add_bi_events(), i, texts, scratch);
  }
  if (sentAt != 0) {
    batch.set_sent_at(sentAt);
  }
  return batch.SerializeAsString();
}

void BM_SendEvents128_Wrapped(benchmark::State& state) {
  const WrappedTexts texts;
  for (auto _ : state) {
    const auto pairing = P::CheckPairing<P::CSendEvents, P::SSendEvents>();
    benchmark::DoNotOptimize(pairing.code);
    const auto* response =
        P::MessageRegistry::Instance().Find(P::ResponseClassName(P::CSendEvents::descriptor()->name()));
    benchmark::DoNotOptimize(response);
    std::string bytes = BuildAndEncode(128, texts, 1700000200000ULL);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BM_SendEvents128_Wrapped)->MinWarmUpTime(kWarmUpSeconds);

void BM_SendEvents128_Raw(benchmark::State& state) {
  const RawTexts texts;
  for (auto _ : state) {
    std::string bytes = BuildAndEncode(128, texts, 1700000200000ULL);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BM_SendEvents128_Raw)->MinWarmUpTime(kWarmUpSeconds);

// The queue backup: every queued event, no sent_at.
void BM_Backup4096_Wrapped(benchmark::State& state) {
  const WrappedTexts texts;
  for (auto _ : state) {
    std::string bytes = BuildAndEncode(4096, texts, 0);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_Backup4096_Wrapped)->MinWarmUpTime(kWarmUpSeconds);

void BM_Backup4096_Raw(benchmark::State& state) {
  const RawTexts texts;
  for (auto _ : state) {
    std::string bytes = BuildAndEncode(4096, texts, 0);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_Backup4096_Raw)->MinWarmUpTime(kWarmUpSeconds);

}  // namespace
