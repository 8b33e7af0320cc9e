// The plug-in configuration tool: a plain file enciphered into a resource that loads back,
// and a resource shown with its secrets masked unless asked for.
#include "tools/PluginsConfigTool.h"

#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tools {
namespace {

// Adds nothing to RuntimeTest; it gives the suite its own name.
class PluginsConfigToolTest : public testsupport::RuntimeTest {};

TEST_F(PluginsConfigToolTest, EnciphersAndShowsWithSecretsMasked) {
  const auto plain = Temp() / "plain.json";
  const auto resource = Temp() / "PluginsConfig.txt";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the tool reads it. Two secrets are plain fields and one sits inside a list; adsWeight
  // is an ordinary number that has to stay readable.
  std::ofstream(plain) << R"({"m_Map":{"Adjust":{"appToken":"apptoken1234","events":[{"key":"e","value":"tok123"}]},
                                      "MAX":{"SDKKey":"sdkkey5678","adsWeight":3}}})";
  std::string error;
  ASSERT_TRUE(EncipherPluginsConfig(plain, resource, error)) << error;
  std::string json;
  ASSERT_TRUE(ShowPluginsConfig(resource, false, json, error)) << error;
  EXPECT_EQ(json.find("apptoken1234"), std::string::npos);
  EXPECT_EQ(json.find("tok123"), std::string::npos);
  EXPECT_EQ(json.find("sdkkey5678"), std::string::npos);
  // Masking keeps the first two characters: "apptoken1234" is shown as "ap****".
  EXPECT_NE(json.find(R"("appToken":"ap****")"), std::string::npos);
  // The plain file has no pluginName, so it must have come from the key in m_Map.
  EXPECT_NE(json.find(R"("pluginName":"Adjust")"), std::string::npos);
  EXPECT_NE(json.find(R"("adsWeight":3)"), std::string::npos);
  // The full token comes back here, which shows that masking affects the display and not the
  // stored resource.
  ASSERT_TRUE(ShowPluginsConfig(resource, true, json, error)) << error;
  EXPECT_NE(json.find("apptoken1234"), std::string::npos);
}

TEST_F(PluginsConfigToolTest, RefusesAMalformedFileNamingTheFault) {
  const auto plain = Temp() / "bad.json";
  std::ofstream(plain) << R"({"m_Map":{"MAX":{"adsWeight":"many"}}})";
  std::string error;
  EXPECT_FALSE(EncipherPluginsConfig(plain, Temp() / "out.txt", error));
  EXPECT_NE(error.find("m_Map.MAX.adsWeight: expected an integer"), std::string::npos);
  // A refused file must leave no output behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(Temp() / "out.txt"));
}

}  // namespace
}  // namespace tools
