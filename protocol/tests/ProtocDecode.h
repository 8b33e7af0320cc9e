// Test helper: decodes encoded protocol messages with protoc itself, a decoder that shares
// no code with the generated classes, so a golden encoding can be checked against it.
// Test-only; any thread (each call runs its own protoc process).
#pragma once

#include <string>
#include <string_view>

// Runs `protoc --decode=<messageFullName> -I <schemas dir> <file>.proto` with `bytes` on
// protoc's standard input (<file> is the schema declaring the type, or every schema when
// the type is not linked into the test) and returns protoc's text output: one "name: value"
// line per field in field-number order, sub-messages and map entries as "name {" ... "}"
// blocks indented by two spaces, enum values by name, strings quoted and escaped, then
// unknown fields by number.
// messageFullName is the package-qualified name ("BrindleCore.Network.API.Protocol.CLogin").
// Throws std::runtime_error carrying protoc's error output when protoc cannot be started,
// a schema does not compile, the type is unknown or the bytes are not a valid encoding.
std::string ProtocDecode(std::string_view messageFullName, std::string_view bytes);
