/*
 * Turns the bytes of a clip file into an AudioClip, checking the JSON step by step; the first
 * check that fails logs its reason and returns null.
 */
#include "engine/AudioClip.h"

#include <boost/json.hpp>

#include <cmath>

namespace engine {

std::shared_ptr<AudioClip> ResourceKind<AudioClip>::Build(ResourceFile& file) {
  boost::system::error_code ec;
  // With an error code, bad JSON is reported through ec instead of thrown.
  const boost::json::value document = boost::json::parse(internal::StripUtf8Bom(file.bytes), ec);
  if (ec) {
    internal::LogUnreadable(file, "audio clip", ec.message());
    return nullptr;
  }
  const boost::json::object* object = document.if_object();
  if (object == nullptr) {
    internal::LogUnreadable(file, "audio clip", "not a JSON object");
    return nullptr;
  }
  const boost::json::value* length = object->if_contains("length");
  if (length == nullptr || !length->is_number()) {
    internal::LogUnreadable(file, "audio clip", "\"length\" is missing or not a number");
    return nullptr;
  }
  const double seconds = length->to_number<double>();
  // Zero is accepted: 0.35 passes, while -1 is refused.
  if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e7) {
    internal::LogUnreadable(file, "audio clip", "\"length\" must be between 0 and 1e7 seconds");
    return nullptr;
  }
  return std::make_shared<AudioClip>(std::string(file.name), static_cast<float>(seconds));
}

}  // namespace engine
