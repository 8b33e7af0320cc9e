// The errors the configuration code raises to its callers besides the table reader's
// (core's TableReadError): an argument outside the values an operation takes, a key a
// lookup does not know, and an object of another type than the operation needs. Any
// thread.
#pragma once

#include "core/CipherErrors.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace BrindleCore::Config {

// An argument outside its range; ParamName() names the parameter ("t", "subModule") and
// ActualValue() gives the value as text, which the message shows too.
class ArgumentOutOfRangeError : public BrindleCore::ArgumentError {
 public:
  ArgumentOutOfRangeError(std::string paramName, std::string actualValue, std::string_view problem = {})
      : BrindleCore::ArgumentError(std::move(paramName),
                                   std::string(problem.empty() ? "Specified argument was out of the range of valid values."
                                                               : problem) +
                                       " Actual value was " + actualValue + "."),
        actualValue_(std::move(actualValue)) {}

  const std::string& ActualValue() const { return actualValue_; }

 private:
  std::string actualValue_;
};

// A lookup by a key the collection does not hold; the message names the key.
class KeyNotFoundError : public std::out_of_range {
 public:
  explicit KeyNotFoundError(std::string_view key)
      : std::out_of_range("The given key '" + std::string(key) + "' was not present in the dictionary.") {}
};

// An object that is not of the type the operation needs; the message names both.
class InvalidCastError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace BrindleCore::Config
