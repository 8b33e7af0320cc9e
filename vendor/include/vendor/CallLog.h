// The record of every call made to a simulated vendor SDK: class, method and arguments as
// text, in call order, for tests to inspect. Any thread (one mutex).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vendor {

struct RecordedCall {
  std::string className;
  std::string method;
  std::vector<std::string> arguments;  // each as text ("true", "42", an object's "<class>@<n>")
};

class CallLog {
 public:
  static void Record(std::string className, std::string method, std::vector<std::string> arguments);
  // A copy of every call recorded since the last Clear, oldest first.
  static std::vector<RecordedCall> Calls();
  // The calls of one method of one class, oldest first.
  static std::vector<RecordedCall> CallsOf(std::string_view className, std::string_view method);
  static void Clear();
};

}  // namespace vendor
