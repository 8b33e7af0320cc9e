#include "platform/PluginsInfoManager.h"

#include "core/Base64.h"
#include "core/CipherErrors.h"
#include "core/DebugUtil.h"
#include "core/EncryptDecrypt.h"
#include "engine/Application.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"

#include <boost/json.hpp>

#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

namespace Ferrule {
namespace {

using BrindleCore::DebugUtil;
namespace json = boost::json;

RuntimeSingleton<PluginsInfoManager> g_instance;

// Fills a record from its JSON object. A member that is missing or null keeps the
// record's value; a member of the wrong JSON type throws PluginConfigError naming the path.
class RecordReader final : public PluginFieldVisitor {
 public:
  RecordReader(const json::object& object, std::string key) : object_(object), key_(std::move(key)) {}

  void Text(std::string_view name, std::string& value) override {
    if (const json::value* member = Member(name)) {
      if (!member->is_string()) Fail(name, "expected a string");
      value.assign(member->get_string());
    }
  }
  void Int(std::string_view name, int& value) override {
    if (const json::value* member = Member(name)) {
      std::int64_t number = 0;
      if (member->is_int64()) {
        number = member->get_int64();
      } else if (member->is_uint64() && member->get_uint64() <= std::numeric_limits<std::int64_t>::max()) {
        number = static_cast<std::int64_t>(member->get_uint64());
      } else if (member->is_double() && member->get_double() == static_cast<double>(static_cast<std::int64_t>(
                                                                     member->get_double()))) {
        number = static_cast<std::int64_t>(member->get_double());
      } else {
        Fail(name, "expected an integer");
      }
      if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        Fail(name, "the integer is out of range");
      }
      value = static_cast<int>(number);
    }
  }
  void Bool(std::string_view name, bool& value) override {
    if (const json::value* member = Member(name)) {
      if (!member->is_bool()) Fail(name, "expected true or false");
      value = member->get_bool();
    }
  }
  void Pairs(std::string_view name, std::vector<KVPair>& value) override {
    const json::value* member = Member(name);
    if (member == nullptr) return;
    if (!member->is_array()) Fail(name, "expected an array");
    std::vector<KVPair> pairs;
    pairs.reserve(member->get_array().size());
    for (const json::value& element : member->get_array()) {
      if (!element.is_object()) Fail(name, "expected objects with \"key\" and \"value\"");
      KVPair& pair = pairs.emplace_back();
      // One pass over the element's members (the document holds each name once).
      for (const json::key_value_pair& field : element.get_object()) {
        std::string* target = field.key() == "key" ? &pair.key : field.key() == "value" ? &pair.value : nullptr;
        if (target == nullptr || field.value().is_null()) continue;
        if (!field.value().is_string()) Fail(std::string(name) + "[]." + std::string(field.key()), "expected a string");
        target->assign(field.value().get_string());
      }
    }
    value = std::move(pairs);
  }

 private:
  const json::value* Member(std::string_view name) const {
    const auto found = object_.find(name);
    if (found == object_.end() || found->value().is_null()) return nullptr;
    return &found->value();
  }
  [[noreturn]] void Fail(std::string_view name, std::string_view what) const {
    throw PluginConfigError("m_Map." + key_ + "." + std::string(name) + ": " + std::string(what));
  }

  const json::object& object_;
  std::string key_;
};

class RecordWriter final : public PluginFieldVisitor {
 public:
  explicit RecordWriter(json::object& object) : object_(object) {}
  void Text(std::string_view name, std::string& value) override { object_[name] = value; }
  void Int(std::string_view name, int& value) override { object_[name] = value; }
  void Bool(std::string_view name, bool& value) override { object_[name] = value; }
  void Pairs(std::string_view name, std::vector<KVPair>& value) override {
    json::array array;
    for (const KVPair& pair : value) array.push_back(json::object{{"key", pair.key}, {"value", pair.value}});
    object_[name] = std::move(array);
  }

 private:
  json::object& object_;
};

}  // namespace

PluginsInfoManager& PluginsInfoManager::Instance() {
  return g_instance.Get([] {
    auto manager = std::make_unique<PluginsInfoManager>();
    try {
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
  std::string deciphered;
  std::string_view text = asset->Text();
  if (autoDecrypt) {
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
  if (hadMap != nullptr) *hadMap = false;
  // The document lives only while its records are filled: its nodes come from one arena,
  // released at once at the end, instead of one heap block each.
  unsigned char arena[16384];
  json::monotonic_resource resource(arena, sizeof(arena));
  boost::system::error_code error;
  const json::value root = json::parse(text, error, json::storage_ptr(&resource));
  if (error) throw PluginConfigError("the text is not JSON: " + error.message());
  if (!root.is_object()) throw PluginConfigError("the JSON is not an object");
  auto info = std::make_unique<PluginConfigInfo>();
  const auto map = root.get_object().find("m_Map");
  if (map == root.get_object().end() || !map->value().is_object()) return info;
  if (hadMap != nullptr) *hadMap = true;
  const json::object& members = map->value().get_object();
  for (const PluginRecordKind& kind : PluginRecordKinds()) {
    const auto member = members.find(kind.key);
    // A null member would be a configured key without a record: left out.
    if (member == members.end() || member->value().is_null()) continue;
    if (!member->value().is_object()) throw PluginConfigError("m_Map." + kind.key + ": expected an object");
    std::unique_ptr<PluginsInfoBase> record = kind.make();
    RecordReader reader(member->value().get_object(), kind.key);
    record->VisitFields(reader);
    info->m_Map.insert_or_assign(kind.key, std::move(record));
  }
  return info;
}

std::string PluginsInfoManager::ToJson(const PluginConfigInfo& info) {
  json::object map;
  for (const auto& [key, record] : info.m_Map) {
    json::object object;
    RecordWriter writer(object);
    record->VisitFields(writer);
    map[key] = std::move(object);
  }
  return json::serialize(json::object{{"m_Map", std::move(map)}});
}

bool PluginsInfoManager::UsePlugin(std::string_view pluginName) const {
  return m_ConfigInfo != nullptr && m_ConfigInfo->m_Map.find(pluginName) != m_ConfigInfo->m_Map.end();
}

const PluginsInfoBase* PluginsInfoManager::FindConfig(std::string_view pluginName) const {
  if (m_ConfigInfo != nullptr) {
    const auto found = m_ConfigInfo->m_Map.find(pluginName);
    if (found != m_ConfigInfo->m_Map.end()) return found->second.get();
  }
  DebugUtil::LogError("Don't contain the plugin config : {0}", pluginName);
  return nullptr;
}

bool PluginsInfoManager::SaveToResourceJson(const PluginConfigInfo& info) {
  const std::filesystem::path folder = engine::Application::DataPath() / "Resources";
  const std::filesystem::path path = folder / "PluginsConfig.txt";
  std::optional<std::string> enciphered;
  try {
    enciphered = BrindleCore::Asset::EncryptDecrypt::Encrypt(ToJson(info));
  } catch (const BrindleCore::CryptographicError& error) {
    DebugUtil::LogError("Cannot encipher the plug-in configuration for {0}: {1}", path.string(), error.what());
    return false;
  }
  std::error_code fault;
  std::filesystem::create_directories(folder, fault);
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << enciphered.value_or(std::string());
    out.flush();
    if (!out) {
      DebugUtil::LogError("Cannot write the plug-in configuration to {0}", temporary.string());
      std::filesystem::remove(temporary, fault);
      return false;
    }
  }
  std::filesystem::rename(temporary, path, fault);
  if (fault) {
    DebugUtil::LogError("Cannot move the plug-in configuration into {0}: {1}", path.string(), fault.message());
    std::filesystem::remove(temporary, fault);
    return false;
  }
  return true;
}

}  // namespace Ferrule
