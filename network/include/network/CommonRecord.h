// What the network folder reads of the save: whether the save registry is ready, its three
// version counters, and the members of the SDK's common save record that the analytics
// header, the batches and the purchase-value tracking use. The save storage (a higher
// folder) registers the real source at start-up; until then there is no save yet: not
// inited, no record, every counter 0. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace BrindleCore::Network::API {

// A copy of the common save record's members that the network folder reads, taken at one
// moment (once per analytics batch, once per purchase-value check).
struct CommonRecord {
  std::uint64_t playerId = 0;
  std::uint64_t installedAt = 0;
  std::uint64_t updatedAt = 0;  // ms since 1970-01-01 UTC of the last local save
  std::uint64_t revenueUSDCents = 0;
  std::string name;
  std::string email;
  std::string facebookId;
  std::string facebookEmail;
  std::string facebookName;
  std::string adid;
  std::string idfa;
  std::string adjustId;
  std::string country;
  std::string resVersion;
  std::int32_t adsPredictUserGroup = 0;
  std::int32_t campaignTypeCode = 0;
  // A/B test key -> group.
  std::map<std::string, std::string> abtests;

  // The account's bindings as AccountManager reports them: a non-empty Facebook id, a
  // non-empty e-mail.
  bool HasBindFacebook() const { return !facebookId.empty(); }
  bool HasBindEmail() const { return !email.empty(); }
};

class ICommonRecordSource {
 public:
  virtual ~ICommonRecordSource() = default;

  // StorageManager.Inited: the save roots are registered and the local save was read.
  virtual bool Inited() const = 0;
  // StorageManager.LocalVersion, RemoteVersionACK and RemoteVersionSYN.
  virtual std::uint64_t LocalVersion() const = 0;
  virtual std::uint64_t RemoteVersionACK() const = 0;
  virtual std::uint64_t RemoteVersionSYN() const = 0;
  // A copy of the registered common save record's members; nullopt while no record is
  // registered.
  virtual std::optional<CommonRecord> GetCommonRecord() const = 0;
};

// Installs `source`; null puts the "no save yet" stand-in back. Shared: the storage and
// this registry both hold it.
void SetCommonRecordSource(std::shared_ptr<ICommonRecordSource> source);
// The registered source, or the stand-in: not inited, no record, counters 0. Kept alive
// for the caller even if it is replaced meanwhile.
std::shared_ptr<ICommonRecordSource> GetCommonRecordSource();

// AccountManager.HasBindFacebook and HasBindEmail: false without a record.
bool HasBindFacebook();
bool HasBindEmail();

}  // namespace BrindleCore::Network::API
