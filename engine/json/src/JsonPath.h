// The member path of a failed JSON read (JsonRead.cpp), and its text for the error. One
// path belongs to one read on one thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Built innermost piece first, as a failure returns up the walk. Names come from the
// document, so the text is made printable and bounded: a document must not be able to forge
// log lines or flood the log through the errors it causes.
class JsonPath {
 public:
  // A name is cut after this many bytes (PrintableText)...
  static constexpr std::size_t kMaxNameBytes = 64;
  // ... and a path longer than twice this many pieces keeps only this many at either end,
  // with "..." between.
  static constexpr std::size_t kEndPieces = 4;

  // The failure lies in member `name` (or map key) of the level above the pieces so far.
  void AddMember(std::string_view name);
  // The failure lies in element `index` of the level above the pieces so far.
  void AddIndex(std::size_t index);

  // "items[3].count", outermost piece first, without a leading dot; "" for the root.
  std::string Text() const;

 private:
  std::vector<std::string> pieces_;  // ".member" or "[index]", innermost first
};

}  // namespace engine
