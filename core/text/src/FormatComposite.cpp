// The composite format: literal text with "{index[,alignment][:format]}" items and "{{" /
// "}}" for braces. Each item writes one argument (FormatNumber.cpp, FormatDateTime.cpp),
// padded with blanks to its alignment: right-aligned for a positive width, left-aligned for
// a negative one, widths counted in UTF-16 code units.
#include "core/internal/FormatInternal.h"

#include <string>
#include <variant>

namespace BrindleCore {
namespace {

constexpr int kItemLimit = 1'000'000;  // bound of indexes and alignment widths

// Joins several lambdas into one callable, whose overload resolution picks the branch for the type
// that std::visit hands over.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets the braces in AppendArg deduce the lambda types, which cannot be written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// `position` is a byte offset into the UTF-8 format, unlike alignment widths.
[[noreturn]] void ThrowAt(std::string_view format, std::size_t position, std::string_view what) {
  throw FormatError(std::string(what) + " at position " + std::to_string(position) + " of format \"" +
                    std::string(format) + "\"");
}

// An argument without a value appends nothing, though its item is still padded. Booleans,
// characters and strings ignore `format`, so even a meaningless one raises no error for them.
void AppendArg(std::string& out, const FormatArg& arg, std::string_view format) {
  std::visit(Overloaded{
                 [](std::monostate) {},
                 [&](bool value) { out += value ? "True" : "False"; },
                 [&](std::int64_t value) { internal::AppendSigned(out, value, arg.IntegerBytes(), format); },
                 [&](std::uint64_t value) { internal::AppendUnsigned(out, value, format); },
                 [&](float value) { internal::AppendSingle(out, value, format); },
                 [&](double value) { internal::AppendDouble(out, value, format); },
                 [&](char value) { out += value; },
                 [&](const std::string& value) { out += value; },
                 [&](DateTime value) { internal::AppendDateTime(out, value, format); },
             },
             arg.Get());
}

// Reads a decimal number below kItemLimit at `at`; the first character is a digit.
int ReadItemNumber(std::string_view format, std::size_t& at, std::string_view what) {
  int value = 0;
  while (at < format.size() && format[at] >= '0' && format[at] <= '9') {
    value = value * 10 + (format[at] - '0');
    // Checked at each digit, so `value` is at most 999,999 before the next multiplication and
    // cannot overflow an int, however long the digits run.
    if (value >= kItemLimit) ThrowAt(format, at, std::string(what) + " of 1,000,000 or more");
    ++at;
  }
  return value;
}

}  // namespace

namespace internal {

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // One unit for each character: a two-byte "é" counts 1, while a four-byte character gets a
    // second unit from the next line and counts 2.
    if ((byte & 0xC0) != 0x80) ++units;  // not a continuation byte
    if (byte >= 0xF0) ++units;           // a four-byte sequence is a surrogate pair
  }
  return units;
}

}  // namespace internal

// Writes straight into `out`, so when an item throws, the text appended before it stays there.
void AppendFormat(std::string& out, std::string_view format, std::span<const FormatArg> args) {
  std::size_t at = 0;
  const std::size_t size = format.size();
  while (at < size) {
    // Literal text up to the next brace (a plain loop: find_first_of searches the set of
    // two characters once per character).
    std::size_t brace = at;
    while (brace < size && format[brace] != '{' && format[brace] != '}') ++brace;
    out.append(format, at, brace - at);
    if (brace == size) return;
    at = brace;
    if (format[at] == '}') {
      if (at + 1 < size && format[at + 1] == '}') {
        out += '}';
        at += 2;
        continue;
      }
      ThrowAt(format, at, "unexpected '}'");
    }
    // Doubled braces are taken before items, so "{{{0}}}" reads as "{", the item and "}".
    if (at + 1 < size && format[at + 1] == '{') {
      out += '{';
      at += 2;
      continue;
    }

    // A format item.
    const std::size_t itemStart = at++;
    // Blanks may follow the index but not precede it: "{ 0}" throws.
    if (at >= size || format[at] < '0' || format[at] > '9') ThrowAt(format, at, "expected an argument index");
    const int index = ReadItemNumber(format, at, "argument index");
    while (at < size && format[at] == ' ') ++at;
    int width = 0;
    bool leftAlign = false;
    if (at < size && format[at] == ',') {
      ++at;
      while (at < size && format[at] == ' ') ++at;
      if (at < size && format[at] == '-') {
        leftAlign = true;
        ++at;
      }
      if (at >= size || format[at] < '0' || format[at] > '9')
        ThrowAt(format, at, "expected an alignment width");
      width = ReadItemNumber(format, at, "alignment");
      while (at < size && format[at] == ' ') ++at;
    }
    std::string_view itemFormat;
    // The format runs to the first "}", even within quotes, so it cannot contain a brace. "{0:}"
    // gives an empty format, the same as "{0}".
    if (at < size && format[at] == ':') {
      const std::size_t formatStart = ++at;
      while (at < size && format[at] != '}') {
        if (format[at] == '{') ThrowAt(format, at, "'{' inside the format of an item");
        ++at;
      }
      itemFormat = format.substr(formatStart, at - formatStart);
    }
    // Catches both the end of the text and a stray character such as the "x" in "{0x}"; the
    // position reported is that of the opening brace.
    if (at >= size || format[at] != '}') ThrowAt(format, itemStart, "unclosed format item");
    ++at;
    // Comes after the whole item is parsed, so a malformed item is reported as such even when its
    // index is also too high.
    if (static_cast<std::size_t>(index) >= args.size()) {
      ThrowAt(format, itemStart,
              "argument index " + std::to_string(index) + " beyond the " + std::to_string(args.size()) +
                  " arguments");
    }

    // Kept as an offset because appending may reallocate `out`. It separates this value from the
    // text before it, for measuring and for inserting blanks.
    const std::size_t valueStart = out.size();
    AppendArg(out, args[static_cast<std::size_t>(index)], itemFormat);
    if (width > 0) {
      const std::size_t length = internal::Utf16Length(std::string_view(out).substr(valueStart));
      // Guards the unsigned subtraction, and leaves a value wider than its alignment whole. For
      // "ab", "{0,6}" puts four blanks before it and "{0,-6}" four after it.
      if (length < static_cast<std::size_t>(width)) {
        const std::size_t padding = static_cast<std::size_t>(width) - length;
        if (leftAlign)
          out.append(padding, ' ');
        else
          out.insert(valueStart, padding, ' ');
      }
    }
  }
}

std::string Format(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  // A guess of 16 bytes for each argument that only saves reallocations; longer results still
  // grow.
  out.reserve(format.size() + 16 * args.size());
  AppendFormat(out, format, args);
  return out;
}

// `format` is the bare format of one item, such as "X", not a composite text with braces.
std::string ToString(const FormatArg& arg, std::string_view format) {
  std::string out;
  AppendArg(out, arg, format);
  return out;
}

}  // namespace BrindleCore
