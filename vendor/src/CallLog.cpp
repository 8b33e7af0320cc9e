// The shared record of simulated vendor calls.
#include "vendor/CallLog.h"

#include <mutex>
#include <utility>

namespace vendor {
namespace {

// Keeps one process-wide list of vendor calls in the order they took the lock, which tests can
// read back whole or filtered.
std::mutex g_mutex;
std::vector<RecordedCall> g_calls;  // Guarded by g_mutex

}  // namespace

void CallLog::Record(std::string className, std::string method, std::vector<std::string> arguments) {
  std::lock_guard lock(g_mutex);
  g_calls.emplace_back(std::move(className), std::move(method), std::move(arguments));
}

std::vector<RecordedCall> CallLog::Calls() {
  std::lock_guard lock(g_mutex);
  // Returns a copy made under the lock, so callers can iterate while other threads keep recording.
  return g_calls;
}

std::vector<RecordedCall> CallLog::CallsOf(std::string_view className, std::string_view method) {
  std::lock_guard lock(g_mutex);
  std::vector<RecordedCall> found;
  for (const RecordedCall& call : g_calls) {
    // Both names must match exactly; matches keep their recorded order.
    if (call.className == className && call.method == method) found.push_back(call);
  }
  return found;
}

void CallLog::Clear() {
  std::lock_guard lock(g_mutex);
  g_calls.clear();
}

}  // namespace vendor
