// SDK events of the app update check, the asset check and the downloads: the version
// check's answer, a confirmation window wanted, the device storage full, one file's
// download stage. Fired by their producers on the producer's thread; see Subject for the
// thread rules of an event object. Every event here is handled by the game logic.
#pragma once

#include "core/AppUpdateResult.h"
#include "core/Subject.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace BrindleCore::SDKEvents {

// The asset check starts: before it clears the resource cache and loads its scene.
class AssetCheckClearEvent : public Subject<AssetCheckClearEvent> {};

// The app-version check has an answer.
class CheckUpdateEvent : public Subject<CheckUpdateEvent> {
 public:
  enum class CheckUpdateEventType : std::int32_t {
    CHECK_UPDATE_EVENT_TYPE_START = 0,
    CHECK_UPDATE_EVENT_TYPE_FINISH = 1,
    CHECK_UPDATE_EVENT_TYPE_FAILURE = 2,
  };

  CheckUpdateEvent& Data(CheckUpdateEventType checkUpdateEventType, Asset::AppUpdateResult result,
                         std::string errorText) {
    this->checkUpdateEventType = checkUpdateEventType;
    updateResult = result;
    errno_ = std::move(errorText);
    return *this;
  }

  CheckUpdateEventType checkUpdateEventType = CheckUpdateEventType::CHECK_UPDATE_EVENT_TYPE_START;
  Asset::AppUpdateResult updateResult = Asset::AppUpdateResult::Newest;
  // The error text ("errno": the C library's macro of that name forbids the plain name).
  std::string errno_;
};

// A confirmation window is wanted.
class ConfirmWindowEvent : public Subject<ConfirmWindowEvent> {
 public:
  // What the window shows and what its buttons run. A button text without a value
  // leaves the label to the window.
  struct UIData {
    std::string DescString;
    std::function<void()> OKCallback;
    std::optional<std::string> OKButtonText;
    bool HasCancelButton = false;
    std::function<void()> CancelCallback;
    std::optional<std::string> CancelButtonText;
    bool HasCloseButton = true;
    bool HasOkButton = true;
  };

  ConfirmWindowEvent& Data(UIData data) {
    UiData = std::move(data);
    return *this;
  }

  std::optional<UIData> UiData;  // none until Data
};

// The device storage is full (no producer in the SDK).
class DiskFullEvent : public Subject<DiskFullEvent> {};

// A stage of one file's resumable download: "finish", or "DiskFullException" or
// "IOException" when writing failed.
class DownloadFileEvent : public Subject<DownloadFileEvent> {
 public:
  // Note the argument order: the byte count comes before `data`.
  DownloadFileEvent& Data(std::string name, std::string stage, std::int64_t bytesDownloaded, std::string data) {
    this->name = std::move(name);
    this->stage = std::move(stage);
    this->bytesDownloaded = bytesDownloaded;
    this->data = std::move(data);
    return *this;
  }

  std::string name;  // the file name
  std::string stage;
  std::string data;
  std::int64_t bytesDownloaded = 0;  // so far; 64 bits, as bundles may exceed 2 GiB
};

}  // namespace BrindleCore::SDKEvents
