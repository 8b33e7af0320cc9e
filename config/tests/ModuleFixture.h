// The fixture of the segmented module tests: the sample tables' loader and runtime with the
// captured log, the configuration hub, and a save record that keeps the hub's pins
// (StorageCommon.configHub), counting its writes. Test-only; main thread.
#pragma once

#include "SampleTextLoader.h"

#include "core/Utils.h"
#include "network/CommonRecord.h"
#include "network/ConfigHubManager.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace configtest {

namespace API = BrindleCore::Network::API;

class PinSave final : public API::ICommonRecordSource {
 public:
  bool Inited() const override { return true; }
  std::uint64_t LocalVersion() const override { return writes; }
  std::uint64_t RemoteVersionACK() const override { return 0; }
  std::uint64_t RemoteVersionSYN() const override { return 0; }
  std::optional<API::CommonRecord> GetCommonRecord() const override { return API::CommonRecord{}; }
  std::optional<API::ConfigHubPin> GetConfigHub(const std::string& guid) const override {
    const auto found = pins.find(guid);
    return found == pins.end() ? std::nullopt : std::optional(found->second);
  }
  bool PutConfigHub(const std::string& guid, const API::ConfigHubPin& pin) override {
    ++writes;
    pins[guid] = pin;
    return true;
  }
  bool RemoveConfigHub(const std::string& guid) override {
    ++writes;
    return pins.erase(guid) > 0;
  }

  std::map<std::string, API::ConfigHubPin> pins;
  std::uint64_t writes = 0;
};

class ModuleTest : public SampleTablesTest {
 protected:
  void SetUp() override {
    SampleTablesTest::SetUp();
    API::SetCommonRecordSource(save_);
  }
  void TearDown() override {
    API::SetCommonRecordSource(nullptr);
    SampleTablesTest::TearDown();
  }

  // Pins `group` for `guid` in the save, made now.
  void Pin(const std::string& guid, std::int32_t group, std::int32_t version = 1, std::int64_t duration = -1) {
    save_->pins[guid] = {guid, version, version, group, BrindleCore::Utils::GetTimeStamp(), duration};
  }
  // The log lines of one type that end with `text`.
  int Lines(engine::LogType type, std::string_view text) const {
    int count = 0;
    for (const std::string& line : log_.Messages(type)) count += line.ends_with(text) ? 1 : 0;
    return count;
  }

  std::shared_ptr<PinSave> save_ = std::make_shared<PinSave>();
};

}  // namespace configtest
