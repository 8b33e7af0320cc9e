/*
 * Turns the pieces gathered while a failed read unwinds into one bounded, readable path.
 */
#include "JsonPath.h"

#include "engine/Text.h"

namespace engine {

void JsonPath::AddMember(std::string_view name) {
  pieces_.push_back('.' + PrintableText(name, kMaxNameBytes));
}

void JsonPath::AddIndex(std::size_t index) { pieces_.push_back('[' + std::to_string(index) + ']'); }

std::string JsonPath::Text() const {
  std::string path;
  auto append = [&](std::size_t fromOuter, std::size_t toOuter) {
    // Counts from the outermost piece, which was added last and so sits at the back.
    for (std::size_t outer = fromOuter; outer < toOuter; ++outer) path += pieces_[pieces_.size() - 1 - outer];
  };
  // With ten pieces, 0 to 3 and 6 to 9 are kept.
  if (pieces_.size() > 2 * kEndPieces) {
    append(0, kEndPieces);
    path += "...";
    append(pieces_.size() - kEndPieces, pieces_.size());
  } else {
    append(0, pieces_.size());
  }
  if (path.starts_with('.')) path.erase(0, 1);
  return path;
}

}  // namespace engine
