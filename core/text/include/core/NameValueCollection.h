// An ordered collection of names, each with one or more text values (the query of a
// link, say). Names keep the order of their first addition and are compared exactly,
// letter case included. A value type; one thread at a time.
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

  // Appends `value` to the values of `name`, adding `name` at the end when it is new.
  void Add(std::string name, std::string value);

  // The values of `name` joined by commas; nullopt when the collection lacks `name`.
  std::optional<std::string> Get(std::string_view name) const;

  const std::vector<Entry>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace BrindleCore
