/*
 * Builds a user record from message parts that are already split, and gives the plug-in structures
 * their text forms and keys. UserInfo::Decode reads the parts by position and uses ParseDecimal
 * for the numbers among them; a bad status ends the decoding, while a bad permission is logged and
 * skipped.
 */
#include "platform/PluginStructs.h"

#include "platform/SDKLog.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

namespace Ferrule::PluginStructs {
namespace {

// A decimal int as int.Parse reads one: blanks around, an optional sign, digits.
// nullopt with `failure` set otherwise.
std::optional<int> ParseDecimal(std::string_view text, std::string& failure) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // std::from_chars takes a minus sign but no plus, so a plus is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Tested before the range, so stray characters win: 99999999999 is reported as out of range,
  // 99999999999x as not a decimal integer.
  if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()) {
    failure = "the input is not a decimal integer";
    return std::nullopt;
  }
  if (error == std::errc::result_out_of_range) {
    failure = "the value is out of the range of a 32-bit integer";
    return std::nullopt;
  }
  return value;
}

}  // namespace

PluginDefine::PluginDefine(std::string pluginId, std::string pluginType, std::string pluginVersion)
    : m_PluginParam(std::move(pluginId)),
      m_PluginName(std::move(pluginType)),
      m_PluginVersion(std::move(pluginVersion)) {}

PluginDefine::PluginDefine(std::string pluginId, std::string pluginType, std::string pluginVersion,
                           const std::vector<int>& /*services*/)
    : PluginDefine(std::move(pluginId), std::move(pluginType), std::move(pluginVersion)) {}

std::string PluginDefine::ToString() const {
  return "[PluginDefine pluginId(" + m_PluginParam + "), pluginType(" + m_PluginName + "), pluginVersion(" +
         m_PluginVersion + "))]";
}

std::string SDKError::ToString() const {
  return "[SDKPluginError err(" + std::to_string(err) + "), channelErrno(" + std::to_string(channelErrno) +
         "), errmsg(" + errmsg + ")]";
}

// Reads up to six consecutive parts from startIndex on; fields beyond the list keep their
// defaults. With startIndex 2 and five parts, userId, userName and userToken come from parts 2, 3
// and 4. Only an empty list gives nullopt. Throws std::invalid_argument when the status part is
// present but not an integer.
std::optional<UserInfo> UserInfo::Decode(const std::vector<std::string>& parts, int startIndex) {
  if (parts.empty()) return std::nullopt;
  UserInfo info;
  const auto part = [&](int offset) -> const std::string* {
    // Widened so that adding the offset to a large startIndex cannot overflow.
    const long long at = static_cast<long long>(startIndex) + offset;
    if (at < 0 || at >= static_cast<long long>(parts.size())) return nullptr;
    return &parts[static_cast<std::size_t>(at)];
  };
  if (const std::string* p = part(0)) info.userId = *p;
  if (const std::string* p = part(1)) info.userName = *p;
  if (const std::string* p = part(2)) info.userToken = *p;
  if (const std::string* p = part(3)) info.email = *p;
  if (const std::string* p = part(4)) {
    std::string failure;
    const std::optional<int> status = ParseDecimal(*p, failure);
    if (!status) throw std::invalid_argument("UserInfo.Decode: the status part: " + failure);
    info.status = *status;
  }
  if (const std::string* p = part(5)) {
    std::size_t start = 0;
    // The <= also takes the piece after a trailing comma: "1,2," yields 1 and 2, then an empty
    // piece that is logged as invalid.
    while (start <= p->size()) {
      std::size_t comma = p->find(',', start);
      if (comma == std::string::npos) comma = p->size();
      const std::string piece = p->substr(start, comma - start);
      std::string failure;
      if (const std::optional<int> permission = ParseDecimal(piece, failure)) {
        info.userPermissions.push_back(*permission);
      } else {
        SDKLog::FormatError("UserInfo.Create ----> {0} is not a valid permission number:{1}", piece, failure);
      }
      start = comma + 1;
    }
  }
  return info;
}

const std::string& AdsUnitDefine::GetKey() {
  // Joined on the first call and kept, so both names must be set before it; later changes to them
  // do not reach the key.
  if (_key.empty()) _key = m_PluginParam + "@" + m_PluginName;
  return _key;
}

void MessageBase::Clear() {
  msg = 0;
  pluginId.clear();
  context.clear();
  error.reset();
}

}  // namespace Ferrule::PluginStructs
