/*
 * Decodes batches of analytics events, marks the repeated ones and keeps running totals beside a
 * bounded history. Store decodes a whole batch before it takes the mutex, then updates the totals,
 * the repeat keys and the history in one locked step, and calls the listener once the lock is
 * gone. The reading methods copy their results out under the same mutex, so a reader sees whole
 * batches.
 */
#include "tools/EventSink.h"

#include "protocol/EnumText.h"

#include "wardline2_bi.pb.h"

#include <google/protobuf/descriptor.h>

#include <limits>
#include <utility>

namespace tools {
namespace {

namespace P = BrindleCore::Network::API::Protocol;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// The member type's name of the set case of the envelope's oneof "payload"; "None".
std::string MemberOf(const Message& envelope, const FieldDescriptor** set) {
  const google::protobuf::OneofDescriptor* oneof = envelope.GetDescriptor()->FindOneofByName("payload");
  const FieldDescriptor* field =
      oneof != nullptr ? envelope.GetReflection()->GetOneofFieldDescriptor(envelope, oneof) : nullptr;
  *set = field;
  // A set case that is not a message also gives "None", although `*set` then points to its field.
  return field != nullptr && field->message_type() != nullptr ? field->message_type()->name() : "None";
}

// The zero bytes keep neighbouring fields apart: created_at 1 with sequence 23 and created_at 12
// with sequence 3 would otherwise both read "123". The payload is part of the key, so two events
// with equal headers but different contents are not repeats.
std::string RepeatKey(const P::BiEvent& event) {
  const P::BiEvent::Common& header = event.common();
  std::string key = header.device_id();
  key += '\0';
  key += std::to_string(header.created_at());
  key += '\0';
  key += std::to_string(header.sequence());
  key += '\0';
  key += event.payload_type();
  key += '\0';
  key += event.payload();
  return key;
}

}  // namespace

// A failed decode still returns the event, with `payload` null and the reason in the kind's
// prefix; Store counts such events as unknown by that null.
SinkEvent EventSink::Decode(P::BiEvent received) {
  SinkEvent decoded;
  decoded.event = std::move(received);
  const P::BiEvent& event = decoded.event;
  const std::string& type = event.payload_type();
  std::unique_ptr<Message> payload;
  if (type == P::BiEventCommon::descriptor()->name()) {
    payload = std::make_unique<P::BiEventCommon>();
  } else if (type == wardline2_bi::BiEventWardline2::descriptor()->name()) {
    payload = std::make_unique<wardline2_bi::BiEventWardline2>();
  } else {
    decoded.kind = "unknown:" + type;
    return decoded;
  }
  // Protobuf takes the size as an int, so a longer payload is refused before parsing.
  if (event.payload().size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      !payload->ParseFromString(event.payload())) {
    decoded.kind = "unparsable:" + type;
    return decoded;
  }
  const FieldDescriptor* set = nullptr;
  decoded.kind = type + "." + MemberOf(*payload, &set);
  if (const auto* game = dynamic_cast<const wardline2_bi::BiEventWardline2*>(payload.get());
      game != nullptr && game->has_game_event()) {
    decoded.kind += "." + P::EnumText(game->game_event().game_event_type());
  }
  decoded.payload = std::move(payload);
  return decoded;
}

// Copies the batch so that the caller's stays intact, then takes the moving path.
SinkBatch EventSink::Store(const P::CSendEvents& batch) { return Store(P::CSendEvents(batch)); }

// Every event is kept, so each is moved into its record rather than copied: a copy of a
// 128-event batch with its headers costs as much as the rest of the batch's handling.
SinkBatch EventSink::Store(P::CSendEvents&& batch) {
  // Parsing needs no shared state, so it stays outside the lock and readers wait only for the
  // bookkeeping.
  std::vector<SinkEvent> decoded;
  decoded.reserve(static_cast<std::size_t>(batch.bi_events_size()));
  for (P::BiEvent& event : *batch.mutable_bi_events()) decoded.push_back(Decode(std::move(event)));

  SinkBatch summary;
  std::function<void(const SinkBatch&)> listener;
  {
    std::lock_guard lock(mutex_);
    ++batches_;
    for (SinkEvent& event : decoded) {
      std::string key = RepeatKey(event.event);
      // A repeat is kept and counted like any other event, only marked. It does not renew its
      // key's place in seenOrder_, so keys leave in the order of their first arrival.
      event.repeat = seen_.contains(key);
      if (!event.repeat) {
        // The oldest key makes room for the newest.
        if (seenOrder_.size() == repeatKeys_) {
          // The erase reads the front key, so it has to come before the pop.
          seen_.erase(seenOrder_.front());
          seenOrder_.pop_front();
        }
        seen_.insert(key);
        seenOrder_.push_back(std::move(key));
      }
      ++summary.events;
      if (event.repeat) ++summary.repeats;
      if (event.payload == nullptr) ++summary.unknown;
      ++summary.kinds[event.kind];
      ++kinds_[event.kind];
      // Moved last, because the counts above still read the event's kind and payload.
      kept_.push_back(std::move(event));
      while (kept_.size() > keptEvents_) kept_.pop_front();
    }
    events_ += summary.events;
    repeats_ += summary.repeats;
    unknown_ += summary.unknown;
    // The copy lets the listener call back into the sink without locking mutex_ twice, and keeps
    // it valid if SetBatchListener replaces it meanwhile.
    listener = listener_;
  }
  if (listener) listener(summary);
  return summary;
}

void EventSink::SetBatchListener(std::function<void(const SinkBatch&)> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

std::size_t EventSink::BatchCount() const {
  std::lock_guard lock(mutex_);
  return batches_;
}

// Includes events that have already dropped out of the kept history.
std::size_t EventSink::EventCount() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::size_t EventSink::RepeatCount() const {
  std::lock_guard lock(mutex_);
  return repeats_;
}

std::size_t EventSink::UnknownCount() const {
  std::lock_guard lock(mutex_);
  return unknown_;
}

std::map<std::string, std::size_t> EventSink::CountsByKind() const {
  std::lock_guard lock(mutex_);
  return {kinds_.begin(), kinds_.end()};
}

std::size_t EventSink::CountOf(std::string_view kind) const {
  std::lock_guard lock(mutex_);
  const auto found = kinds_.find(kind);
  return found == kinds_.end() ? 0 : found->second;
}

std::vector<SinkEvent> EventSink::Events() const {
  std::lock_guard lock(mutex_);
  return {kept_.begin(), kept_.end()};
}

// The listener stays set. The repeat keys are forgotten, so an event sent again after this counts
// as new.
void EventSink::Clear() {
  std::lock_guard lock(mutex_);
  batches_ = events_ = repeats_ = unknown_ = 0;
  kinds_.clear();
  seen_.clear();
  seenOrder_.clear();
  kept_.clear();
}

// Two events of kind A and one of kind B, one of them a repeat, give "3 events (1 repeat, 0
// unknown): A 2, B 1"; an empty batch ends after the bracket.
std::string EventSink::Summary(const SinkBatch& batch) {
  std::string text = std::to_string(batch.events) + (batch.events == 1 ? " event" : " events") + " (" +
                     std::to_string(batch.repeats) + (batch.repeats == 1 ? " repeat, " : " repeats, ") +
                     std::to_string(batch.unknown) + " unknown)";
  const char* separator = ": ";
  for (const auto& [kind, count] : batch.kinds) {
    text += separator + kind + " " + std::to_string(count);
    separator = ", ";
  }
  return text;
}

}  // namespace tools
