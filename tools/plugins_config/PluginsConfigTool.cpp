/*
 * Turns a plain plug-in configuration into an enciphered resource file, and a resource back into
 * JSON for display. Both directions read the whole file and pass the plain text through
 * PluginsInfoManager's parser, so a configuration that doesn't parse is neither written nor shown.
 * Failures come back as false with a message in `error`.
 */
#include "tools/PluginsConfigTool.h"

#include "core/EncryptDecrypt.h"
#include "engine/FileEnv.h"
#include "engine/Text.h"
#include "platform/PluginsInfoManager.h"
#include "platform/SecretText.h"

#include <boost/json.hpp>

#include <fstream>
#include <sstream>

namespace tools {
namespace {

namespace json = boost::json;

// Keys, tokens, secrets and ids are secret; a record's plug-in name is not.
bool IsSecretName(std::string_view name) {
  // Lower case makes `AppKey` and `appkey` match alike. The words may stand anywhere in the name,
  // but `id` only at its end, as in `appId`.
  const std::string lower = engine::LowerAscii(name);
  if (lower == "pluginname") return false;
  return lower.find("key") != std::string::npos || lower.find("token") != std::string::npos ||
         lower.find("secret") != std::string::npos || (lower.size() >= 2 && lower.ends_with("id"));
}

// Changes the record in place. Only strings are masked, and nested values are left alone except in
// the two token lists.
void Mask(json::object& record) {
  for (auto& member : record) {
    if (member.value().is_string() && IsSecretName(member.key())) {
      member.value() = Ferrule::MaskSecret(member.value().get_string());
    } else if (member.value().is_array() && (member.key() == "events" || member.key() == "trackers")) {
      // Event and tracker tokens.
      for (auto& entry : member.value().get_array()) {
        if (!entry.is_object()) continue;
        auto found = entry.get_object().find("value");
        if (found != entry.get_object().end() && found->value().is_string()) {
          found->value() = Ferrule::MaskSecret(found->value().get_string());
        }
      }
    }
  }
}

// Binary mode keeps the bytes as they are, line ends included.
bool ReadFile(const std::filesystem::path& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path.string();
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

}  // namespace

// The parse is only a check and its result is dropped: what gets enciphered is the text as read,
// with its own layout. It comes before the write, so a faulty configuration leaves an existing
// resource untouched.
bool EncipherPluginsConfig(const std::filesystem::path& plainJson, const std::filesystem::path& resource,
                           std::string& error) {
  std::string text;
  if (!ReadFile(plainJson, text, error)) return false;
  try {
    (void)Ferrule::PluginsInfoManager::ParseConfig(text);
  } catch (const Ferrule::PluginConfigError& fault) {
    error = plainJson.string() + ": " + fault.what();
    return false;
  }
  const std::optional<std::string> enciphered = BrindleCore::Asset::EncryptDecrypt::Encrypt(text);
  const engine::FileStatus written =
      engine::WriteFileAtomically(*engine::FileEnv::Default(), resource, enciphered.value_or(std::string()));
  if (!written) {
    error = written.Message();
    return false;
  }
  return true;
}

bool ShowPluginsConfig(const std::filesystem::path& resource, bool showSecrets, std::string& jsonText,
                       std::string& error) {
  std::string text;
  if (!ReadFile(resource, text, error)) return false;
  try {
    const std::string plain = BrindleCore::Asset::EncryptDecrypt::Decrypt(text).value_or(std::string());
    const auto info = Ferrule::PluginsInfoManager::ParseConfig(plain);
    // Goes through JSON again so that masking works on a copy and not on the parsed configuration.
    json::value root = json::parse(Ferrule::PluginsInfoManager::ToJson(*info));
    if (!showSecrets) {
      for (auto& record : root.get_object()["m_Map"].get_object()) Mask(record.value().get_object());
    }
    // Assigned last, so `jsonText` keeps its old value when a step above throws.
    jsonText = json::serialize(root);
    return true;
  } catch (const std::exception& fault) {
    error = resource.string() + ": " + fault.what();
    return false;
  }
}

}  // namespace tools
