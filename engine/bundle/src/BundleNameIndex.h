// Finds a bundle's entries by the names assets are asked for, ignoring ASCII case: the
// entry's whole name or its file name (the part after the last "/"), with or without an
// extension. Built once per open bundle, as open-addressing tables of entry numbers over
// the reader's own names (no copies of them); used on the main thread (look-ups share a
// buffer).
#pragma once

#include "engine/Bundle.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::internal {

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix);

class BundleNameIndex {
 public:
  // REQUIRES: `reader` outlives the index.
  explicit BundleNameIndex(const BundleReader& reader);

  // The first of the extensions, in order, for which an entry is named `name` (when it
  // ends in the extension) or `name` plus the extension; -1 when none is.
  long FindTyped(std::string_view name, std::span<const std::string_view> extensions) const;
  // An entry named `name`, else one named `name` plus one extension; -1 when none is.
  long FindAny(std::string_view name) const;

 private:
  // Which part of an entry's name a table holds.
  enum class Part { kWhole, kFile, kWholeStem, kFileStem };

  // A table of entry number + 1 (0: a free slot), a power of two at least twice the count
  // of names it holds; among names alike the first written is found.
  struct Table {
    std::vector<std::uint32_t> slots;
    Part part;
  };

  std::string_view PartOf(std::size_t index, Part part) const;
  void Fill(Table& table, Part part) const;
  long Lookup(const Table& table, std::string_view lowered) const;
  // An entry whose whole name, else whose file name, is `lowered`; the first written wins.
  long Exact(std::string_view lowered) const;

  const BundleReader& reader_;
  Table whole_{{}, Part::kWhole}, file_{{}, Part::kFile};
  // The names without their last extension, which only FindAny asks for: built then.
  mutable Table wholeStem_{{}, Part::kWholeStem}, fileStem_{{}, Part::kFileStem};
  mutable bool stemsBuilt_ = false;
  // The candidate names of a look-up, kept so that look-ups do not allocate.
  mutable std::string scratch_;
};

}  // namespace engine::internal
