#include "BundleNameIndex.h"

namespace engine::internal {

std::string LowerAscii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

namespace {

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` lower-cased into `out`, reusing its storage.
void LowerInto(std::string_view text, std::string& out) {
  out.assign(text);
  for (char& c : out) c = LowerChar(c);
}

}  // namespace

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (LowerChar(tail[i]) != LowerChar(suffix[i])) return false;
  }
  return true;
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

BundleNameIndex::BundleNameIndex(const std::vector<BundleEntry>& entries) : entries_(entries) {
  whole_.reserve(entries.size());
  file_.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string lowered = LowerAscii(entries[i].name);
    const std::string_view view = lowered;
    file_.emplace(std::string(view.substr(view.rfind('/') + 1)), i);
    whole_.emplace(std::move(lowered), i);
  }
}

void BundleNameIndex::BuildStems() const {
  stemsBuilt_ = true;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string lowered = LowerAscii(entries_[i].name);
    const std::string_view view = lowered;
    const std::string_view stem = WithoutLastExtension(view);
    if (stem.size() != view.size()) {
      wholeStem_.emplace(std::string(stem), i);
      fileStem_.emplace(std::string(stem.substr(stem.rfind('/') + 1)), i);
    }
  }
}

long BundleNameIndex::Exact(const std::string& lowered) const {
  if (auto found = whole_.find(lowered); found != whole_.end()) return static_cast<long>(found->second);
  if (auto found = file_.find(lowered); found != file_.end()) return static_cast<long>(found->second);
  return -1;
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
    for (char c : extension) lowered += LowerChar(c);
    if (const long found = Exact(lowered); found >= 0) return found;
  }
  return -1;
}

long BundleNameIndex::FindAny(std::string_view name) const {
  if (name.empty()) return -1;
  std::string& lowered = scratch_;
  LowerInto(name, lowered);
  if (const long found = Exact(lowered); found >= 0) return found;
  if (!stemsBuilt_) BuildStems();
  if (auto found = wholeStem_.find(lowered); found != wholeStem_.end()) return static_cast<long>(found->second);
  if (auto found = fileStem_.find(lowered); found != fileStem_.end()) return static_cast<long>(found->second);
  return -1;
}

}  // namespace engine::internal
