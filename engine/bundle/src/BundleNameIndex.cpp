#include "BundleNameIndex.h"

#include "NameHash.h"

#include "engine/Text.h"

namespace engine::internal {
namespace {

// `text` lower-cased into `out`, reusing its storage.
void LowerInto(std::string_view text, std::string& out) {
  out.assign(text);
  for (char& c : out) c = LowerAscii(c);
}

}  // namespace

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return suffix.size() <= text.size() && EqualsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

namespace {

// The name without the last extension of its file name; the name itself when it has none.
std::string_view WithoutLastExtension(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  const std::size_t fileStart = slash == std::string_view::npos ? 0 : slash + 1;
  if (dot == std::string_view::npos || dot <= fileStart) return name;
  return name.substr(0, dot);
}

}  // namespace

BundleNameIndex::BundleNameIndex(const BundleReader& reader) : reader_(reader) {
  Fill(whole_, Part::kWhole);
  Fill(file_, Part::kFile);
}

namespace {

bool EqualIgnoringCase(std::string_view entryPart, std::string_view lowered) {
  if (entryPart.size() != lowered.size()) return false;
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    if (LowerAscii(entryPart[i]) != lowered[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view BundleNameIndex::PartOf(std::size_t index, Part part) const {
  std::string_view name = reader_.EntryName(index);
  if (part == Part::kWholeStem || part == Part::kFileStem) {
    const std::string_view stem = WithoutLastExtension(name);
    if (stem.size() == name.size()) return {};  // no extension: not in the stem tables
    name = stem;
  }
  if (part == Part::kFile || part == Part::kFileStem) {
    // A name without a folder is its own file name, which the whole-name table answers
    // first; so the file-name tables hold only the names inside a folder.
    const std::size_t slash = name.rfind('/');
    if (slash == std::string_view::npos) return {};
    name = name.substr(slash + 1);
  }
  return name;
}

void BundleNameIndex::Fill(Table& table, Part part) const {
  const std::size_t count = reader_.EntryCount();
  // Every entry has a whole name (the reader refuses empty ones).
  std::size_t held = part == Part::kWhole ? count : 0;
  for (std::size_t i = 0; part != Part::kWhole && i < count; ++i) held += PartOf(i, part).empty() ? 0 : 1;
  // No names (a bundle without folders, for the file-name tables): look-ups end at once.
  table.slots.clear();
  if (held == 0) return;
  std::size_t size = 2;
  while (size < 2 * held) size *= 2;
  table.slots.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view name = PartOf(i, part);
    if (name.empty()) continue;
    for (std::size_t at = HashName<true>(name) & mask;; at = (at + 1) & mask) {
      std::uint32_t& slot = table.slots[at];
      if (slot == 0) {
        slot = static_cast<std::uint32_t>(i + 1);
        break;
      }
      // A name alike one already held: the first written keeps answering.
      const std::string_view held = PartOf(slot - 1, part);
      if (held.size() == name.size() && EndsWithIgnoringCase(held, name)) break;
    }
  }
}

long BundleNameIndex::Lookup(const Table& table, std::string_view lowered) const {
  if (table.slots.empty()) return -1;
  const std::size_t mask = table.slots.size() - 1;
  for (std::size_t at = HashName<true>(lowered) & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = table.slots[at];
    if (slot == 0) return -1;
    if (EqualIgnoringCase(PartOf(slot - 1, table.part), lowered)) return static_cast<long>(slot - 1);
  }
}

long BundleNameIndex::Exact(std::string_view lowered) const {
  if (const long found = Lookup(whole_, lowered); found >= 0) return found;
  return Lookup(file_, lowered);
}

long BundleNameIndex::FindTyped(std::string_view name, std::span<const std::string_view> extensions) const {
  if (name.empty()) return -1;
  // One buffer for every candidate: the name lower-cased, then with each extension.
  std::string& lowered = scratch_;
  LowerInto(name, lowered);
  const std::size_t nameSize = lowered.size();
  for (std::string_view extension : extensions) {
    lowered.resize(nameSize);
    if (EndsWithIgnoringCase(lowered, extension)) {
      if (const long found = Exact(lowered); found >= 0) return found;
    }
    for (char c : extension) lowered += LowerAscii(c);
    if (const long found = Exact(lowered); found >= 0) return found;
  }
  return -1;
}

long BundleNameIndex::FindAny(std::string_view name) const {
  if (name.empty()) return -1;
  std::string& lowered = scratch_;
  LowerInto(name, lowered);
  if (const long found = Exact(lowered); found >= 0) return found;
  if (!stemsBuilt_) {
    stemsBuilt_ = true;
    Fill(wholeStem_, Part::kWholeStem);
    Fill(fileStem_, Part::kFileStem);
  }
  if (const long found = Lookup(wholeStem_, lowered); found >= 0) return found;
  return Lookup(fileStem_, lowered);
}

}  // namespace engine::internal
