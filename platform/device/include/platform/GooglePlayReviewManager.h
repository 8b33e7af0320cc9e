// The in-app review prompt: Prepare asks Play for a review flow and keeps it, OpenReview
// shows the prompt with it; each prompt needs its own Prepare. Failures are only logged.
// A Manager singleton behaviour; main thread.
#pragma once

#include "core/Manager.h"
#include "engine/Routine.h"
#include "vendor/PlayReview.h"

#include <memory>
#include <optional>
#include <string_view>

class GooglePlayReviewManager : public Manager<GooglePlayReviewManager> {
 public:
  std::string_view TypeName() const override { return "GooglePlayReviewManager"; }

  // Starts a routine that requests a review flow and keeps it; a failure logs "In App
  // Review Prepare Error : <error name>" and keeps nothing.
  void Prepare();
  // Starts a routine that shows the prompt with the prepared flow and waits for it; without
  // one logs "In App Review Launch Error : _playReviewInfo is null (没有拉到信息)!". The
  // preparation is used up when the prompt is launched, whatever its outcome; a failure
  // logs "In App Review Launch Error : <error name>".
  void OpenReview();
  // Whether a prepared flow waits for OpenReview.
  bool Prepared() const { return _playReviewInfo.has_value(); }

 protected:
  // Creates the Play review client.
  void Awake() override;

 private:
  engine::Routine RequestReview();
  engine::Routine LaunchReview();

  std::unique_ptr<vendor::ReviewManager> _reviewManager;
  std::optional<vendor::PlayReviewInfo> _playReviewInfo;
};
