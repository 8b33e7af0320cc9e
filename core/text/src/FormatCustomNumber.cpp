// Custom numeric patterns under en-US: digit placeholders "0" and "#", the decimal point,
// group separators and scaling commas, "%" and "‰", scientific "E+0", quoted and escaped
// literals, and up to three sections "positive;negative;zero".
#include "core/internal/FormatInternal.h"
#include "core/Culture.h"

#include <vector>

namespace BrindleCore::internal {
namespace {

using Culture = EnUsCulture;

constexpr std::string_view kPerMille = "\u2030";

bool IsPerMille(std::string_view format, std::size_t at) {
  return format.substr(at, kPerMille.size()) == kPerMille;
}

// Skips a quoted literal whose opening quote is at format[at - 1]; returns the position
// after the closing quote (or the end).
std::size_t SkipQuoted(std::string_view format, std::size_t at, char quote) {
  while (at < format.size() && format[at++] != quote) {
  }
  return at;
}

// The start of section `section` (0 positive, 1 negative, 2 zero). A missing or empty
// section falls back to the first.
std::size_t FindSection(std::string_view format, int section) {
  if (section == 0) return 0;
  std::size_t at = 0;
  while (at < format.size()) {
    const char c = format[at++];
    if (c == '\'' || c == '"') {
      at = SkipQuoted(format, at, c);
    } else if (c == '\\') {
      if (at < format.size()) ++at;
    } else if (c == ';') {
      if (--section != 0) continue;
      if (at < format.size() && format[at] != ';') return at;
      return 0;
    }
  }
  return 0;
}

// What a section asks for, from one scan of its characters.
struct SectionShape {
  int digitCount = 0;           // "0" and "#" placeholders
  int decimalPos = -1;          // placeholders before the decimal point
  int firstDigit = 0x7FFFFFFF;  // index of the first "0"
  int lastDigit = 0;            // index after the last "0"
  bool scientific = false;
  bool thousandSeps = false;
  int scaleAdjust = 0;  // powers of ten from "%", "‰" and scaling commas
};

SectionShape ScanSection(std::string_view format, std::size_t at) {
  SectionShape shape;
  int thousandPos = -1;
  int thousandCount = 0;
  while (at < format.size() && format[at] != ';') {
    const char c = format[at++];
    switch (c) {
      case '#': ++shape.digitCount; break;
      case '0':
        if (shape.firstDigit == 0x7FFFFFFF) shape.firstDigit = shape.digitCount;
        ++shape.digitCount;
        shape.lastDigit = shape.digitCount;
        break;
      case '.':
        if (shape.decimalPos < 0) shape.decimalPos = shape.digitCount;
        break;
      case ',':
        if (shape.digitCount > 0 && shape.decimalPos < 0) {
          if (thousandPos >= 0) {
            if (thousandPos == shape.digitCount) {
              ++thousandCount;
              break;
            }
            shape.thousandSeps = true;
          }
          thousandPos = shape.digitCount;
          thousandCount = 1;
        }
        break;
      case '%': shape.scaleAdjust += 2; break;
      case '\'':
      case '"': at = SkipQuoted(format, at, c); break;
      case '\\':
        if (at < format.size()) ++at;
        break;
      case 'E':
      case 'e':
        if ((at < format.size() && format[at] == '0') ||
            (at + 1 < format.size() && (format[at] == '+' || format[at] == '-') && format[at + 1] == '0')) {
          while (++at < format.size() && format[at] == '0') {
          }
          shape.scientific = true;
        }
        break;
      default:
        if (IsPerMille(format, at - 1)) {
          shape.scaleAdjust += 3;
          at += kPerMille.size() - 1;
        }
        break;
    }
  }
  if (shape.decimalPos < 0) shape.decimalPos = shape.digitCount;
  if (thousandPos >= 0) {
    if (thousandPos == shape.decimalPos) {
      shape.scaleAdjust -= thousandCount * 3;  // commas right before the point divide by 1000
    } else {
      shape.thousandSeps = true;
    }
  }
  return shape;
}

}  // namespace

void AppendCustomNumber(std::string& out, NumberBuffer& number, std::string_view format,
                        bool correctlyRounded) {
  const std::size_t start = out.size();
  std::size_t section = FindSection(format, number.digits.empty() ? 2 : number.negative ? 1 : 0);
  SectionShape shape;
  while (true) {
    shape = ScanSection(format, section);
    if (!number.digits.empty()) {
      number.scale += shape.scaleAdjust;
      const int pos =
          shape.scientific ? shape.digitCount : number.scale + shape.digitCount - shape.decimalPos;
      RoundNumber(number, pos, correctlyRounded);
      if (number.digits.empty()) {
        // Rounded to zero: the zero section, if there is one, writes it.
        const std::size_t zeroSection = FindSection(format, 2);
        if (zeroSection != section) {
          section = zeroSection;
          continue;
        }
      }
    } else {
      if (!number.floating) number.negative = false;
      number.scale = 0;
    }
    break;
  }

  const int decimalPos = shape.decimalPos;
  const int firstDigit = shape.firstDigit < decimalPos ? decimalPos - shape.firstDigit : 0;
  const int lastDigit = shape.lastDigit > decimalPos ? decimalPos - shape.lastDigit : 0;
  int digitPos = shape.scientific ? decimalPos : std::max(number.scale, decimalPos);
  int adjust = shape.scientific ? 0 : number.scale - decimalPos;

  // Where group separators go, counted in digit positions left of the point, highest last.
  std::vector<int> separators;
  if (shape.thousandSeps) {
    const int totalDigits = digitPos + (adjust < 0 ? adjust : 0);
    const int numDigits = std::max(firstDigit, totalDigits);
    for (int at = Culture::GroupSize; numDigits > at; at += Culture::GroupSize) separators.push_back(at);
  }
  int separatorIndex = static_cast<int>(separators.size()) - 1;
  auto groupAfterDigit = [&] {
    if (separatorIndex >= 0 && digitPos > 1 &&
        digitPos == separators[static_cast<std::size_t>(separatorIndex)] + 1) {
      out += Culture::GroupSeparator;
      --separatorIndex;
    }
  };

  const bool signFirst = number.negative && section == 0 && number.scale != 0;
  if (signFirst) out += Culture::NegativeSign;

  std::size_t next = 0;  // next digit of the buffer
  auto nextDigit = [&]() -> char { return next < number.digits.size() ? number.digits[next++] : '\0'; };
  bool decimalWritten = false;
  bool scientific = shape.scientific;
  std::size_t at = section;
  while (at < format.size() && format[at] != ';') {
    const char c = format[at++];
    if (adjust > 0 && (c == '#' || c == '0' || c == '.')) {
      // More integer digits than placeholders: the first placeholder writes the surplus.
      for (; adjust > 0; --adjust, --digitPos) {
        const char digit = nextDigit();
        out += digit != '\0' ? digit : '0';
        groupAfterDigit();
      }
    }
    switch (c) {
      case '#':
      case '0': {
        char digit;
        if (adjust < 0) {
          ++adjust;
          digit = digitPos <= firstDigit ? '0' : '\0';
        } else {
          digit = nextDigit();
          if (digit == '\0' && digitPos > lastDigit) digit = '0';
        }
        if (digit != '\0') {
          out += digit;
          groupAfterDigit();
        }
        --digitPos;
        break;
      }
      case '.':
        // Only the first point counts; it shows when "0" places follow or digits remain.
        if (digitPos == 0 && !decimalWritten &&
            (lastDigit < 0 || (decimalPos < shape.digitCount && next < number.digits.size()))) {
          out += Culture::DecimalSeparator;
          decimalWritten = true;
        }
        break;
      case '%': out += Culture::PercentSymbol; break;
      case ',': break;
      case '\'':
      case '"':
        while (at < format.size() && format[at] != c) out += format[at++];
        if (at < format.size()) ++at;
        break;
      case '\\':
        if (at < format.size()) out += format[at++];
        break;
      case 'E':
      case 'e': {
        if (!scientific) {
          out += c;
          if (at < format.size()) {
            if (format[at] == '+' || format[at] == '-') out += format[at++];
            while (at < format.size() && format[at] == '0') out += format[at++];
          }
          break;
        }
        bool positiveSign = false;
        int zeros = 0;
        if (at < format.size() && format[at] == '0') {
          zeros = 1;
        } else if (at + 1 < format.size() && (format[at] == '+' || format[at] == '-') &&
                   format[at + 1] == '0') {
          positiveSign = format[at] == '+';
        } else {
          out += c;
          break;
        }
        while (++at < format.size() && format[at] == '0') ++zeros;
        const int exponent = number.digits.empty() ? 0 : number.scale - decimalPos;
        AppendExponent(out, exponent, c, std::min(zeros, 10), positiveSign);
        scientific = false;
        break;
      }
      default:
        if (IsPerMille(format, at - 1)) {
          out += Culture::PerMilleSymbol;
          at += kPerMille.size() - 1;
        } else {
          out += c;
        }
        break;
    }
  }
  // A negative zero (floating point only) keeps its sign.
  if (number.negative && section == 0 && number.scale == 0 && out.size() > start) {
    out.insert(start, Culture::NegativeSign);
  }
}

}  // namespace BrindleCore::internal
