// The wire form of the analytics records where writing it by hand saves building message
// objects: a queued BiEvent (payload_type and payload only) and the elements of a
// CSendEvents. The bytes are those libprotobuf writes for the same values. Any thread.
#pragma once

#include <google/protobuf/message.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace BrindleCore::Network::BI::internal {

// Replaces `out` with the encoding of a BiEvent with `payloadType` and `payload` (empty
// fields left out), in the storage `out` has when that is large enough.
void EncodeEvent(std::string& out, std::string_view payloadType, std::string_view payload);
// The same with `payload` encoded straight into place.
void EncodeEvent(std::string& out, std::string_view payloadType, const google::protobuf::Message& payload);

// Appends one element of CSendEvents.bi_events (field 1) holding the encoded event.
void AppendBatchElement(std::string& out, std::string_view encodedEvent);

// The encoding of a CSendEvents whose bi_events encode to `batch` (a CSendEvents without
// sent_at), with sent_at = `sentAt` (left out when 0, as libprotobuf leaves a default out).
std::string EncodeWithSentAt(std::string_view batch, std::uint64_t sentAt);

}  // namespace BrindleCore::Network::BI::internal
