// The plug-in configuration: the enciphered built-in text resource "PluginsConfig", loaded
// once on first use into a map from plug-in key to its typed record, and the two questions
// the framework asks of it (is a plug-in configured, what is its record). Main thread.
#pragma once

#include "platform/PluginsInfo.h"
#include "platform/RuntimeSingleton.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Ferrule {

// A configuration text that is not Base64, does not decipher, is not JSON or holds a
// malformed record. The message names the failure, never the text: a malformed member by
// its path ("m_Map.MAX.adsWeight: expected an integer").
class PluginConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PluginsInfoManager {
 public:
  static constexpr std::string_view kResourcePath = "PluginsConfig";

  // The instance of the current runtime, created on first use by LoadPluginConfig(true).
  // When that finds nothing usable the configuration stays absent: a missing resource logs
  // "the PluginConfig.txt file is not exist!!", a bad one one error line naming the
  // resource and the failure; both then log the warning "Load Plugin Config Failed!!".
  static PluginsInfoManager& Instance();

  // The configuration of the resource, or nullptr when it does not exist (error logged).
  // `autoDecrypt`: the text is Base64 of the enciphered JSON (else plain JSON).
  // Throws PluginConfigError for a text that cannot be read (see above).
  static std::unique_ptr<PluginConfigInfo> LoadPluginConfig(bool autoDecrypt);
  // The configuration held by the JSON `text`: {"m_Map": {key: record}}. Members of
  // "m_Map" that are JSON null, or whose key is not one of the plug-in keys, are left out;
  // a record's missing members keep the record's defaults. A missing or non-object
  // "m_Map" gives an empty configuration (`hadMap` false).
  // Throws PluginConfigError for text that is not JSON or a record that is malformed.
  static std::unique_ptr<PluginConfigInfo> ParseConfig(std::string_view text, bool* hadMap = nullptr);
  // The JSON text of `info`, the form ParseConfig reads.
  static std::string ToJson(const PluginConfigInfo& info);

  // Whether the configuration holds `pluginName` (exact case); false without configuration.
  bool UsePlugin(std::string_view pluginName) const;
  // The record under `pluginName` when it is a T; null when it is another class, and null
  // with the error "Don't contain the plugin config : <key>" when the key is missing (or
  // there is no configuration). The manager keeps the record for the runtime.
  template <class T>
  const T* GetPluginConfig(std::string_view pluginName) const {
    return dynamic_cast<const T*>(FindConfig(pluginName));
  }
  bool Loaded() const { return m_ConfigInfo != nullptr; }
  const PluginConfigInfo* ConfigInfo() const { return m_ConfigInfo.get(); }

  // Writes `info` as JSON, enciphered, to the data folder + "/Resources/PluginsConfig.txt"
  // crash-safely (engine::WriteFileAtomically: a synced temporary beside it, renamed into
  // place). False, logged with the path, when the text cannot be enciphered or written; the
  // file is then as it was.
  [[nodiscard]] static bool SaveToResourceJson(const PluginConfigInfo& info);

 private:
  const PluginsInfoBase* FindConfig(std::string_view pluginName) const;

  std::unique_ptr<PluginConfigInfo> m_ConfigInfo;  // absent when loading failed
};

}  // namespace Ferrule
