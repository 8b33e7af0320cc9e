// An ordered collection of names, each with one or more text values (the query of a
// link, say). Names keep the order and the spelling of their first addition and compare
// without regard to case ("Route" and "ROUTE" are one name; letters outside ASCII by the
// Unicode simple case mapping, bytes that are not UTF-8 exactly). A value type; one
// thread at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore {

class NameValueCollection {
 public:
  struct Entry {
    std::string name;
    std::vector<std::string> values;  // in order of addition; never empty
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // Appends `value` to the values of `name`, adding `name` at the end when no name equal
  // to it regardless of case is there yet (the stored spelling stays the first one).
  void Add(std::string name, std::string value);

  // The values of `name` (regardless of case) joined by commas, in order of addition;
  // nullopt when the collection lacks `name`.
  std::optional<std::string> Get(std::string_view name) const;

  const std::vector<Entry>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace BrindleCore
