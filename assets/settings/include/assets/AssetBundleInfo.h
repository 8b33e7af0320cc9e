// One bundle's record in the version manifest, a value copied on every read and store.
// Texts of the manifest may be null (written as JSON null) apart from empty. Any thread;
// a record belongs to whoever holds it.
#pragma once

#include "engine/Fields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore::Asset {

// A text of the manifest that may be null.
using NullableString = std::optional<std::string>;

// The text, "" for null.
inline std::string_view TextOf(const NullableString& text) { return text ? std::string_view(*text) : std::string_view(); }

// Whether the bundle's file is known to lie in the download folder.
enum class AssetState : std::int32_t { NotExist = 0, ExistInDownLoad = 1 };

struct AssetBundleInfo {
  NullableString AssetBundleName = std::nullopt;  // equal to its key in AssetBundles
  std::optional<std::vector<std::string>> DependenciesBundleNames = std::nullopt;  // may be null
  NullableString HashString = std::nullopt;  // build hash: a change means a new bundle
  NullableString Md5 = std::nullopt;         // of the file, 32 lower-case hex digits
  std::uint32_t Crc = 0;                     // carried along, never checked
  AssetState State = AssetState::NotExist;
  bool FromOutside = false;                               // fetched from a shared library's server
  NullableString AssetBundleNameOutside = std::nullopt;   // the library's CustomName
  NullableString AssetBundleGroupOutside = std::nullopt;
  NullableString AssetBundlePathOutside = std::nullopt;   // below the library's resource URL

  bool operator==(const AssetBundleInfo&) const = default;
  static const engine::RecordType& Fields();
};

}  // namespace BrindleCore::Asset
