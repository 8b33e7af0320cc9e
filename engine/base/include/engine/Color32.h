// A colour as four 8-bit channels (red, green, blue, alpha), the form platform APIs take
// (a notification's accent colour, say). Plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;

  // "#RRGGBBAA" in upper-case hex.
  std::string ToHex() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "#";
    for (const std::uint8_t channel : {r, g, b, a}) {
      text += kDigits[channel >> 4];
      text += kDigits[channel & 0xF];
    }
    return text;
  }
  friend bool operator==(const Color32&, const Color32&) = default;
};

}  // namespace engine
