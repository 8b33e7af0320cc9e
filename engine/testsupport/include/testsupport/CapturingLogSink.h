// Captures engine log lines while it is alive (installs itself, restores the previous
// sink on destruction). Test-only; the captured lines may be read from any thread.
#pragma once

#include "engine/Log.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class CapturingLogSink final : public engine::LogSink {
 public:
  struct Line {
    engine::LogType type;
    std::string message;
    std::string stackTrace;
  };

  // Echo: also pass lines on to stderr, so a failing test still shows them.
  explicit CapturingLogSink(bool echo = true);
  ~CapturingLogSink() override;

  void Write(engine::LogType type, std::string_view message, std::string_view stackTrace) override;

  std::vector<Line> Lines() const;
  // Lines of one type, messages only.
  std::vector<std::string> Messages(engine::LogType type) const;
  // True when some line of the type contains the fragment.
  bool Contains(engine::LogType type, std::string_view fragment) const;
  void Clear();

 private:
  engine::LogSink* previous_;
  bool echo_;
  mutable std::mutex mutex_;
  std::vector<Line> lines_;  // Guarded by mutex_
};

}  // namespace testsupport
