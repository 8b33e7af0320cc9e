// The errors that the ciphers report to their callers: a missing or unusable argument,
// and a refusal by the cipher itself (key or IV size, input length, padding). Any thread.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace BrindleCore {

// An argument the operation cannot work with; ParamName() names it ("plainText", "Key").
// The message never holds the argument's value.
class ArgumentError : public std::invalid_argument {
 public:
  ArgumentError(std::string paramName, std::string_view problem)
      : std::invalid_argument(std::string(problem) + " (Parameter '" + paramName + "')"),
        paramName_(std::move(paramName)) {}

  const std::string& ParamName() const { return paramName_; }

 private:
  std::string paramName_;
};

// The cipher refused the work: a key or IV of a size it does not take, input of a length
// it cannot decipher, invalid padding (the usual outcome of a wrong key or damaged data),
// or a failure inside the crypto library. The message never holds key material.
class CryptographicError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace BrindleCore
