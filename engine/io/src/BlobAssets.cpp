/*
 * Turns JSON resource files into typed assets that carry the file's text. The document is parsed
 * only to check that it is an object whose "kind" fits the asset type; the asset then receives the
 * text itself, not the parsed value. The Build methods differ in the kind they pass and in whether
 * it may be absent. They go through BuildBlob, which returns null once ReadBlob has logged the
 * reason.
 */
#include "engine/BlobAssets.h"

#include <boost/json.hpp>

namespace engine {

namespace internal {

// Logs nothing: text that does not parse, a root that is no object and a missing or non-string
// "kind" all give an empty string.
std::string BlobKindOf(std::string_view bytes) {
  boost::system::error_code ec;
  const boost::json::value value = boost::json::parse(StripUtf8Bom(bytes), ec);
  if (ec || !value.is_object()) return {};
  const boost::json::value* kind = value.get_object().if_contains("kind");
  return kind != nullptr && kind->is_string() ? std::string(kind->get_string()) : std::string();
}

// Writes *text only on success; each failure is logged here, so callers need not report it again.
bool ReadBlob(const ResourceFile& file, std::string_view kind, bool kindOptional, std::string* text) {
  const std::string_view what = kind;
  boost::system::error_code ec;
  const std::string_view content = StripUtf8Bom(file.bytes);
  const boost::json::value value = boost::json::parse(content, ec);
  if (ec) {
    LogUnreadable(file, what, ec.message());
    return false;
  }
  if (!value.is_object()) {
    LogUnreadable(file, what, "expected an object");
    return false;
  }
  const boost::json::value* member = value.get_object().if_contains("kind");
  // Only an absent "kind" is excused. One that is present is still compared below, so a file
  // naming another kind is refused even when the member is optional.
  if (member == nullptr && kindOptional) {
    *text = std::string(content);
    return true;
  }
  if (member == nullptr || !member->is_string()) {
    LogUnreadable(file, what, "\"kind\" must name what the file holds");
    return false;
  }
  if (member->get_string() != kind) {
    LogUnreadable(file, what, "the file holds a \"" + std::string(member->get_string()) + "\"");
    return false;
  }
  *text = std::string(content);
  return true;
}

}  // namespace internal

namespace {

template <class T>
std::shared_ptr<T> BuildBlob(ResourceFile& file, std::string_view kind, bool kindOptional) {
  std::string text;
  if (!internal::ReadBlob(file, kind, kindOptional, &text)) return nullptr;
  return std::make_shared<T>(std::string(file.name), std::move(text));
}

}  // namespace

std::shared_ptr<AnimatorControllerAsset> ResourceKind<AnimatorControllerAsset>::Build(ResourceFile& file) {
  // With this extension the file may leave "kind" out; under any other name the member is
  // required.
  const bool controllerFile = file.FileName().ends_with(".controller");
  return BuildBlob<AnimatorControllerAsset>(file, kAnimatorControllerKind, controllerFile);
}

std::shared_ptr<SkeletonDataAsset> ResourceKind<SkeletonDataAsset>::Build(ResourceFile& file) {
  return BuildBlob<SkeletonDataAsset>(file, kSkeletonDataKind, false);
}

std::shared_ptr<SkeletonAtlasAsset> ResourceKind<SkeletonAtlasAsset>::Build(ResourceFile& file) {
  return BuildBlob<SkeletonAtlasAsset>(file, kSkeletonAtlasKind, false);
}

}  // namespace engine
