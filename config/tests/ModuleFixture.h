// The fixture of the segmented module tests: the sample tables' loader and runtime with the
// captured log, the configuration hub, and the save with its common record, whose
// configHub keeps the hub's pins. Test-only; main thread.
#pragma once

#include "SampleTextLoader.h"

#include "core/Utils.h"
#include "network/CommonRecord.h"
#include "network/ConfigHubManager.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"
#include "storage/StorageServices.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace configtest {

namespace API = BrindleCore::Network::API;

class ModuleTest : public SampleTablesTest {
 protected:
  void SetUp() override {
    SampleTablesTest::SetUp();
    BrindleCore::Storage::InstallStorageServices();
    std::vector<std::unique_ptr<BrindleCore::Storage::StorageBase>> roots;
    roots.push_back(std::make_unique<BrindleCore::Storage::StorageCommon>());
    ASSERT_TRUE(BrindleCore::Storage::StorageManager::Instance()->Init(std::move(roots)).ok());
  }
  void TearDown() override {
    BrindleCore::Storage::UninstallStorageServices();
    SampleTablesTest::TearDown();
  }

  // The save's pin of `guid`.
  static std::optional<API::ConfigHubPin> PinOf(const std::string& guid) {
    return API::GetCommonRecordSource()->GetConfigHub(guid);
  }
  static void Unpin(const std::string& guid) { API::GetCommonRecordSource()->RemoveConfigHub(guid); }
  // Changes the save has counted.
  static std::uint64_t SaveChanges() { return API::GetCommonRecordSource()->LocalVersion(); }
  // Pins `group` for `guid` in the save, made now.
  void Pin(const std::string& guid, std::int32_t group, std::int32_t version = 1, std::int64_t duration = -1) {
    ASSERT_TRUE(API::GetCommonRecordSource()->PutConfigHub(
        guid, {guid, version, version, group, BrindleCore::Utils::GetTimeStamp(), duration}));
  }
  // The log lines of one type that end with `text`.
  int Lines(engine::LogType type, std::string_view text) const {
    int count = 0;
    for (const std::string& line : log_.Messages(type)) count += line.ends_with(text) ? 1 : 0;
    return count;
  }
};

}  // namespace configtest
