// Typed blobs: assets whose content this engine keeps as authored JSON text for the code
// that interprets it (an animator controller, a skeleton's data and its atlas). Such a file
// is a JSON object with a "kind" member naming what it is; ".asset" files are shared by
// several kinds (fonts among them) and the member decides, so loading one as another kind
// is an error. Animator controllers may also be ".controller" files, where the member may
// be left out:
//   {"kind": "skeletonData", "skeleton": {...}, ...}
// Kinds: "animatorController", "skeletonData", "skeletonAtlas" (and "font", Font.h).
// Created and read on the main thread.
#pragma once

#include "engine/Object.h"
#include "engine/Resources.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// The "kind" values of the blob kinds and of fonts in ".asset" files.
inline constexpr std::string_view kAnimatorControllerKind = "animatorController";
inline constexpr std::string_view kSkeletonDataKind = "skeletonData";
inline constexpr std::string_view kSkeletonAtlasKind = "skeletonAtlas";
inline constexpr std::string_view kFontAssetKind = "font";

class BlobAsset : public Object {
 public:
  BlobAsset(std::string name, std::string text) : Object(std::move(name)), text_(std::move(text)) {}
  // The file's JSON text, without a byte order mark.
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

class AnimatorControllerAsset : public BlobAsset {
 public:
  using BlobAsset::BlobAsset;
  std::string_view TypeName() const override { return "AnimatorController"; }
};

class SkeletonDataAsset : public BlobAsset {
 public:
  using BlobAsset::BlobAsset;
  std::string_view TypeName() const override { return "SkeletonDataAsset"; }
};

class SkeletonAtlasAsset : public BlobAsset {
 public:
  using BlobAsset::BlobAsset;
  std::string_view TypeName() const override { return "SkeletonAtlasAsset"; }
};

namespace internal {
// The text of a blob file of `kind`: a JSON object whose "kind" member is `kind` (or, when
// `kindOptional`, has none). Logs naming the file and returns false otherwise.
bool ReadBlob(const ResourceFile& file, std::string_view kind, bool kindOptional, std::string* text);
// The "kind" member of a JSON object text; empty when there is none or it is no object.
std::string BlobKindOf(std::string_view bytes);
}  // namespace internal

template <>
struct ResourceKind<AnimatorControllerAsset> {
  static constexpr std::array<std::string_view, 2> kExtensions = {".controller", ".asset"};
  static std::shared_ptr<AnimatorControllerAsset> Build(ResourceFile& file);
};

template <>
struct ResourceKind<SkeletonDataAsset> {
  static constexpr std::array<std::string_view, 1> kExtensions = {".asset"};
  static std::shared_ptr<SkeletonDataAsset> Build(ResourceFile& file);
};

template <>
struct ResourceKind<SkeletonAtlasAsset> {
  static constexpr std::array<std::string_view, 1> kExtensions = {".asset"};
  static std::shared_ptr<SkeletonAtlasAsset> Build(ResourceFile& file);
};

}  // namespace engine
