/*
 * Builds fonts described by a few metrics: advance, line height and size. Build parses .json and
 * .asset files, the latter once ReadBlob has accepted their kind, while any other extension gives
 * a font from its name alone, without a look at the bytes. The constructor puts defaults in place
 * of metrics that are not positive.
 */
#include "engine/Font.h"

#include "engine/BlobAssets.h"

#include <boost/json.hpp>

namespace engine {

Font::Font(std::string name, float advance, float lineHeight, int size)
    : Object(std::move(name)),
      advance_(advance > 0 ? advance : 0.5f),
      lineHeight_(lineHeight > 0 ? lineHeight : 1.2f),
      size_(size > 0 ? size : 0) {}

const std::shared_ptr<Font>& Font::Default() {
  // Made on the first call and shared by later ones; C++ makes this initialisation thread-safe.
  static const std::shared_ptr<Font> font = std::make_shared<Font>("Default");
  return font;
}

std::shared_ptr<Font> ResourceKind<Font>::Build(ResourceFile& file) {
  const std::string_view fileName = file.FileName();
  if (fileName.ends_with(".asset")) {
    std::string text;
    // Called for its check and its logging; the metrics are parsed from file.bytes below.
    if (!internal::ReadBlob(file, kFontAssetKind, false, &text)) return nullptr;
  } else if (!fileName.ends_with(".json")) {
    return std::make_shared<Font>(std::string(file.name));
  }
  boost::system::error_code ec;
  const boost::json::value value = boost::json::parse(internal::StripUtf8Bom(file.bytes), ec);
  if (ec || !value.is_object()) {
    internal::LogUnreadable(file, "font", ec ? ec.message() : "expected an object");
    return nullptr;
  }
  const boost::json::object& object = value.get_object();
  // An absent key gives the fallback unchecked, while a present but bad one clears ok. So leaving
  // "size" out yields 0, but writing "size": 0 is refused.
  auto number = [&](const char* key, double fallback, bool& ok) {
    const boost::json::value* v = object.if_contains(key);
    if (v == nullptr) return fallback;
    if (!v->is_number() || v->to_number<double>() <= 0 || v->to_number<double>() > 1000) {
      ok = false;
      return fallback;
    }
    return v->to_number<double>();
  };
  bool ok = true;
  const double advance = number("advance", 0.5, ok);
  const double lineHeight = number("lineHeight", 1.2, ok);
  const double size = number("size", 0, ok);
  if (!ok) {
    internal::LogUnreadable(file, "font", "advance, lineHeight and size must be numbers in (0, 1000]");
    return nullptr;
  }
  // The size loses its fraction here: 12.9 becomes 12.
  return std::make_shared<Font>(std::string(file.name), static_cast<float>(advance), static_cast<float>(lineHeight),
                                static_cast<int>(size));
}

}  // namespace engine
