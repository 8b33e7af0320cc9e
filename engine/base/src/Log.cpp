/*
 * Passes each log message first to one sink, standard error unless another is set, then to an
 * optional observer. One mutex guards both settings and stays held while the sink writes, so a
 * sink must not log. The observer is called after the lock is released.
 */
#include "engine/Log.h"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

StderrLogSink& DefaultSink() {
  static StderrLogSink sink;
  return sink;
}

LogSink* g_sink = nullptr;           // Guarded by SinkMutex()
Log::Observer g_observer;            // Guarded by SinkMutex()

}  // namespace

std::string_view LogTypeName(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  return "Log";
}

void StderrLogSink::Write(LogType type, std::string_view message, std::string_view stackTrace) {
  std::string line;
  line.reserve(message.size() + stackTrace.size() + 16);
  line += '[';
  line += LogTypeName(type);
  line += "] ";
  line += message;
  line += '\n';
  if (!stackTrace.empty()) {
    line += stackTrace;
    if (stackTrace.back() != '\n') line += '\n';
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void Log::Write(LogType type, std::string_view message, std::string_view stackTrace) {
  // Copied under the lock but called outside it, so an observer can set a new sink or observer
  // without a deadlock.
  Observer observer;
  {
    std::lock_guard lock(SinkMutex());
    (g_sink != nullptr ? *g_sink : static_cast<LogSink&>(DefaultSink())).Write(type, message, stackTrace);
    observer = g_observer;
  }
  if (observer) observer(type, std::string(message), std::string(stackTrace));
}

// Waits for a write in progress, so once this returns no message is still inside the previous
// sink.
LogSink* Log::SetSink(LogSink* sink) {
  std::lock_guard lock(SinkMutex());
  LogSink* previous = g_sink;
  g_sink = sink;
  return previous;
}

void Log::SetObserver(Observer observer) {
  std::lock_guard lock(SinkMutex());
  g_observer = std::move(observer);
}

}  // namespace engine
