// The logging front of the SDK, the framework and the game logic: format strings with
// numbered placeholders ("{0}", "{1:D2}") and arguments, written to the engine log at the
// matching level, each line led by the local time (GetLogString). Any thread. With
// LogEnable false every output entry point returns at once, formatting nothing.
#pragma once

#include "core/Format.h"

#include <atomic>
#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace engine {
class SceneNode;
}

namespace BrindleCore {

// A log call never fails and never throws: a format that does not match its arguments is
// written as it stands with a note of the fault, and a failure of the sink is swallowed.
class DebugUtil {
 public:
  // Output switch; true from start-up. The game logic reads and sets it.
  static inline std::atomic<bool> LogEnable{true};

  template <class... Args>
  static void Log(std::string_view format, const Args&... args) {
    if (LogEnable.load(std::memory_order_relaxed)) Write(Level::Log, format, {FormatArg(args)...});
  }
  template <class... Args>
  static void LogWarning(std::string_view format, const Args&... args) {
    if (LogEnable.load(std::memory_order_relaxed)) Write(Level::Warning, format, {FormatArg(args)...});
  }
  template <class... Args>
  static void LogError(std::string_view format, const Args&... args) {
    if (LogEnable.load(std::memory_order_relaxed)) Write(Level::Error, format, {FormatArg(args)...});
  }
  // A message given as an exception object: its text.
  static void Log(const std::exception& error);
  static void LogWarning(const std::exception& error);
  static void LogError(const std::exception& error);
  // Reports a fatal condition at error level; does not throw.
  template <class... Args>
  static void ThrowException(std::string_view format, const Args&... args) {
    if (LogEnable.load(std::memory_order_relaxed)) Write(Level::Error, format, {FormatArg(args)...});
  }
  // A false `test` logs `assertString` at assert level; nothing else happens.
  static void Assert(bool test, std::string_view assertString);
  // Tagged message channels: plain messages (not formats) led by "[G] ", "[P] " or
  // "[Y] " and, when given, the calling method's name and ": ".
  static void LogG(std::string_view str, std::string_view caller = {});
  static void LogP(std::string_view str, std::string_view caller = {});
  static void LogY(std::string_view str, std::string_view caller = {});
  template <class... Args>
  static void LogPjTransTip(std::string_view format, const Args&... args) {
    if (LogEnable.load(std::memory_order_relaxed)) Write(Level::Log, format, {FormatArg(args)...});
  }
  // Material repair of the editor; nothing to do at run time.
  static void FixMaterialInEditor(engine::SceneNode* /*go*/) {}

  // The line a sink writes: the local time as "HH:mm:ss.fff", a blank, and the formatted
  // message. Throws FormatError on a malformed format or a missing argument.
  static std::string GetLogString(std::string_view format, std::span<const FormatArg> args);

 private:
  enum class Level { Log, Warning, Error };
  // Formats and writes one line; a malformed format is written as it stands with a note,
  // never thrown: a log call cannot fail.
  static void Write(Level level, std::string_view format, std::initializer_list<FormatArg> args);
};

}  // namespace BrindleCore
