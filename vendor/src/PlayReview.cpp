// The simulated in-app review service.
#include "vendor/PlayReview.h"

#include "engine/MainThread.h"
#include "vendor/CallLog.h"

#include <deque>

namespace vendor {
namespace {

// Holds no lock. The posted tasks use it on the main thread, so the ReviewManager calls belong
// there too.
struct ReviewState {
  std::deque<ReviewErrorCode> requestOutcomes;
  std::deque<ReviewErrorCode> launchOutcomes;
  // Given to successful requests only, so it numbers the review infos handed out, from 1.
  std::uint64_t nextSerial = 1;
  int shown = 0;
};

ReviewState& State() {
  static ReviewState state;
  return state;
}

// Takes the next scripted outcome from the front. An empty script means success, so unscripted
// flows need no setup.
ReviewErrorCode Next(std::deque<ReviewErrorCode>& outcomes) {
  if (outcomes.empty()) return ReviewErrorCode::NoError;
  const ReviewErrorCode next = outcomes.front();
  outcomes.pop_front();
  return next;
}

void Record(std::string method, std::vector<std::string> arguments = {}) {
  CallLog::Record(std::string(ReviewManager::kClassName), std::move(method), std::move(arguments));
}

}  // namespace

std::string ReviewErrorCodeName(ReviewErrorCode code) {
  switch (code) {
    case ReviewErrorCode::NoError: return "NoError";
    case ReviewErrorCode::PlayStoreNotFound: return "PlayStoreNotFound";
    case ReviewErrorCode::ErrorRequestingFlow: return "ErrorRequestingFlow";
    case ReviewErrorCode::ErrorLaunchingFlow: return "ErrorLaunchingFlow";
  }
  // A value outside the enumerators is named as a request error.
  return "ErrorRequestingFlow";
}

ReviewManager::ReviewManager() { Record("ReviewManager"); }

std::shared_ptr<PlayAsyncOperation<PlayReviewInfo>> ReviewManager::RequestReviewFlow() {
  Record("RequestReviewFlow");
  auto operation = std::make_shared<PlayAsyncOperation<PlayReviewInfo>>();
  // The outcome is taken at the call and not when the operation finishes, so scripted outcomes
  // match requests in calling order.
  const ReviewErrorCode outcome = Next(State().requestOutcomes);
  std::optional<PlayReviewInfo> info;
  // A failed request uses up no serial: after one scripted error, the first success still gets
  // serial 1. On failure info stays empty.
  if (outcome == ReviewErrorCode::NoError) info = PlayReviewInfo{State().nextSerial++};
  // The task shares ownership of the operation, which therefore lives until Finish even if the
  // caller drops it.
  engine::MainThread::Post([operation, outcome, info] { operation->Finish(outcome, info); });
  return operation;
}

std::shared_ptr<PlayAsyncOperation<ReviewLaunched>> ReviewManager::LaunchReviewFlow(const PlayReviewInfo& info) {
  Record("LaunchReviewFlow", {std::to_string(info.serial)});
  auto operation = std::make_shared<PlayAsyncOperation<ReviewLaunched>>();
  const ReviewErrorCode outcome = Next(State().launchOutcomes);
  engine::MainThread::Post([operation, outcome] {
    // Counted before Finish, so whoever is notified by the operation already sees the new
    // ShownCount. Failed launches are not counted.
    if (outcome == ReviewErrorCode::NoError) ++State().shown;
    operation->Finish(outcome, outcome == ReviewErrorCode::NoError ? std::optional<ReviewLaunched>(ReviewLaunched{})
                                                                   : std::nullopt);
  });
  return operation;
}

void ReviewManager::ScriptRequestOutcomes(std::vector<ReviewErrorCode> outcomes) {
  // Replaces what is left of an earlier script instead of adding to it.
  State().requestOutcomes.assign(outcomes.begin(), outcomes.end());
}

void ReviewManager::ScriptLaunchOutcomes(std::vector<ReviewErrorCode> outcomes) {
  State().launchOutcomes.assign(outcomes.begin(), outcomes.end());
}

int ReviewManager::ShownCount() { return State().shown; }

// Clears both scripts and the count, and starts the serials from 1 again.
void ReviewManager::ResetState() { State() = ReviewState{}; }

}  // namespace vendor
