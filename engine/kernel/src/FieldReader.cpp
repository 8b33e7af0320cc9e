/*
 * Turns the fields of a JSON object into typed values. The constructor parses the text once, and
 * each Read then looks up one field, checks its type and shape, and converts it. The vector,
 * colour and rectangle overloads share ReadNumbers, while the reference overloads go through the
 * string one. A Read returns true only when it has stored a value; otherwise the target keeps what
 * it held, so callers can preset defaults. The first problem met is kept in error_, and an absent
 * field does not count as one.
 */
#include "engine/FieldReader.h"

#include <boost/json.hpp>

#include <cmath>
#include <limits>

namespace engine {

struct FieldReader::Document {
  boost::json::object object;
};

namespace {

// Accepts all three number kinds that boost::json produces, so 2 and 2.0 both work for a float
// field.
bool AsFloat(const boost::json::value& value, float& out) {
  double number = 0;
  if (value.is_double()) {
    number = value.get_double();
  } else if (value.is_int64()) {
    number = static_cast<double>(value.get_int64());
  } else if (value.is_uint64()) {
    number = static_cast<double>(value.get_uint64());
  } else {
    return false;
  }
  // Checked before the cast, because converting a double outside float's range is undefined
  // behaviour: 1e39 is refused here.
  if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(number);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#RRGGBB" or "#RRGGBBAA".
bool ParseHexColor(std::string_view text, Color& out) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
  float channels[4] = {0, 0, 0, 1};
  // Each pass takes two digits after the '#': 7 characters give three passes and 9 give four, so
  // without alpha channels[3] stays 1. "#FF8000" becomes 255/255 = 1, 128/255 = about 0.502, 0 and
  // alpha 1.
  for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
    const int high = HexDigit(text[1 + i * 2]);
    const int low = HexDigit(text[2 + i * 2]);
    if (high < 0 || low < 0) return false;
    channels[i] = static_cast<float>(high * 16 + low) / 255.0f;
  }
  out = {channels[0], channels[1], channels[2], channels[3]};
  return true;
}

}  // namespace

// On malformed text or a top-level value that is not an object, the document stays an empty
// object: every later Read finds nothing and returns false, and error_ tells the reason.
FieldReader::FieldReader(std::string_view json) : document_(std::make_unique<Document>()) {
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(json, ec);
  if (ec) {
    error_ = "malformed fields: " + ec.message();
  } else if (!value.is_object()) {
    error_ = "fields: expected an object";
  } else {
    document_->object = std::move(value.as_object());
  }
}

// The destructor and the moves are defaulted here, where Document is complete, as the unique_ptr
// needs the full type to delete it.
FieldReader::~FieldReader() = default;
FieldReader::FieldReader(FieldReader&&) noexcept = default;
FieldReader& FieldReader::operator=(FieldReader&&) noexcept = default;

// Keeps the first error only, so a parse error or the earliest bad field is not hidden by later
// ones.
void FieldReader::Fail(std::string_view name, std::string_view what) {
  if (!error_.empty()) return;
  error_ = std::string(name) + ": " + std::string(what);
}

// Declares `value` in the calling function and makes that function return false, with no error
// recorded, when the field is absent or the reader holds no document (after being moved from, for
// example). The argument must be a string_view, since its data() and size() are used.
#define BRINDLE_FIELD_LOOKUP(name)                                \
  if (document_ == nullptr) return false;                         \
  const boost::json::value* value = document_->object.if_contains( \
      boost::json::string_view(name.data(), name.size()));        \
  if (value == nullptr) return false

bool FieldReader::Read(std::string_view name, bool& out) {
  BRINDLE_FIELD_LOOKUP(name);
  if (!value->is_bool()) {
    Fail(name, "expected true or false");
    return false;
  }
  out = value->get_bool();
  return true;
}

bool FieldReader::Read(std::string_view name, int& out) {
  BRINDLE_FIELD_LOOKUP(name);
  // The kind is tested first because get_int64 needs a value of that kind. A number written as 5.0
  // is parsed as a double and refused, and so is 3000000000, which fits int64 but not a 32-bit
  // int.
  if (!value->is_int64() || value->get_int64() < std::numeric_limits<int>::min() ||
      value->get_int64() > std::numeric_limits<int>::max()) {
    Fail(name, "expected an integer");
    return false;
  }
  out = static_cast<int>(value->get_int64());
  return true;
}

bool FieldReader::Read(std::string_view name, float& out) {
  BRINDLE_FIELD_LOOKUP(name);
  float number = 0;
  if (!AsFloat(*value, number)) {
    Fail(name, "expected a number");
    return false;
  }
  out = number;
  return true;
}

bool FieldReader::Read(std::string_view name, std::string& out) {
  BRINDLE_FIELD_LOOKUP(name);
  if (!value->is_string()) {
    Fail(name, "expected a string");
    return false;
  }
  out = std::string(value->get_string());
  return true;
}

// Reads between minCount and count numbers. `out` is written only after every element has
// converted, and only as many entries as the array holds, so the caller's presets remain in the
// rest. Callers must keep count at 4 or below, the size of the local buffer.
bool FieldReader::ReadNumbers(std::string_view name, float* out, std::size_t minCount, std::size_t count) {
  BRINDLE_FIELD_LOOKUP(name);
  const std::string expected = "expected an array of " +
                               (minCount == count ? std::to_string(count)
                                                  : std::to_string(minCount) + " or " + std::to_string(count)) +
                               " numbers";
  if (!value->is_array()) {
    Fail(name, expected);
    return false;
  }
  const boost::json::array& array = value->get_array();
  if (array.size() < minCount || array.size() > count) {
    Fail(name, expected);
    return false;
  }
  float numbers[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (!AsFloat(array[i], numbers[i])) {
      Fail(name, expected);
      return false;
    }
  }
  for (std::size_t i = 0; i < array.size(); ++i) out[i] = numbers[i];
  return true;
}

bool FieldReader::Read(std::string_view name, Vector2& out) {
  float v[2] = {out.x, out.y};
  if (!ReadNumbers(name, v, 2, 2)) return false;
  out = {v[0], v[1]};
  return true;
}

bool FieldReader::Read(std::string_view name, Vector3& out) {
  float v[3] = {out.x, out.y, out.z};
  if (!ReadNumbers(name, v, 3, 3)) return false;
  out = {v[0], v[1], v[2]};
  return true;
}

bool FieldReader::Read(std::string_view name, Vector4& out) {
  float v[4] = {out.x, out.y, out.z, out.w};
  if (!ReadNumbers(name, v, 4, 4)) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

// A string value is taken as a hex colour and settled here; anything else, an absent field
// included, falls through to the array form.
bool FieldReader::Read(std::string_view name, Color& out) {
  if (document_ != nullptr) {
    const boost::json::value* value = document_->object.if_contains(boost::json::string_view(name.data(), name.size()));
    if (value != nullptr && value->is_string()) {
      Color parsed;
      if (!ParseHexColor(std::string_view(value->get_string()), parsed)) {
        Fail(name, "expected \"#RRGGBB\" or \"#RRGGBBAA\"");
        return false;
      }
      out = parsed;
      return true;
    }
  }
  // Alpha is preset to 1 and not to out.a, so an array of three numbers gives an opaque colour
  // whatever the target held before.
  float v[4] = {out.r, out.g, out.b, 1};
  if (!ReadNumbers(name, v, 3, 4)) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

bool FieldReader::Read(std::string_view name, Rect& out) {
  float v[4] = {out.x, out.y, out.width, out.height};
  if (!ReadNumbers(name, v, 4, 4)) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

bool FieldReader::Read(std::string_view name, RectOffset& out) {
  float v[4] = {0, 0, 0, 0};
  if (!ReadNumbers(name, v, 4, 4)) return false;
  // The numbers arrive as floats, so 4.0 passes and 2.5 is reported instead of being cut to 2 by
  // the casts below.
  for (float component : v) {
    if (component != std::floor(component)) {
      Fail(name, "expected whole numbers");
      return false;
    }
  }
  out = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
  return true;
}

bool FieldReader::Read(std::string_view name, std::vector<std::string>& out) {
  BRINDLE_FIELD_LOOKUP(name);
  if (!value->is_array()) {
    Fail(name, "expected an array of strings");
    return false;
  }
  // Collected aside so that a bad item halfway leaves `out` as it was; an empty array does replace
  // `out` with an empty list.
  std::vector<std::string> items;
  for (const boost::json::value& item : value->get_array()) {
    if (!item.is_string()) {
      Fail(name, "expected an array of strings");
      return false;
    }
    items.emplace_back(item.get_string());
  }
  out = std::move(items);
  return true;
}

// Only stores the path text in the reference; nothing is looked up here. A value that is not a
// string fails in the string overload, which records the error.
bool FieldReader::Read(std::string_view name, NodeRef& out) {
  std::string path;
  if (!Read(name, path)) return false;
  out.SetPath(std::move(path));
  return true;
}

bool FieldReader::Read(std::string_view name, ComponentRefBase& out) {
  std::string path;
  if (!Read(name, path)) return false;
  out.SetPath(std::move(path));
  return true;
}

bool FieldReader::Read(std::string_view name, AssetRefBase& out) {
  std::string path;
  if (!Read(name, path)) return false;
  out.SetPath(std::move(path));
  return true;
}

// An absent field and an empty array both give an empty list without an error. One item that is
// not an object discards the readers already built.
std::vector<FieldReader> FieldReader::ReadObjects(std::string_view name) {
  std::vector<FieldReader> out;
  if (document_ == nullptr) return out;
  const boost::json::value* value = document_->object.if_contains(boost::json::string_view(name.data(), name.size()));
  if (value == nullptr) return out;
  if (!value->is_array()) {
    Fail(name, "expected an array of objects");
    return out;
  }
  for (const boost::json::value& item : value->get_array()) {
    if (!item.is_object()) {
      Fail(name, "expected an array of objects");
      return {};
    }
    // Each reader gets its own copy of the item, so it does not depend on this reader's lifetime.
    // Errors met while reading from it are recorded in it, not here.
    FieldReader reader;
    reader.document_ = std::make_unique<Document>();
    reader.document_->object = item.get_object();
    out.push_back(std::move(reader));
  }
  return out;
}

#undef BRINDLE_FIELD_LOOKUP

}  // namespace engine
