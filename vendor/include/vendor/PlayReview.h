// The Play in-app review service, simulated: a review flow requested (the prepared review
// information) and launched with it, each an operation that finishes on the main thread's
// next drain with the outcome scripted for that call (NoError when nothing is scripted).
// Every call is recorded in the CallLog under kClassName. Main thread.
#pragma once

#include "engine/AsyncOperation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendor {

enum class ReviewErrorCode { NoError = 0, PlayStoreNotFound = 1, ErrorRequestingFlow = 2, ErrorLaunchingFlow = 3 };

// "NoError", "PlayStoreNotFound", ...
std::string ReviewErrorCodeName(ReviewErrorCode code);

// The prepared request for one prompt.
struct PlayReviewInfo {
  std::uint64_t serial = 0;
};

// A review call in flight. IsDone once the service answered; then Error() tells the
// outcome and, for a request without error, GetResult() holds the review information.
template <class Result>
class PlayAsyncOperation final : public engine::AsyncOperation {
 public:
  bool IsDone() const override { return done_; }
  ReviewErrorCode Error() const { return error_; }
  const std::optional<Result>& GetResult() const { return result_; }

  // Simulation side.
  void Finish(ReviewErrorCode error, std::optional<Result> result) {
    error_ = error;
    result_ = std::move(result);
    done_ = true;
  }

 private:
  bool done_ = false;
  ReviewErrorCode error_ = ReviewErrorCode::NoError;
  std::optional<Result> result_;
};

struct ReviewLaunched {};

class ReviewManager {
 public:
  static constexpr std::string_view kClassName = "Google.Play.Review.ReviewManager";

  ReviewManager();

  // Recorded as []. Finishes with the next scripted request outcome.
  std::shared_ptr<PlayAsyncOperation<PlayReviewInfo>> RequestReviewFlow();
  // Recorded as [serial of the information]. Finishes with the next scripted launch outcome.
  std::shared_ptr<PlayAsyncOperation<ReviewLaunched>> LaunchReviewFlow(const PlayReviewInfo& info);

  // The outcomes of the next calls, in order; a call past the end answers NoError.
  static void ScriptRequestOutcomes(std::vector<ReviewErrorCode> outcomes);
  static void ScriptLaunchOutcomes(std::vector<ReviewErrorCode> outcomes);
  // How many review prompts were shown (launches without error).
  static int ShownCount();
  static void ResetState();
};

}  // namespace vendor
