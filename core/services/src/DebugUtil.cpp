/*
 * Turns log calls into one line of local time, optional tag and caller, and message, and hands it
 * to the engine's log. Formatted messages go through Write, ready-made texts through WriteLine;
 * both swallow every exception, so that logging cannot break its caller. GetLogString builds the
 * same kind of line but returns it.
 */
#include "core/DebugUtil.h"

#include "core/internal/FormatInternal.h"
#include "core/internal/LocalClock.h"
#include "engine/Log.h"

#include <chrono>
#include <exception>

namespace BrindleCore {
namespace {

// "HH:mm:ss.fff" of the local time now.
void AppendTimeStamp(std::string& out) {
  // The zone offset is in seconds and the clock in milliseconds: an offset of 7200 adds 7,200,000,
  // so 10:00 UTC is written as 12:00.
  const std::int64_t utc = internal::UtcNowMilliseconds();
  const std::chrono::seconds offset = internal::LocalZone().UtcOffsetAt(utc);
  const DateTime local = DateTime::FromUnixMilliseconds(utc + offset.count() * 1000, DateTimeKind::Local);
  internal::AppendDateTime(out, local, "HH:mm:ss.fff");
}

// Writes the time stamp, a blank and `message` at `type`. Never throws.
void WriteLine(engine::LogType type, std::string_view tag, std::string_view caller,
               std::string_view message) {
  try {
    std::string line;
    // The 16 covers the 12-character time stamp, the blank after it and the ": " behind a caller.
    line.reserve(16 + tag.size() + caller.size() + message.size());
    AppendTimeStamp(line);
    line += ' ';
    line += tag;
    if (!caller.empty()) {
      line += caller;
      line += ": ";
    }
    line += message;
    engine::Log::Write(type, line);
  } catch (...) {
    // A log call never fails, not even when the line cannot be built or the sink throws.
  }
}

}  // namespace

// Unlike Write, this catches nothing, so a FormatError reaches the caller.
std::string DebugUtil::GetLogString(std::string_view format, std::span<const FormatArg> args) {
  std::string line;
  line.reserve(16 + format.size() + 16 * args.size());
  AppendTimeStamp(line);
  line += ' ';
  AppendFormat(line, format, args);
  return line;
}

// Does not test LogEnable itself, unlike the overloads that take an exception.
void DebugUtil::Write(Level level, std::string_view format, std::initializer_list<FormatArg> args) {
  try {
    std::string line;
    line.reserve(16 + format.size() + 16 * args.size());
    AppendTimeStamp(line);
    line += ' ';
    const std::size_t messageStart = line.size();
    try {
      AppendFormat(line, format, std::span<const FormatArg>(args.begin(), args.size()));
    } catch (const FormatError& error) {
      // Drops whatever was appended before the format failed, keeping the time stamp; the raw
      // format and the reason then take its place, so the message is not lost.
      line.resize(messageStart);
      line += format;
      line += " [format error: ";
      line += error.what();
      line += ']';
    }
    engine::LogType type = engine::LogType::Log;
    switch (level) {
      case Level::Log: type = engine::LogType::Log; break;
      case Level::Warning: type = engine::LogType::Warning; break;
      case Level::Error: type = engine::LogType::Error; break;
    }
    engine::Log::Write(type, line);
  } catch (...) {
    // A log call never fails, not even when the line cannot be built or the sink throws.
  }
}

void DebugUtil::Log(const std::exception& error) {
  // Relaxed order is enough because the flag guards no other data; another thread may just notice
  // a switch slightly later.
  if (LogEnable.load(std::memory_order_relaxed)) WriteLine(engine::LogType::Log, {}, {}, error.what());
}

void DebugUtil::LogWarning(const std::exception& error) {
  if (LogEnable.load(std::memory_order_relaxed)) WriteLine(engine::LogType::Warning, {}, {}, error.what());
}

void DebugUtil::LogError(const std::exception& error) {
  if (LogEnable.load(std::memory_order_relaxed)) WriteLine(engine::LogType::Error, {}, {}, error.what());
}

// Only logs: execution continues after a failed test.
void DebugUtil::Assert(bool test, std::string_view assertString) {
  if (!test && LogEnable.load(std::memory_order_relaxed))
    WriteLine(engine::LogType::Assert, {}, {}, assertString);
}

// With caller "Shop" and text "open" the line ends in "[G] Shop: open"; an empty caller leaves out
// the name and the colon.
void DebugUtil::LogG(std::string_view str, std::string_view caller) {
  if (LogEnable.load(std::memory_order_relaxed)) WriteLine(engine::LogType::Log, "[G] ", caller, str);
}

void DebugUtil::LogP(std::string_view str, std::string_view caller) {
  if (LogEnable.load(std::memory_order_relaxed)) WriteLine(engine::LogType::Log, "[P] ", caller, str);
}

void DebugUtil::LogY(std::string_view str, std::string_view caller) {
  if (LogEnable.load(std::memory_order_relaxed)) WriteLine(engine::LogType::Log, "[Y] ", caller, str);
}

}  // namespace BrindleCore
