// Reads the serialised fields of a template component ("fields": {...} in a scene
// template) into a component that declares `void ReadFields(FieldReader&)`; the type
// registry calls it (ComponentTypes::Register). Values are JSON:
//   bool, int, float, string    as JSON values
//   Vector2 / Vector3 / Vector4 [x, y] / [x, y, z] / [x, y, z, w]
//   Color                       [r, g, b] or [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA"
//   Rect                        [x, y, width, height]
//   RectOffset                  [left, right, top, bottom]
//   enums                       their number
//   NodeRef, ComponentRef<T>    a path relative to the component's node (References.h)
//   AssetRef<T>                 a resource path
// Any thread (it touches nothing but its own document).
#pragma once

#include "engine/Math.h"
#include "engine/References.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class FieldReader {
 public:
  // Parses the fields object; malformed JSON or a value that is not an object becomes
  // the reader's error, and every Read then finds nothing.
  explicit FieldReader(std::string_view json);
  ~FieldReader();
  FieldReader(FieldReader&&) noexcept;
  FieldReader& operator=(FieldReader&&) noexcept;

  // Each Read returns true and sets `out` when the member is present and of the right
  // shape. An absent member leaves `out` alone and returns false; a present one of the
  // wrong shape does the same and records an error naming the member (the first error
  // is kept).
  bool Read(std::string_view name, bool& out);
  bool Read(std::string_view name, int& out);
  bool Read(std::string_view name, float& out);
  bool Read(std::string_view name, std::string& out);
  bool Read(std::string_view name, Vector2& out);
  bool Read(std::string_view name, Vector3& out);
  bool Read(std::string_view name, Vector4& out);
  bool Read(std::string_view name, Color& out);
  bool Read(std::string_view name, Rect& out);
  bool Read(std::string_view name, RectOffset& out);
  bool Read(std::string_view name, std::vector<std::string>& out);
  bool Read(std::string_view name, NodeRef& out);
  bool Read(std::string_view name, ComponentRefBase& out);
  bool Read(std::string_view name, AssetRefBase& out);
  template <class E>
    requires std::is_enum_v<E>
  bool Read(std::string_view name, E& out) {
    int number = 0;
    if (!Read(name, number)) return false;
    out = static_cast<E>(number);
    return true;
  }
  // The member as a list of objects, one reader each (the options of a drop-down); empty
  // when absent or not a list of objects (the latter recorded as an error).
  std::vector<FieldReader> ReadObjects(std::string_view name);

  // Empty when every read so far went well.
  const std::string& Error() const { return error_; }

 private:
  struct Document;
  FieldReader() = default;
  // The float components of an array member of `count` numbers (or `minCount`..count).
  bool ReadNumbers(std::string_view name, float* out, std::size_t minCount, std::size_t count);
  void Fail(std::string_view name, std::string_view what);

  std::unique_ptr<Document> document_;
  std::string error_;
};

}  // namespace engine
