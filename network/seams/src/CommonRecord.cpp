#include "network/CommonRecord.h"

#include "core/Registered.h"

namespace BrindleCore::Network::API {
namespace {

// No save yet.
class NoSave final : public ICommonRecordSource {
 public:
  // The write methods are not overridden here, so the base class defaults apply: they return false
  // and store nothing.
  bool Inited() const override { return false; }
  std::uint64_t LocalVersion() const override { return 0; }
  std::uint64_t RemoteVersionACK() const override { return 0; }
  std::uint64_t RemoteVersionSYN() const override { return 0; }
  std::optional<CommonRecord> GetCommonRecord() const override { return std::nullopt; }
};

using CommonRecordSlot = Registered<ICommonRecordSource, NoSave>;

}  // namespace

void SetCommonRecordSource(std::shared_ptr<ICommonRecordSource> source) { CommonRecordSlot::Set(std::move(source)); }

std::shared_ptr<ICommonRecordSource> GetCommonRecordSource() { return CommonRecordSlot::Shared(); }

bool HasBindFacebook() {
  const std::optional<CommonRecord> record = GetCommonRecordSource()->GetCommonRecord();
  // The null test must come first: without a record the answer is false, and the record's own
  // method is not reached.
  return record && record->HasBindFacebook();
}

bool HasBindEmail() {
  const std::optional<CommonRecord> record = GetCommonRecordSource()->GetCommonRecord();
  return record && record->HasBindEmail();
}

}  // namespace BrindleCore::Network::API
