// The local game server's analytics sink: every CSendEvents batch that reaches "/bi", its
// events decoded and counted by kind, repeats recognised, and the decoded events kept
// (the newest, up to a bound) for tests to read. Any thread (one mutex).
#pragma once

#include "bi.pb.h"

#include <google/protobuf/message.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tools {

// One event as the sink received it.
struct SinkEvent {
  BrindleCore::Network::API::Protocol::BiEvent event;
  // "BiEventCommon.<member type>" ("BiEventCommon.SessionEvent"), "BiEventWardline2.<payload
  // type>", for a game event followed by ".<type text>"
  // ("BiEventWardline2.GameEvent.GameEventLoadingStart"); "<payload_type>.None" for a known
  // envelope with no member set; "unknown:<payload_type>" or "unparsable:<payload_type>".
  std::string kind;
  // The decoded payload; null for an unknown or unparsable one.
  std::shared_ptr<const google::protobuf::Message> payload;
  // An event with the same header device_id, created_at and sequence and the same payload
  // type and bytes came before, among the newest repeatKeys ones the sink remembers.
  bool repeat = false;
};

// What one stored batch held.
struct SinkBatch {
  std::size_t events = 0;
  std::size_t repeats = 0;
  std::size_t unknown = 0;  // unknown or unparsable payloads
  std::map<std::string, std::size_t> kinds;
};

class EventSink {
 public:
  static constexpr std::size_t kDefaultKeptEvents = 100'000;
  // How many events' keys repeats are looked for among: a client repeats a batch soon after
  // it was sent, and a long-running server must not keep every key it has seen.
  static constexpr std::size_t kDefaultRepeatKeys = 100'000;

  // Keeps the newest `keptEvents` events and the keys of the newest `repeatKeys` distinct
  // events (at least one of each).
  explicit EventSink(std::size_t keptEvents = kDefaultKeptEvents, std::size_t repeatKeys = kDefaultRepeatKeys)
      : keptEvents_(keptEvents), repeatKeys_(std::max<std::size_t>(1, repeatKeys)) {}

  // Stores every event of `batch`, whatever its payloads hold, and tells the listener.
  SinkBatch Store(const BrindleCore::Network::API::Protocol::CSendEvents& batch);
  // The same, taking the events out of `batch` instead of copying them.
  SinkBatch Store(BrindleCore::Network::API::Protocol::CSendEvents&& batch);

  // Called after each stored batch, on the storing thread, outside the sink's lock.
  void SetBatchListener(std::function<void(const SinkBatch&)> listener);

  std::size_t BatchCount() const;
  std::size_t EventCount() const;
  std::size_t RepeatCount() const;
  std::size_t UnknownCount() const;
  std::map<std::string, std::size_t> CountsByKind() const;
  std::size_t CountOf(std::string_view kind) const;
  // The kept events, oldest first.
  std::vector<SinkEvent> Events() const;
  void Clear();

  // The kind and decoded payload of one event (see SinkEvent::kind).
  static SinkEvent Decode(BrindleCore::Network::API::Protocol::BiEvent event);
  // The text of a batch's counts: "3 events (1 repeat, 0 unknown): BiEventCommon.SessionEvent 1, ...".
  static std::string Summary(const SinkBatch& batch);

 private:
  const std::size_t keptEvents_;
  mutable std::mutex mutex_;
  std::size_t batches_ = 0;                    // Guarded by mutex_
  std::size_t events_ = 0;                     // Guarded by mutex_
  std::size_t repeats_ = 0;                    // Guarded by mutex_
  std::size_t unknown_ = 0;                    // Guarded by mutex_
  std::map<std::string, std::size_t, std::less<>> kinds_;  // Guarded by mutex_
  const std::size_t repeatKeys_;
  std::unordered_set<std::string> seen_;       // repeat keys. Guarded by mutex_
  std::deque<std::string> seenOrder_;          // the same keys, oldest first. Guarded by mutex_
  std::deque<SinkEvent> kept_;                 // Guarded by mutex_
  std::function<void(const SinkBatch&)> listener_;  // Guarded by mutex_
};

}  // namespace tools
