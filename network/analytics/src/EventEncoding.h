// The wire form of the analytics records where writing it by hand saves building message
// objects: a queued BiEvent (payload_type and payload only) and the elements of a
// CSendEvents. The bytes are those libprotobuf writes for the same values. Any thread.
#pragma once

#include <google/protobuf/message.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore::Network::BI::internal {

// Replaces `out` with the encoding of a BiEvent with `payloadType` and `payload` (empty
// fields left out), in the storage `out` has when that is large enough.
void EncodeEvent(std::string& out, std::string_view payloadType, std::string_view payload);
// The same with `payload` encoded straight into place.
void EncodeEvent(std::string& out, std::string_view payloadType, const google::protobuf::Message& payload);

// Appends one element of CSendEvents.bi_events (field 1) holding the encoded event.
void AppendBatchElement(std::string& out, std::string_view encodedEvent);

// Whether `encodedEvent` is a BiEvent as EncodeEvent writes it: at most a payload_type
// (ASCII) and then a payload, both non-empty, nothing else. Such an event re-encodes to
// the same bytes, so a batch may take it as it is.
bool IsBareEvent(std::string_view encodedEvent);

// Appends one element of CSendEvents.bi_events holding the bare event `bareEvent` with a
// header (BiEvent.common) whose encoding is `headerHead`, then sequence = `sequence` (left
// out when 0), then `headerTail`. `headerHead` holds the header's fields numbered below
// sequence's, `headerTail` those above it, each as libprotobuf encodes them.
void AppendHeadedBatchElement(std::string& out, std::string_view headerHead, std::uint64_t sequence,
                              std::string_view headerTail, std::string_view bareEvent);

// The encoded events of the bi_events elements of `batch` (an encoded CSendEvents without
// sent_at, such as those written above), in order, pointing into `batch`; nullopt when it
// holds anything else or breaks off.
std::optional<std::vector<std::string_view>> BatchElements(std::string_view batch);

// The encoding of a CSendEvents whose bi_events encode to `batch` (a CSendEvents without
// sent_at), with sent_at = `sentAt` (left out when 0, as libprotobuf leaves a default out).
std::string EncodeWithSentAt(std::string_view batch, std::uint64_t sentAt);

}  // namespace BrindleCore::Network::BI::internal
