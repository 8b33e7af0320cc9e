/*
 * Provides the application's configuration as a settings asset: a static slot loads it on demand,
 * and a field table names its members for the engine. The values come from the asset, or from the
 * type's defaults while it cannot be loaded.
 */
#include "core/ConfigurationController.h"

// The slot keeps only a view of the path, so the characters behind it must live as long as the
// slot does.
BrindleCore::SettingsInstance<ConfigurationController> ConfigurationController::_instance{
    ConfigurationController::ConfigurationControllerPath};

// Asks the slot on every call, so a caller that keeps the pointer goes on reading the old object
// after the asset has been loaded anew.
std::shared_ptr<const ConfigurationController> ConfigurationController::Instance() { return _instance.Get(); }

// Each row ties a member to a text name. The compiler checks the member but not the text, so a
// mistyped name still builds. Server addresses, secrets, timeouts and chat ids are listed in
// Release and Beta pairs, and nothing here chooses between the two.
const engine::RecordType& ConfigurationController::Fields() {
  using C = ConfigurationController;
  // Built on the first call and kept for the process; C++ runs this initialisation once even when
  // several threads arrive together.
  static const engine::RecordType type = engine::Record<C>(
      "ConfigurationController",
      {
          engine::Field<&C::version>("version"),
          engine::Field<&C::API_Config_Class_Name>("API_Config_Class_Name"),
          engine::Field<&C::API_Server_URL_Release>("API_Server_URL_Release"),
          engine::Field<&C::API_Server_Secret_Release>("API_Server_Secret_Release"),
          engine::Field<&C::API_Server_Timeout_Release>("API_Server_Timeout_Release"),
          engine::Field<&C::API_Server_URL_Beta>("API_Server_URL_Beta"),
          engine::Field<&C::API_Server_Secret_Beta>("API_Server_Secret_Beta"),
          engine::Field<&C::API_Server_Timeout_Beta>("API_Server_Timeout_Beta"),
          engine::Field<&C::Socket_IO_Enabled>("Socket_IO_Enabled"),
          engine::Field<&C::Res_Server_URL_Release>("Res_Server_URL_Release"),
          engine::Field<&C::Res_Server_URL_Beta>("Res_Server_URL_Beta"),
          engine::Field<&C::Chat_App_Id_Release>("Chat_App_Id_Release"),
          engine::Field<&C::Chat_App_Id_Beta>("Chat_App_Id_Beta"),
          engine::Field<&C::AndroidKeyStoreUseConfiguration>("AndroidKeyStoreUseConfiguration"),
          engine::Field<&C::AndroidKeyStorePath>("AndroidKeyStorePath"),
          engine::Field<&C::AndroidKeyStorePass>("AndroidKeyStorePass"),
          engine::Field<&C::AndroidKeyStoreAlias>("AndroidKeyStoreAlias"),
          engine::Field<&C::AndroidKeyStoreAliasPass>("AndroidKeyStoreAliasPass"),
          engine::Field<&C::_AesKey>("_AesKey"),
          engine::Field<&C::_RC4Key>("_RC4Key"),
          engine::Field<&C::kUserPermissionLoginToken>("kUserPermissionLoginToken"),
          engine::Field<&C::kUserPermissionBasicInfo>("kUserPermissionBasicInfo"),
          engine::Field<&C::kUserPermissionPublish>("kUserPermissionPublish"),
          engine::Field<&C::kUserPermissionFriendList>("kUserPermissionFriendList"),
          engine::Field<&C::iOSAddPushNotification>("iOSAddPushNotification"),
          engine::Field<&C::iOSAddSignInWithApple>("iOSAddSignInWithApple"),
          engine::Field<&C::AESToolPath>("AESToolPath"),
          engine::Field<&C::UPDATE_URL>("UPDATE_URL"),
          engine::Field<&C::PrivacyPolicyURL>("PrivacyPolicyURL"),
          engine::Field<&C::TermsOfServiceURL>("TermsOfServiceURL"),
          engine::Field<&C::DebugBuildAppBundle>("DebugBuildAppBundle"),
          engine::Field<&C::ReleaseBuildAppBundle>("ReleaseBuildAppBundle"),
          engine::Field<&C::Local_Data_Key>("Local_Data_Key"),
          engine::Field<&C::Local_Data_IV>("Local_Data_IV"),
          engine::Field<&C::Resource_Cipher_Key>("Resource_Cipher_Key"),
      });
  return type;
}
