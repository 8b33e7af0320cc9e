// The SDK's per-build settings asset: the environment switch and the server settings that
// follow it, the push-channel switch, the route-table class, login permissions, links, the
// keys of the local-data ciphers, and build-time fields the running app does not read.
// Read-only at run time; Instance() from any thread.
#pragma once

#include "core/SettingsInstance.h"
#include "engine/Fields.h"
#include "engine/Resources.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The environment of a build. RELEASE selects the release value of every
// environment-dependent setting; DEBUG and LOCAL both select the beta values.
enum class VersionStatus : std::int32_t { RELEASE = 0, DEBUG = 1, LOCAL = 2 };

// Filled by field name from the built-in resource "Settings/ConfigurationController"; the
// member initialisers are the defaults of a new asset. Keys and secrets have no value in
// code: the stored asset supplies them (the defaults leave them empty), and nothing logs them.
class ConfigurationController : public engine::SettingsAsset {
 public:
  static constexpr std::string_view ConfigurationControllerPath = "Settings/ConfigurationController";

  // The asset in effect, loaded on first access; never null. A missing or unreadable file
  // is logged (naming it) and answered with a defaults-filled object, and is tried again on
  // the next access. Any thread.
  static std::shared_ptr<const ConfigurationController> Instance();

  // The release field when `version` is RELEASE, else the beta field.
  const std::string& APIServerURL() const {
    return IsRelease() ? API_Server_URL_Release : API_Server_URL_Beta;
  }
  const std::string& APIServerSecret() const {
    return IsRelease() ? API_Server_Secret_Release : API_Server_Secret_Beta;
  }
  std::int32_t APIServerTimeout() const {
    return IsRelease() ? API_Server_Timeout_Release : API_Server_Timeout_Beta;
  }
  const std::string& ResServerURL() const {
    return IsRelease() ? Res_Server_URL_Release : Res_Server_URL_Beta;
  }
  const std::string& ChatAppId() const { return IsRelease() ? Chat_App_Id_Release : Chat_App_Id_Beta; }
  bool BuildAppBundle() const { return IsRelease() ? ReleaseBuildAppBundle : DebugBuildAppBundle; }
  const std::string& APIConfigClassName() const { return API_Config_Class_Name; }
  bool SocketIOEnabled() const { return Socket_IO_Enabled; }

  static const engine::RecordType& Fields();
  std::string_view TypeName() const override { return "ConfigurationController"; }

  VersionStatus version = VersionStatus::DEBUG;
  // One route-table class of BrindleCore.Network.API to load; empty: every one found.
  std::string API_Config_Class_Name;
  std::string API_Server_URL_Release;
  std::string API_Server_Secret_Release;
  // Least request time-out in seconds (the client takes the larger of this and the route's).
  std::int32_t API_Server_Timeout_Release = 15;
  std::string API_Server_URL_Beta;
  // Six lower-case letters in the stored asset.
  std::string API_Server_Secret_Beta;
  std::int32_t API_Server_Timeout_Beta = 15;
  bool Socket_IO_Enabled = false;
  std::string Res_Server_URL_Release;
  std::string Res_Server_URL_Beta;
  std::string Chat_App_Id_Release;
  std::string Chat_App_Id_Beta;
  bool AndroidKeyStoreUseConfiguration = false;
  std::string AndroidKeyStorePath;
  std::string AndroidKeyStorePass;
  std::string AndroidKeyStoreAlias;
  std::string AndroidKeyStoreAliasPass;
  // Key text of BrindleCore::AESUtils: its UTF-8 bytes (16, 24 or 32) are the key.
  std::string _AesKey;
  std::string _RC4Key;  // not read by the system
  bool kUserPermissionLoginToken = true;
  bool kUserPermissionBasicInfo = true;
  bool kUserPermissionPublish = false;
  bool kUserPermissionFriendList = true;
  bool iOSAddPushNotification = false;
  bool iOSAddSignInWithApple = false;
  std::string AESToolPath;
  std::string UPDATE_URL;  // not read by the system
  std::string PrivacyPolicyURL;
  std::string TermsOfServiceURL;
  bool DebugBuildAppBundle = false;
  bool ReleaseBuildAppBundle = false;
  // The keys of the local-data ciphers. Data already stored on devices and the shipped
  // enciphered resources can only be read with the values they were made with, so the
  // stored asset keeps them from one release to the next.
  // Key of BrindleCore::Util::RijndaelManager: 32 bytes as 64 hexadecimal digits.
  std::string Local_Data_Key;
  // IV of BrindleCore::Util::RijndaelManager: 16 bytes as 32 hexadecimal digits.
  std::string Local_Data_IV;
  // Key text of BrindleCore::Asset::EncryptDecrypt: its 16 UTF-8 bytes are the key.
  std::string Resource_Cipher_Key;

 private:
  bool IsRelease() const { return version == VersionStatus::RELEASE; }

  static BrindleCore::SettingsInstance<ConfigurationController> _instance;
};
