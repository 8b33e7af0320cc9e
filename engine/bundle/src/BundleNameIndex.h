// Finds a bundle's entries by the names assets are asked for, ignoring ASCII case: the
// entry's whole name or its file name (the part after the last "/"), with or without an
// extension. Built once per open bundle; used on the main thread (look-ups share a buffer).
#pragma once

#include "engine/Bundle.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::internal {

std::string LowerAscii(std::string_view text);
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix);

class BundleNameIndex {
 public:
  // REQUIRES: `entries` outlives the index.
  explicit BundleNameIndex(const std::vector<BundleEntry>& entries);

  // The first of the extensions, in order, for which an entry is named `name` (when it
  // ends in the extension) or `name` plus the extension; -1 when none is.
  long FindTyped(std::string_view name, std::span<const std::string_view> extensions) const;
  // An entry named `name`, else one named `name` plus one extension; -1 when none is.
  long FindAny(std::string_view name) const;

 private:
  // An entry whose whole name, else whose file name, is `lowered`; the first written wins.
  long Exact(const std::string& lowered) const;

  // The names without their last extension, which only FindAny asks for: built then.
  void BuildStems() const;

  const std::vector<BundleEntry>& entries_;
  std::unordered_map<std::string, std::size_t> whole_, file_;
  mutable std::unordered_map<std::string, std::size_t> wholeStem_, fileStem_;
  mutable bool stemsBuilt_ = false;
  // The candidate names of a look-up, kept so that look-ups do not allocate.
  mutable std::string scratch_;
};

}  // namespace engine::internal
