#include "core/NameValueCollection.h"

#include <algorithm>
#include <utility>

namespace BrindleCore {

void NameValueCollection::Add(std::string name, std::string value) {
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.name == name; });
  if (found != entries_.end()) {
    found->values.push_back(std::move(value));
  } else {
    entries_.push_back(Entry{std::move(name), {std::move(value)}});
  }
}

std::optional<std::string> NameValueCollection::Get(std::string_view name) const {
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.name == name; });
  if (found == entries_.end()) return std::nullopt;
  std::string joined;
  for (std::size_t i = 0; i < found->values.size(); ++i) {
    if (i > 0) joined += ',';
    joined += found->values[i];
  }
  return joined;
}

}  // namespace BrindleCore
