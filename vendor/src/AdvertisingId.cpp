// The simulated advertising-id request.
#include "vendor/AdvertisingId.h"

#include "engine/MainThread.h"
#include "vendor/CallLog.h"

#include <mutex>
#include <utility>

namespace vendor {
namespace {

// Answers advertising-id requests with a preset answer, handed to the callback through the
// main-thread queue rather than inside Request.
std::mutex g_mutex;
AdvertisingId::Answer g_answer;  // Guarded by g_mutex

}  // namespace

void AdvertisingId::Request(Callback callback) {
  CallLog::Record(std::string(kClassName), "Request", {});
  Answer answer;
  {
    std::lock_guard lock(g_mutex);
    // The answer is copied at request time, so a later SetAnswer changes only later requests, not
    // one already queued.
    answer = g_answer;
  }
  engine::MainThread::Post([callback = std::move(callback), answer = std::move(answer)] {
    if (callback) callback(answer.advertisingId, answer.trackingEnabled, answer.error);
  });
}

void AdvertisingId::SetAnswer(Answer answer) {
  std::lock_guard lock(g_mutex);
  g_answer = std::move(answer);
}

}  // namespace vendor
