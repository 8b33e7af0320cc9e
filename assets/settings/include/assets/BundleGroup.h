// The resource groups of the asset settings: which folders become bundles, which ship in
// the initial package and which come from a shared library. Main thread.
#pragma once

#include "engine/Fields.h"
#include "engine/Text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore::Asset {

// One bundle folder of a group.
class BundleState {
 public:
  std::string Path;  // relative to the export root, as authored; the bundle is lower(Path) + ".ab"
  bool InInitialPacket = false;
  bool FromOutside = false;
  std::string NameOutside;
  std::string GroupOutside;
  std::string PathOutside;  // in a prototype entry it may hold "{0}"

  bool operator==(const BundleState&) const = default;
  static const engine::RecordType& Fields();
};

class BundleGroup {
 public:
  std::string GroupName;  // keys the group in the manifest's ResGroups
  std::string Version;
  std::int32_t GroupIndex = 0;
  std::vector<BundleState> Paths;
  bool UpdateWholeAB = false;

  // The Path of every entry that is not FromOutside (inside) or is (outside), as authored.
  std::vector<std::string> GetBundlePaths(bool inside) const;
  // The same, restricted to InInitialPacket entries, each Path lower-cased.
  std::vector<std::string> GetInInitialPacketPaths(bool inside) const;
  // Drops the last three characters of `path` (its ".ab") and answers InInitialPacket of the
  // first entry whose lower-cased Path equals the rest; false when none matches or the
  // name is shorter than three characters.
  bool IsInInitialPacket(std::string_view path) const;
  std::vector<BundleState> GetOutsideBundles() const;
  std::vector<BundleState> GetInInitialPacketOutsideBundles() const;
  // The first entry whose lower-cased PathOutside + ".ab" equals `name`, or nothing.
  std::optional<BundleState> GetBundleByPathOutside(std::string_view name) const;

  bool operator==(const BundleGroup&) const = default;
  static const engine::RecordType& Fields();
};

// ASCII lower case, as bundle names are made.
using engine::LowerAscii;

}  // namespace BrindleCore::Asset
