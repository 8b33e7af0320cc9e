// The type of a common analytics game event (bi.proto's BiEventCommon.CommonGameEventType),
// declared without the generated analytics messages, for the headers that only pass it on:
// a header that names the type includes this one, and the code that names its values or
// asks protobuf's traits of it (EnumText) includes "bi.pb.h" first. Any thread.
#pragma once

namespace BrindleCore::Network::API::Protocol {

// An opaque redeclaration of the enum protoc generates (`enum ... : int`), the same type as
// BiEventCommon::CommonGameEventType; src/CommonGameEventType.cpp checks that the two agree.
enum BiEventCommon_CommonGameEventType : int;

}  // namespace BrindleCore::Network::API::Protocol
