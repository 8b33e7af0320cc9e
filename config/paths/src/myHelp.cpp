/*
 * Offers independent helpers for cloning and clearing scene nodes, measuring angles on the XZ
 * plane, parsing short texts, handling files and formatting times. Cloning works in the world of
 * the current runtime, while file access goes through the shared FilePathTools environment. File
 * failures leave as std::system_error, but text that is no integer is only logged and read as 0.
 * Local time follows the runtime's zone, or the host's when no runtime exists.
 */
#include "config/myHelp.h"

#include "assets/FilePathTools.h"
#include "core/Culture.h"
#include "core/DebugUtil.h"
#include "engine/FileEnv.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "engine/Text.h"
#include "engine/TimeZone.h"

#include <cmath>
#include <filesystem>
#include <numbers>
#include <system_error>

namespace {

using BrindleCore::DebugUtil;

// Precondition: a runtime must be current, since the pointer is dereferenced unchecked.
engine::World& CurrentWorld() { return engine::Runtime::Current()->GetWorld(); }

// Logs the failure and throws it as the file system's error.
[[noreturn]] void ThrowFileError(const engine::FileStatus& status) {
  DebugUtil::LogError("{0}", status.Message());
  throw std::system_error(status.Code(), status.Message());
}

const engine::TimeZone& LocalZone() {
  if (engine::Runtime* runtime = engine::Runtime::Current()) return runtime->GetTimeZone();
  // Created once and never deleted, so the returned reference stays valid even during static
  // destruction.
  static const engine::SystemTimeZone* const hostZone = new engine::SystemTimeZone();
  return *hostZone;
}

}  // namespace

// CloneTarget must not be null here, unlike in the two-argument overload. Scale and position are
// set after parenting because they are relative to the parent; Q is passed only to Instantiate.
engine::SceneNode* myHelp::CloneAndSetParent(const engine::SceneNode* CloneTarget, engine::SceneNode* parent,
                                             engine::Vector3 position, engine::Quaternion Q, engine::Vector3 scale) {
  engine::SceneNode* clone = CurrentWorld().Instantiate(*CloneTarget, position, Q);
  clone->SetParent(parent, true);
  clone->SetLocalScale(scale);
  clone->SetLocalPosition(position);
  return clone;
}

engine::SceneNode* myHelp::CloneAndSetParent(const engine::SceneNode* CloneTarget, engine::SceneNode* parent) {
  if (CloneTarget == nullptr || parent == nullptr) return nullptr;
  return CurrentWorld().Instantiate(*CloneTarget, parent, false);
}

engine::SceneNode* myHelp::createSceneNode(std::string_view name, engine::SceneNode* par) {
  engine::SceneNode* node = engine::SceneNode::Create(std::string(name));
  node->SetParent(par, false);
  // Reset after parenting, so the new node coincides with its parent: same origin, no extra
  // rotation, unit scale.
  node->SetLocalPosition({0, 0, 0});
  node->SetLocalRotation(engine::Quaternion::Identity());
  node->SetLocalScale({1, 1, 1});
  return node;
}

// Looks at direct children only and returns the first match in child order; deeper descendants are
// not searched.
engine::SceneNode* myHelp::GetChildObjWithName(const engine::SceneNode* pareOjb, std::string_view childObjName) {
  if (pareOjb == nullptr) return nullptr;
  for (std::size_t i = 0; i < pareOjb->ChildCount(); ++i) {
    if (pareOjb->Child(i)->Name() == childObjName) return pareOjb->Child(i);
  }
  return nullptr;
}

void myHelp::DelAllChild(engine::SceneNode* targetObj) {
  if (targetObj == nullptr) return;
  // The rising index reaches each child only as long as Destroy leaves the child list unchanged
  // during the loop.
  for (std::size_t i = 0; i < targetObj->ChildCount(); ++i) engine::Destroy(targetObj->Child(i));
}

void myHelp::ClearChildsImmediate(engine::SceneNode* obj) {
  if (obj == nullptr) return;
  // Takes child 0 each time because immediate destruction shifts the rest down. The starting count
  // bounds the loop even if a child remains, and the second test avoids Child(0) on a list that
  // emptied early.
  for (std::size_t n = obj->ChildCount(); n > 0 && obj->ChildCount() > 0; --n) engine::DestroyImmediate(obj->Child(0));
}

// Angle in radians from +Z towards +X. acos yields only 0 to pi, so a target on the -X side is
// mirrored: straight along +X gives pi/2, straight along -X gives 2*pi - pi/2 = 3*pi/2. The
// positions must differ, as their distance is the divisor.
float myHelp::angleAB(const engine::SceneNode& A, const engine::SceneNode& B) {
  const engine::Vector3 a = A.Position();
  const engine::Vector3 b = B.Position();
  const float angle = std::acos((b.z - a.z) / engine::Vector3::Distance(a, b));
  return b.x < a.x ? 2 * std::numbers::pi_v<float> - angle : angle;
}

// Angle in degrees from +Z towards +X, with atan corrected by half-plane. From the origin, x=-1,
// z=1 gives -45 + 360 = 315, and x=1, z=-1 gives -45 + 180 = 135. Straight along +Z is 360, not 0.
float myHelp::GetAngleY(engine::Vector3 a, engine::Vector3 b) {
  constexpr float kDegrees = 180 / std::numbers::pi_v<float>;
  if (b.z > a.z) {
    const float t = std::atan((b.x - a.x) / (b.z - a.z)) * kDegrees;
    return b.x > a.x ? t : t + 360;
  }
  if (b.z == a.z) return 90;
  return std::atan((b.x - a.x) / (b.z - a.z)) * kDegrees + 180;
}

// Measures from +X towards +Z, unlike GetAngleY. For dx=1, dz=1 the result is 45; for dx=-1, dz=1
// atan gives -45 and the added pi makes it 135. Results below zero are not wrapped.
float myHelp::GetAngle(engine::Vector3 startPos, engine::Vector3 endPos) {
  constexpr float kDegrees = 57.29578f;
  const float dx = endPos.x - startPos.x;
  const float dz = endPos.z - startPos.z;
  if (dx > 0) return std::atan(dz / dx) * kDegrees;
  if (dx == 0) return dz < 0 ? 180.0f : 0.0f;
  return (std::atan(dz / dx) + std::numbers::pi_v<float>)*kDegrees;
}

// Returns the zero-based piece z between underscores; y is ignored. "a_b_c" with z=1 gives "b",
// and empty pieces count, so "a__b" with z=1 gives an empty text. A negative z or one past the
// last piece throws.
std::string myHelp::SplitString(std::string_view x, std::int32_t /*y*/, std::int32_t z) {
  std::int32_t index = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = x.find('_', start);
    // Tested before the exit below, so the last piece, which no underscore follows, is still
    // returned.
    if (index == z) return std::string(x.substr(start, end == std::string_view::npos ? x.npos : end - start));
    if (end == std::string_view::npos || z < 0) break;
    start = end + 1;
    ++index;
  }
  throw std::out_of_range("Index was outside the bounds of the array.");
}

// Absent text gives 0 silently and unreadable text gives 0 with a log entry, so the result alone
// cannot tell either from a real "0".
std::int32_t myHelp::StrToInt(std::optional<std::string_view> str) {
  if (!str) return 0;
  if (const auto value = BrindleCore::InvariantCulture::ParseInteger<std::int32_t>(*str)) return *value;
  DebugUtil::LogError("{0}", "The input string '" + engine::PrintableText(*str, 64) + "' is not a 32-bit integer.");
  return 0;
}

void myHelp::DelectDir(std::string_view srcPath) {
  const std::filesystem::path folder(srcPath);
  // Normalising first catches disguised roots: "/tmp/.." reduces to "/", whose relative part is
  // empty.
  if (srcPath.empty() || folder.lexically_normal().relative_path().empty()) {
    const std::string message = "Refusing to empty the folder '" + engine::PrintableText(srcPath, 256) + "'.";
    DebugUtil::LogError("{0}", message);
    throw std::invalid_argument(message);
  }
  engine::FileEnv& files = BrindleCore::Asset::FilePathTools::Files();
  // The listing is complete before anything is removed, so deletion cannot disturb it. The folder
  // itself stays; the first failure throws, leaving earlier entries already gone.
  std::vector<engine::DirectoryEntry> entries;
  if (engine::FileStatus status = files.ListDirectory(folder, &entries); !status) ThrowFileError(status);
  // RemoveAll takes a link itself away, never what it points to.
  for (const engine::DirectoryEntry& entry : entries) {
    if (engine::FileStatus status = files.RemoveAll(folder / entry.name); !status) ThrowFileError(status);
  }
}

void myHelp::CreateFile(std::string_view path, std::string_view filename, std::string_view info) {
  // Only the file name is lowered, not the folder: "Version.TXT" is written as "version.txt", the
  // name a later read must use where case matters.
  const std::string filePath = std::string(path) + "/" + engine::LowerAscii(filename);
  std::string contents(info);
  contents += '\n';
  if (engine::FileStatus status =
          engine::WriteFileAtomically(BrindleCore::Asset::FilePathTools::Files(), filePath, contents);
      !status) {
    throw std::system_error(status.Code(), status.Message());
  }
  DebugUtil::Log("{0}", "Version path=" + filePath);
}

std::string myHelp::ReadTxt(std::string_view filePath) {
  std::string contents;
  if (engine::FileStatus status =
          engine::ReadWholeFile(BrindleCore::Asset::FilePathTools::Files(), std::filesystem::path(filePath), &contents);
      !status) {
    throw std::system_error(status.Code(), status.Message());
  }
  std::string_view text(contents);
  // A UTF-8 byte order mark would otherwise become the first characters of the result.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string joined;
  joined.reserve(text.size());
  for (const char c : text) {
    // Line breaks vanish without a substitute: "a\r\nb" becomes "ab". This also drops the newline
    // CreateFile appends.
    if (c != '\n' && c != '\r') joined += c;
  }
  return joined;
}

BrindleCore::DateTime myHelp::UnixTimeToDateTime(std::uint64_t unixTimeStamp) {
  // The offset of the instant itself: the epoch's offset (1970's rules) is off by the
  // daylight-saving hour for half of every year.
  constexpr auto kLastMillisecond = static_cast<std::uint64_t>(
      (BrindleCore::DateTime::MaxTicks - BrindleCore::DateTime::UnixEpochTicks) / BrindleCore::TimeSpan::TicksPerMillisecond);
  // Checked before the signed cast, which would turn the largest unsigned values negative.
  if (unixTimeStamp > kLastMillisecond) {
    throw std::out_of_range("The time stamp lies beyond the year 9999.");
  }
  const auto instant = static_cast<std::int64_t>(unixTimeStamp);
  const std::int64_t offset = std::chrono::milliseconds(LocalZone().UtcOffsetAt(instant)).count();
  // The stamp is in milliseconds; with an offset of +1 hour, 0 becomes 01:00 on 1 January 1970.
  return BrindleCore::DateTime::FromUnixMilliseconds(instant + offset, BrindleCore::DateTimeKind::Local);
}

std::string myHelp::TimeSpanToString(BrindleCore::TimeSpan ts) {
  constexpr std::int64_t kTicksPerMinute = 60 * BrindleCore::TimeSpan::TicksPerSecond;
  constexpr std::int64_t kTicksPerHour = 60 * kTicksPerMinute;
  // Both truncated toward zero, as the duration's own hour and minute components are.
  const std::int64_t hours = ts.Ticks() / kTicksPerHour;
  const std::int64_t minutes = ts.Ticks() / kTicksPerMinute % 60;
  const auto twoDigits = [](std::int64_t value) {
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
  };
  // Days are folded into hours and seconds dropped: 1 day, 2 hours and 5 minutes gives "26:05".
  if (hours > 0) return twoDigits(hours) + ":" + twoDigits(minutes);
  if (hours == 0 && minutes > 0) return "00:" + twoDigits(minutes);
  if (hours == 0 && minutes == 0) return "00:00";
  // Reached by durations of minus one minute or beyond; -30 seconds truncates to zero and gives
  // "00:00" above.
  return {};
}
