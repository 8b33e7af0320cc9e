// SHA-1 digests of texts in the two forms the device login sends. Stateless; any thread.
#pragma once

#include <string>
#include <string_view>

class Sha1 {
 public:
  // SHA-1 of the UTF-8 bytes of the text in standard Base64 (28 characters).
  static std::string Hash(std::string_view strToEncrypt);
  // The same digest as 40 lower-case hexadecimal digits.
  static std::string HashEx(std::string_view strToEncrypt);
};
