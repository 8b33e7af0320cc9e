// Utils' helpers over the engine and the disk: building rotation, animator jumps, the
// enciphered player preferences and the synchronous text load.
#include "core/Base64.h"
#include "core/DebugUtil.h"
#include "core/RijndaelManager.h"
#include "core/Utils.h"
#include "engine/Animator.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "engine/Text.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace BrindleCore {
namespace {

// Files larger than this are not loaded as one text.
constexpr std::uintmax_t kMaxLoadTextBytes = 64u << 20;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && engine::EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// -1 for a character that is not a hexadecimal digit, which is how PathOfFileUrl tells a real
// escape from a plain "%".
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a file:// URL: "file:///a/b%20c" is "/a/b c"; "file://localhost/a" is "/a".
std::string PathOfFileUrl(std::string_view url) {
  url.remove_prefix(7);
  // Nine characters, not ten: the slash after the host stays as the start of the path.
  if (StartsWithNoCase(url, "localhost/")) url.remove_prefix(9);
  std::string path;
  for (std::size_t i = 0; i < url.size(); ++i) {
    // An incomplete or malformed escape is kept literally, so "50%" and "%2G" pass through
    // unchanged.
    if (url[i] == '%' && i + 2 < url.size() && HexValue(url[i + 1]) >= 0 && HexValue(url[i + 2]) >= 0) {
      path += static_cast<char>(HexValue(url[i + 1]) * 16 + HexValue(url[i + 2]));
      i += 2;
    } else {
      path += url[i];
    }
  }
  return path;
}

}  // namespace

// Snaps the turn about y to a quarter turn and leaves x and z alone. An angle exactly halfway goes
// to the lower step: 45 gives 0 and 135 gives 90.
void Utils::AmendBuildingRotation(engine::SceneNode& building) {
  const engine::Vector3 euler = building.LocalEulerAngles();
  // fmod keeps the sign of its input, so a negative angle is moved up by a full turn before the
  // comparisons: -80 becomes 280 and snaps to 270.
  float a = std::fmod(euler.y, 360.0f);
  if (a < 0) a += 360.0f;
  const float snapped = a <= 45 ? 0.0f : a <= 135 ? 90.0f : a <= 225 ? 180.0f : a <= 315 ? 270.0f : 0.0f;
  building.SetLocalEulerAngles({euler.x, snapped, euler.z});
}

void Utils::JumpToAnimation(engine::Animator& animator, std::string_view stateName, float normalizedTime,
                            int layer) {
  animator.Play(stateName, layer, normalizedTime);
}

// The cipher yields raw bytes, while the preferences store text, hence the Base64 step.
// ReadFromLocal undoes both in reverse order, so the two must change together. The result is that
// of Save().
bool Utils::SaveToLocal(std::string_view key, std::string_view data) {
  const std::vector<std::uint8_t> enciphered = Util::RijndaelManager::Instance()->EncryptStringToBytes(data);
  engine::Preferences& prefs = engine::Prefs();
  prefs.SetString(key, Base64Encode(enciphered));
  return prefs.Save();
}

// `defaultData` stands in only for a missing key; an exception from decoding or deciphering a
// stored value passes to the caller.
std::string Utils::ReadFromLocal(std::string_view key, std::string_view defaultData) {
  const engine::Preferences& prefs = engine::Prefs();
  if (!prefs.HasKey(key)) return std::string(defaultData);
  const std::vector<std::uint8_t> bytes = Base64Decode(prefs.GetString(key));
  return Util::RijndaelManager::Instance()->DecryptStringFromBytes(bytes);
}

// Blocks until the whole file is read. Each failure is logged and gives an empty text, so a caller
// cannot tell a failed load from an empty file.
std::string Utils::WWWLoadText(std::string_view fileName) {
  try {
    if (StartsWithNoCase(fileName, "http://") || StartsWithNoCase(fileName, "https://")) {
      DebugUtil::LogWarning("WWWLoadText: no HTTP client is available; {0} gives no text", fileName);
      return {};
    }
    std::string path;
    if (StartsWithNoCase(fileName, "file://")) {
      path = PathOfFileUrl(fileName);
    } else if (fileName.find("://") != std::string_view::npos) {
      DebugUtil::LogWarning("WWWLoadText: unsupported URL scheme in {0}", fileName);
      return {};
    } else {
      path = std::string(fileName);
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
      DebugUtil::LogWarning("WWWLoadText: cannot read {0}: {1}", path, error.message());
      return {};
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxLoadTextBytes) {
      DebugUtil::LogWarning("WWWLoadText: {0} holds {1} bytes, more than {2}", path, size, kMaxLoadTextBytes);
      return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    // The size was taken before the file was opened. If the file has shrunk since, the read falls
    // short and the load fails; if it has grown, the extra bytes are left out.
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
      DebugUtil::LogWarning("WWWLoadText: cannot read {0}", path);
      return {};
    }
    return text;
  } catch (const std::exception& failure) {
    DebugUtil::LogWarning("WWWLoadText: {0} failed: {1}", fileName, failure.what());
    return {};
  } catch (...) {
    DebugUtil::LogWarning("WWWLoadText: {0} failed", fileName);
    return {};
  }
}

}  // namespace BrindleCore
