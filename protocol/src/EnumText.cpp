#include "protocol/EnumText.h"

#include "engine/Text.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>

namespace BrindleCore::Network::API::Protocol {
namespace {

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Step 1: the part of `valueName` after the enum's own name and the underscores that follow
// it, or the whole name when it does not begin with the enum's name or nothing but
// underscores would remain. Letters compare without regard to case; underscores on either
// side are skipped.
std::string_view WithoutTypePrefix(std::string_view typeName, std::string_view valueName) {
  size_t v = 0;
  for (char t : typeName) {
    if (t == '_') {
      continue;
    }
    while (v < valueName.size() && valueName[v] == '_') {
      ++v;
    }
    if (v == valueName.size() || engine::LowerAscii(valueName[v]) != engine::LowerAscii(t)) {
      return valueName;
    }
    ++v;
  }
  while (v < valueName.size() && valueName[v] == '_') {
    ++v;
  }
  return v == valueName.size() ? valueName : valueName.substr(v);
}

// Steps 2 and 3.
std::string PascalWords(std::string_view name) {
  std::string text;
  text.reserve(name.size() + 1);
  bool wordStart = true;
  char previous = '_';
  for (char c : name) {
    if (c == '_') {
      wordStart = true;
      previous = c;
      continue;
    }
    if (IsAsciiLetter(c)) {
      text += (wordStart || IsAsciiDigit(previous)) ? AsciiUpper(c) : engine::LowerAscii(c);
    } else {
      text += c;
    }
    wordStart = false;
    previous = c;
  }
  if (!text.empty() && IsAsciiDigit(text.front())) {
    text.insert(text.begin(), '_');
  }
  return text;
}

std::string ValueText(std::string_view typeName, std::string_view valueName) {
  return PascalWords(WithoutTypePrefix(typeName, valueName));
}

// The process-wide cache: one table per enum descriptor, never removed. Readers take the
// lock shared; a miss builds the table outside the lock and the first insert wins.
class TableCache {
 public:
  const EnumTextTable& Get(const google::protobuf::EnumDescriptor& type) {
    {
      std::shared_lock lock(mutex_);
      auto found = tables_.find(&type);
      if (found != tables_.end()) {
        return *found->second;
      }
    }
    auto built = std::make_unique<const EnumTextTable>(type);
    std::unique_lock lock(mutex_);
    auto [slot, inserted] = tables_.try_emplace(&type, std::move(built));
    return *slot->second;
  }

 private:
  std::shared_mutex mutex_;
  // Guarded by mutex_
  std::unordered_map<const google::protobuf::EnumDescriptor*, std::unique_ptr<const EnumTextTable>> tables_;
};

TableCache& Cache() {
  // Never destroyed: texts handed out stay valid while other static objects shut down.
  static TableCache* const cache = new TableCache();
  return *cache;
}

}  // namespace

EnumTextTable::EnumTextTable(const google::protobuf::EnumDescriptor& type) : type_(&type) {
  const int count = type.value_count();
  texts_.reserve(count);
  int minNumber = 0;
  int maxNumber = 0;
  for (int i = 0; i < count; ++i) {
    const auto* value = type.value(i);
    texts_.push_back(ValueText(type.name(), value->name()));
    minNumber = i == 0 ? value->number() : std::min(minNumber, value->number());
    maxNumber = i == 0 ? value->number() : std::max(maxNumber, value->number());
  }
  const long long span = static_cast<long long>(maxNumber) - minNumber + 1;
  const bool dense = count > 0 && span <= 4LL * count + 64;
  if (dense) {
    minNumber_ = minNumber;
    denseIndex_.assign(static_cast<size_t>(span), -1);
  }
  for (int i = 0; i < count; ++i) {
    const int number = type.value(i)->number();
    if (dense) {
      int& slot = denseIndex_[static_cast<size_t>(number - minNumber_)];
      if (slot < 0) {
        slot = i;  // the first declared value of a number wins
      }
    } else {
      sparseIndex_.try_emplace(number, i);
    }
  }
}

const EnumTextTable& EnumTextTable::For(const google::protobuf::EnumDescriptor& type) {
  return Cache().Get(type);
}

const std::string* EnumTextTable::Find(int number) const {
  if (!denseIndex_.empty()) {
    const long long offset = static_cast<long long>(number) - minNumber_;
    if (offset < 0 || offset >= static_cast<long long>(denseIndex_.size())) {
      return nullptr;
    }
    const int index = denseIndex_[static_cast<size_t>(offset)];
    return index < 0 ? nullptr : &texts_[static_cast<size_t>(index)];
  }
  auto found = sparseIndex_.find(number);
  return found == sparseIndex_.end() ? nullptr : &texts_[static_cast<size_t>(found->second)];
}

std::string EnumTextTable::Text(int number) const {
  const std::string* text = Find(number);
  return text != nullptr ? *text : std::to_string(number);
}

std::string EnumText(const google::protobuf::EnumDescriptor& type, int number) {
  return EnumTextTable::For(type).Text(number);
}

const std::string& EnumText(const google::protobuf::EnumValueDescriptor& value) {
  return EnumTextTable::For(*value.type()).Text(value);
}

}  // namespace BrindleCore::Network::API::Protocol
