/*
 * Stands in for the engine's log sink and keeps a copy of each line under a mutex, which the query
 * methods take too, so threads may log while a test reads.
 */
#include "testsupport/CapturingLogSink.h"

namespace testsupport {

CapturingLogSink::CapturingLogSink(bool echo) : previous_(engine::Log::SetSink(this)), echo_(echo) {}

// Nested captures must end in reverse order of creation, since each puts back the sink it found.
CapturingLogSink::~CapturingLogSink() { engine::Log::SetSink(previous_); }

void CapturingLogSink::Write(engine::LogType type, std::string_view message, std::string_view stackTrace) {
  // Echoing happens before the lock is taken, so slow output does not hold up readers.
  if (echo_) engine::StderrLogSink().Write(type, message, stackTrace);
  std::lock_guard lock(mutex_);
  lines_.push_back({type, std::string(message), std::string(stackTrace)});
}

std::vector<CapturingLogSink::Line> CapturingLogSink::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> CapturingLogSink::Messages(engine::LogType type) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const Line& line : lines_) {
    if (line.type == type) out.push_back(line.message);
  }
  return out;
}

bool CapturingLogSink::Contains(engine::LogType type, std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  for (const Line& line : lines_) {
    // An empty fragment matches any line of the type.
    if (line.type == type && line.message.find(fragment) != std::string::npos) return true;
  }
  return false;
}

void CapturingLogSink::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace testsupport
