// The engine log: levelled lines to a replaceable sink (stderr by default).
// Every function here may be called from any thread; sinks are called one at a time.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Numbered as the engine numbers its log types.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

// Text form used in log lines: "Error", "Assert", "Warning", "Log", "Exception".
std::string_view LogTypeName(LogType type);

// Receives every log line. Write is never called concurrently with itself.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(LogType type, std::string_view message, std::string_view stackTrace) = 0;
};

// Writes "[Warning] text" lines to stderr (the default sink).
class StderrLogSink final : public LogSink {
 public:
  void Write(LogType type, std::string_view message, std::string_view stackTrace) override;
};

class Log {
 public:
  static void Info(std::string_view message) { Write(LogType::Log, message); }
  static void Warning(std::string_view message) { Write(LogType::Warning, message); }
  static void Error(std::string_view message) { Write(LogType::Error, message); }
  static void Exception(std::string_view message, std::string_view stackTrace = {}) {
    Write(LogType::Exception, message, stackTrace);
  }
  static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});

  // Replaces the sink and returns the previous one; nullptr restores the stderr sink.
  // The caller keeps ownership and keeps the sink alive while it is installed.
  static LogSink* SetSink(LogSink* sink);

  // One observer besides the sink (the runtime uses it to raise the application's
  // log-message event). Called after the sink, on the logging thread, outside the sink lock.
  using Observer = std::function<void(LogType, const std::string&, const std::string&)>;
  static void SetObserver(Observer observer);
};

}  // namespace engine
