/*
 * Reads the plug-in configuration from an engine text resource, deciphers it if asked, and turns
 * its JSON into records kept in a map by plug-in name. The load runs in the factory that Instance
 * hands to the singleton: LoadPluginConfig gets the text and ParseConfig builds the records.
 * UsePlugin and FindConfig then look names up in that map and treat a configuration that failed to
 * load as one without plug-ins. SaveToResourceJson goes the other way, from records through ToJson
 * to an enciphered file.
 */
#include "platform/PluginsInfoManager.h"

#include "core/Base64.h"
#include "core/CipherErrors.h"
#include "core/DebugUtil.h"
#include "core/EncryptDecrypt.h"
#include "engine/Application.h"
#include "engine/FileEnv.h"
#include "engine/Json.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Ferrule {
namespace {

using BrindleCore::DebugUtil;

RuntimeSingleton<PluginsInfoManager> g_instance;

// The record, by the address of its whole object, as the field tables see it.
engine::JsonRecordMember MemberOf(std::string_view key, PluginsInfoBase& record, bool* named = nullptr) {
  // A dynamic_cast to void* gives the start of the most derived object, which may differ from the
  // address of its base part.
  return {key, &record.Type(), dynamic_cast<void*>(&record), named};
}

}  // namespace

PluginsInfoManager& PluginsInfoManager::Instance() {
  return g_instance.Get([] {
    auto manager = std::make_unique<PluginsInfoManager>();
    try {
      // A PluginConfigError stops here, so the manager is still made, with m_ConfigInfo null;
      // exceptions of other types leave the factory.
      manager->m_ConfigInfo = LoadPluginConfig(true);
    } catch (const PluginConfigError& error) {
      DebugUtil::LogError("The plug-in configuration resource \"{0}\" cannot be read: {1}", kResourcePath,
                          error.what());
    }
    if (manager->m_ConfigInfo == nullptr) DebugUtil::LogWarning("Load Plugin Config Failed!!");
    return manager;
  });
}

std::unique_ptr<PluginConfigInfo> PluginsInfoManager::LoadPluginConfig(bool autoDecrypt) {
  const std::shared_ptr<engine::TextAsset> asset =
      engine::Runtime::Current()->GetResources().Load<engine::TextAsset>(kResourcePath);
  if (asset == nullptr) {
    DebugUtil::LogError("the PluginConfig.txt file is not exist!!");
    return nullptr;
  }
  // Declared outside the block because text becomes a view into it and is still read by
  // ParseConfig.
  std::string deciphered;
  std::string_view text = asset->Text();
  if (autoDecrypt) {
    // Both decoding failures are rethrown as PluginConfigError, the one type that Instance
    // catches.
    try {
      deciphered = BrindleCore::Asset::EncryptDecrypt::Decrypt(text).value_or(std::string());
      text = deciphered;
    } catch (const BrindleCore::Base64FormatError&) {
      throw PluginConfigError("the text is not Base64");
    } catch (const BrindleCore::CryptographicError& error) {
      throw PluginConfigError(std::string("the text does not decipher: ") + error.what());
    }
  }
  bool hadMap = false;
  std::unique_ptr<PluginConfigInfo> info = ParseConfig(text, &hadMap);
  if (hadMap) DebugUtil::Log("Load PluginConfig.txt from Resources Complete!");
  return info;
}

std::unique_ptr<PluginConfigInfo> PluginsInfoManager::ParseConfig(std::string_view text, bool* hadMap) {
  // A record of every kind is read; the configuration keeps those the document names.
  const std::vector<PluginRecordKind>& kinds = PluginRecordKinds();
  std::vector<std::unique_ptr<PluginsInfoBase>> records;
  std::vector<engine::JsonRecordMember> members;
  // A plain bool array, since MemberOf needs a real bool* for each kind, which std::vector<bool>
  // cannot give; make_unique starts every flag at false.
  std::unique_ptr<bool[]> named = std::make_unique<bool[]>(kinds.size());
  records.reserve(kinds.size());
  members.reserve(kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    records.push_back(kinds[i].make());
    // The member keeps the address of the heap object, which stays the same when the owning
    // pointer is moved.
    members.push_back(MemberOf(kinds[i].key, *records.back(), &named[i]));
  }
  bool found = false;
  // On a failed read the exception discards all the records, so a half-read configuration never
  // reaches the caller.
  if (const engine::Status read = engine::ReadJsonObject(text, "m_Map", members, &found); !read) {
    throw PluginConfigError(read.Message());
  }
  if (hadMap != nullptr) *hadMap = found;
  auto info = std::make_unique<PluginConfigInfo>();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // With three kinds of which only the second is flagged, the map gets one entry and the other
    // two records are freed on return.
    if (named[i]) info->m_Map.insert_or_assign(kinds[i].key, std::move(records[i]));
  }
  return info;
}

std::string PluginsInfoManager::ToJson(const PluginConfigInfo& info) {
  std::vector<engine::JsonRecordMember> members;
  members.reserve(info.m_Map.size());
  // The members only borrow the records, and each one is dereferenced, so the map must hold no
  // null pointer.
  for (const auto& [key, record] : info.m_Map) members.push_back(MemberOf(key, *record));
  return "{\"m_Map\":" + engine::WriteJsonObject(members) + "}";
}

bool PluginsInfoManager::UsePlugin(std::string_view pluginName) const {
  return m_ConfigInfo != nullptr && m_ConfigInfo->m_Map.find(pluginName) != m_ConfigInfo->m_Map.end();
}

// The pointer is borrowed from the map and lasts only as long as its entry. A miss is logged as an
// error, whereas UsePlugin asks the same question silently.
const PluginsInfoBase* PluginsInfoManager::FindConfig(std::string_view pluginName) const {
  if (m_ConfigInfo != nullptr) {
    const auto found = m_ConfigInfo->m_Map.find(pluginName);
    if (found != m_ConfigInfo->m_Map.end()) return found->second.get();
  }
  DebugUtil::LogError("Don't contain the plugin config : {0}", pluginName);
  return nullptr;
}

// A cipher error or a failed write is logged and answered with false. The configuration held in
// m_ConfigInfo is not touched.
bool PluginsInfoManager::SaveToResourceJson(const PluginConfigInfo& info) {
  const std::filesystem::path path = engine::Application::DataPath() / "Resources" / "PluginsConfig.txt";
  std::optional<std::string> enciphered;
  try {
    enciphered = BrindleCore::Asset::EncryptDecrypt::Encrypt(ToJson(info));
  } catch (const BrindleCore::CryptographicError& error) {
    DebugUtil::LogError("Cannot encipher the plug-in configuration for {0}: {1}", path.string(), error.what());
    return false;
  }
  const engine::FileStatus written =
      engine::WriteFileAtomically(*engine::FileEnv::Default(), path, enciphered.value_or(std::string()));
  if (!written) {
    DebugUtil::LogError("Cannot write the plug-in configuration: {0}", written.Message());
    return false;
  }
  return true;
}

}  // namespace Ferrule
