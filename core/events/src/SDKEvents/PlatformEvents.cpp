/*
 * Copies the route, title and content entries into their own fields and keeps the whole
 * collection; an empty collection leaves the event unchanged.
 */
#include "core/SDKEvents/PlatformEvents.h"

#include <utility>

namespace BrindleCore::SDKEvents {

DeepLinkEvent& DeepLinkEvent::Data(NameValueCollection collection) {
  if (collection.Empty()) return *this;
  for (const NameValueCollection::Entry& entry : collection.Entries()) {
    std::string* field = entry.name == "route"     ? &route
                         : entry.name == "title"   ? &title
                         : entry.name == "content" ? &content
                                                   : nullptr;
    if (field != nullptr) *field = collection.Get(entry.name).value_or(std::string());
  }
  // Moved only after the loop, which still reads from it.
  rawData = std::move(collection);
  return *this;
}

}  // namespace BrindleCore::SDKEvents
