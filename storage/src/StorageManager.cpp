// The registry, the local save, the frame loop and the refresh of the common record. The
// profile operations are in ProfileSync.cpp.
#include "storage/StorageManager.h"

#include "core/Base64.h"
#include "core/BrindleNativeBridge.h"
#include "core/DebugUtil.h"
#include "core/DeviceHelper.h"
#include "core/RijndaelManager.h"
#include "core/EventManager.h"
#include "core/SDKEvents/ProfileEvents.h"
#include "engine/Json.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "network/APIManager.h"
#include "network/CommonGameEvents.h"
#include "network/LoginState.h"
#include "storage/AttributionPlugin.h"
#include "storage/StorageCommon.h"

#include "bi.pb.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace BrindleCore::Storage {
namespace {

using GameEvent = Network::API::Protocol::BiEventCommon;

std::string Encipher(std::string_view text) {
  return Base64Encode(Util::RijndaelManager::Instance()->EncryptStringToBytes(text));
}

// Throws Base64FormatError, ArgumentError or CryptographicError for text that is not
// what Encipher wrote.
std::string Decipher(std::string_view stored) {
  return Util::RijndaelManager::Instance()->DecryptStringFromBytes(Base64Decode(stored));
}

// The counter stored under `key`: 0 when the key is missing, nullopt (with `reason`) when
// it does not decode, decipher or parse as an unsigned 64-bit decimal.
std::optional<std::uint64_t> ReadCounter(std::string_view key, std::string& reason) {
  engine::Preferences& prefs = engine::Prefs();
  if (!prefs.HasKey(key)) return 0;
  std::string text;
  try {
    text = Decipher(prefs.GetString(key));
  } catch (const std::exception& error) {
    reason = std::string("cannot be deciphered: ") + error.what();
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "12x" stops at the x, before the end, "-1" does not parse for
  // an unsigned type, and 2^64 is out of range.
  if (code != std::errc() || end != text.data() + text.size() || text.empty()) {
    reason = "is not an unsigned decimal number";
    return std::nullopt;
  }
  return value;
}

// Zeroes every field that has a property without counting: what StorageBase::Clear leaves,
// on a copy that must not count.
void ClearUntracked(const engine::RecordType& type, void* object) {
  for (const engine::FieldInfo& field : type.Fields()) {
    if ((field.attributes & kNoProperty) != 0) continue;
    void* address = field.Address(object);
    switch (field.type->kind) {
      case engine::ValueKind::NullableString: *static_cast<String*>(address) = ""; break;
      case engine::ValueKind::String: static_cast<std::string*>(address)->clear(); break;
      case engine::ValueKind::Record: ClearUntracked(field.type->record(), address); break;
      case engine::ValueKind::List: field.type->list->clear(address); break;
      case engine::ValueKind::Map: field.type->map->clear(address); break;
      default: std::memset(address, 0, engine::ScalarSize(field.type->kind)); break;
    }
  }
}

// Gives eight digits, a hyphen and six digits, the 15 characters SideCopyOrder expects. The fixed
// width makes text order the order in time, and UTC keeps it free of time zone changes.
std::string UtcStamp() {
  const std::time_t seconds = static_cast<std::time_t>(DeviceHelper::CurrentTimeMillis() / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return std::string(text, length);
}

// The side copies of one key that are kept: a value that stays unreadable from start to
// start (a wrong key setting) would otherwise add one at every start.
constexpr std::size_t kKeptUnreadableCopies = 3;

// Where the side copy `key` (its name after `prefix`: "yyyyMMdd-HHmmss" and, for the second
// and later of one second, "-n") stands in time; nullopt for a name of another form.
std::optional<std::pair<std::string, std::uint64_t>> SideCopyOrder(std::string_view key, std::size_t prefix) {
  constexpr std::size_t kStampLength = 15;
  if (key.size() < prefix + kStampLength) return std::nullopt;
  const std::string_view stamp = key.substr(prefix, kStampLength);
  std::string_view rest = key.substr(prefix + kStampLength);
  std::uint64_t n = 1;
  if (!rest.empty()) {
    if (rest.front() != '-') return std::nullopt;
    rest.remove_prefix(1);
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  }
  // Pairs compare by stamp first and then by the number as a number, so "-10" ranks after "-9",
  // which plain text order would reverse. A name without a suffix counts as 1.
  return std::make_pair(std::string(stamp), n);
}

}  // namespace

StorageManager::StorageManager() = default;

StorageManager::~StorageManager() { internal::ClearChangeCounters(counters_.get()); }

// Registers the counters by which Update decides on saves and uploads, so it must come before the
// record changes that are to count.
void StorageManager::InitImmediately() { internal::SetChangeCounters(counters_); }

// --- the registry -------------------------------------------------------------------------

engine::Status StorageManager::Init(std::vector<std::unique_ptr<StorageBase>> storages) {
  // A second call returns an ok status and drops the records it was given. registered_ outlasts
  // Release, so after a Release the way back is Reload, which fills the records already held.
  if (inited_ || registered_) return {};
  registered_ = true;
  storageMap_.clear();
  for (std::unique_ptr<StorageBase>& record : storages) {
    if (record == nullptr) continue;
    std::string name = record->Type().Name();
    auto same = std::find_if(storageMap_.begin(), storageMap_.end(), [&](const Root& root) { return root.name == name; });
    if (same != storageMap_.end()) {
      // Of two records with one type name the later one wins but takes the earlier one's place, so
      // the name stays unique for Find and for the JSON members.
      same->record = std::move(record);
    } else {
      storageMap_.push_back({std::move(name), std::move(record)});
    }
  }
  inited_ = true;
  return ReadFromLocal();
}

// The manager keeps ownership of the record. The pointer outlives a load or take-over, as
// ApplyScratch swaps the contents and leaves the record objects in place.
StorageBase* StorageManager::Find(std::string_view className) const {
  for (const Root& root : storageMap_) {
    if (root.name == className) return root.record.get();
  }
  return nullptr;
}

StorageCommon* StorageManager::Common() const { return GetStorage<StorageCommon>(); }

std::string StorageManager::ToJson() const {
  std::vector<engine::JsonRecordMember> members;
  members.reserve(storageMap_.size());
  for (const Root& root : storageMap_) members.push_back({root.name, &root.record->Type(), root.record.get()});
  return engine::WriteJsonObject(members, {.replaceInvalidUtf8 = true});
}

// Fills copies of the roots, so a text that cannot be read leaves the live save untouched; after a
// failure `scratch` may be half filled and must not be applied. With `fromLive` the copies start
// from the live values, without it from cleared ones.
engine::Status StorageManager::FillScratch(std::string_view jsonData, bool fromLive,
                                                   std::vector<std::unique_ptr<StorageBase>>& scratch) const {
  scratch.clear();
  scratch.reserve(storageMap_.size());
  std::vector<engine::JsonRecordMember> members;
  members.reserve(storageMap_.size());
  for (const Root& root : storageMap_) {
    std::unique_ptr<StorageBase> copy = root.record->CreateEmpty();
    const engine::RecordType& type = root.record->Type();
    // Copied even when the values are cleared next: ClearUntracked passes over the fields without
    // a property, which so keep their live values.
    engine::CopyFields(type, root.record.get(), copy.get());
    if (!fromLive) ClearUntracked(type, copy.get());
    members.push_back({root.name, &type, copy.get()});
    scratch.push_back(std::move(copy));
  }
  return engine::ReadJsonObject(jsonData, members, {.fill = true});
}

// Entry i of `scratch` must be the copy of root i, the order in which FillScratch makes them. The
// swap leaves the old contents in `scratch`, to die with it, and onRebuild runs once after the
// last swap.
void StorageManager::ApplyScratch(std::vector<std::unique_ptr<StorageBase>>& scratch) {
  for (std::size_t i = 0; i < storageMap_.size() && i < scratch.size(); ++i) {
    storageMap_[i].record->SwapContents(*scratch[i]);
  }
  if (onRebuild) onRebuild();
}

engine::Status StorageManager::FromJson(std::string_view jsonData) {
  std::vector<std::unique_ptr<StorageBase>> scratch;
  engine::Status result = FillScratch(jsonData, true, scratch);
  if (!result) return result;
  ApplyScratch(scratch);
  return result;
}

// Counts changes as StorageBase::Clear does, so code that sets localVersion must do it after this
// call, as ResolveProfileConfict and ReadFromLocal do.
void StorageManager::Clear() {
  for (const Root& root : storageMap_) root.record->Clear();
}

// --- the local save -----------------------------------------------------------------------

void StorageManager::WriteCounter(std::string_view key, std::uint64_t value) {
  engine::Prefs().SetString(key, Encipher(std::to_string(value)));
}

void StorageManager::StoreCounter(std::string_view key, std::uint64_t value) {
  try {
    engine::Preferences::Transaction transaction = engine::Prefs().BeginTransaction();
    WriteCounter(key, value);
    if (transaction.Commit()) return;
    DebugUtil::LogError("StorageManager: {0} could not be committed; the next local save writes it", key);
  } catch (const std::exception& error) {
    DebugUtil::LogError("StorageManager: {0} could not be written: {1}", key, error.what());
  }
  // Reached by a failed commit and by an exception. The flag makes Update save after the next
  // interval even if localVersion has not moved, and SaveToLocal writes all three counters.
  retrySave_ = true;
}

void StorageManager::SetRemoteVersionACK(std::uint64_t value) {
  remoteVersionAck_ = value;
  StoreCounter(remoteVersionAckKey, value);
}

void StorageManager::SetRemoteVersionSYN(std::uint64_t value) {
  remoteVersionSyn_ = value;
  // The sent version lives under the key named for the local one; localVersionKey holds the
  // version of the local tree.
  StoreCounter(remoteVersionLocalKey, value);
}

void StorageManager::SetLocalInterval(float value) {
  if (value > 0) localInterval_ = value;
}

void StorageManager::SetRemoteInterval(float value) {
  if (value > 0) remoteInterval_ = value;
}

bool StorageManager::SaveToLocal() {
  if (StorageCommon* common = Common()) common->StampUpdatedAt(DeviceHelper::CurrentTimeMillis());
  try {
    std::vector<engine::JsonRecordMember> members;
    members.reserve(storageMap_.size());
    for (const Root& root : storageMap_) members.push_back({root.name, &root.record->Type(), root.record.get()});
    const std::string json = engine::WriteJsonObject(members, {.omitNullMembers = true, .replaceInvalidUtf8 = true});
    engine::Preferences& prefs = engine::Prefs();
    // The data and the three counters go in one transaction, as a tree beside the versions of
    // another state would mislead the next sync.
    engine::Preferences::Transaction transaction = prefs.BeginTransaction();
    prefs.SetString(storageKey, Encipher(json));
    WriteCounter(localVersionKey, counters_->localVersion);
    WriteCounter(remoteVersionAckKey, remoteVersionAck_);
    WriteCounter(remoteVersionLocalKey, remoteVersionSyn_);
    if (!transaction.Commit()) {
      DebugUtil::LogError("StorageManager: the local save could not be committed; it is tried again");
      retrySave_ = true;
      return false;
    }
  } catch (const std::exception& error) {
    DebugUtil::LogError("StorageManager: the local save could not be written: {0}", error.what());
    retrySave_ = true;
    return false;
  }
  // Recorded only after the commit: with localVersion 12 and 9 saved, a failure leaves 9, and the
  // difference stays visible to Update and SaveIfChanged.
  lastSavedLocalVersion_ = counters_->localVersion;
  retrySave_ = false;
  return true;
}

std::string StorageManager::KeepUnreadable(std::string_view key, const std::string& text) {
  engine::Preferences& prefs = engine::Prefs();
  const std::string prefix = std::string(key) + std::string(unreadablePrefix);
  const std::string stamp = UtcStamp();
  // The copies kept so far, newest first; names of another form are left alone.
  std::vector<std::pair<std::pair<std::string, std::uint64_t>, std::string>> copies;
  for (std::string& copy : prefs.KeysStartingWith(prefix)) {
    if (auto order = SideCopyOrder(copy, prefix.size())) copies.emplace_back(std::move(*order), std::move(copy));
  }
  std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // A second copy within one second counts on from the highest of that second.
  std::uint64_t n = 1;
  // If this second already has copies 1 and 2, n ends at 3 and the name gets "-3"; with none it
  // stays 1 and the name gets no suffix.
  for (const auto& [order, copy] : copies) {
    if (order.first == stamp) n = std::max(n, order.second + 1);
  }
  const std::string side = prefix + stamp + (n == 1 ? "" : "-" + std::to_string(n));
  // `copies` was listed before this write and lacks the new copy. With three older ones, the loop
  // below starts at index 2 and deletes the oldest, so two old and one new remain.
  prefs.SetString(side, text);
  // The new copy stays whatever the clock did, with the newest of the others.
  for (std::size_t i = kKeptUnreadableCopies - 1; i < copies.size(); ++i) prefs.DeleteKey(copies[i].second);
  return side;
}

engine::Status StorageManager::ReadFromLocal() {
  engine::Preferences& prefs = engine::Prefs();
  engine::Preferences::Transaction transaction = prefs.BeginTransaction();
  engine::Status result;
  auto fail = [&](std::string_view key, const std::string& reason) {
    const std::string side = KeepUnreadable(key, prefs.GetString(key));
    DebugUtil::LogError("StorageManager: the local save's {0} cannot be read ({1}); its text is kept under {2}", key,
                        reason, side);
    // The first failure sets the status returned; later ones are logged and kept aside as well.
    if (result.ok()) {
      result = engine::Status::InvalidArgument(std::string(key) + " could not be read (" + reason + "); kept under " + side);
    }
  };

  // The data, into copies of the roots.
  std::vector<std::unique_ptr<StorageBase>> scratch;
  bool dataRead = false;
  bool dataFailed = false;
  if (prefs.HasKey(storageKey)) {
    std::string json;
    try {
      json = Decipher(prefs.GetString(storageKey));
    } catch (const std::exception& error) {
      fail(storageKey, std::string("cannot be deciphered: ") + error.what());
      dataFailed = true;
    }
    if (!dataFailed) {
      const engine::Status filled = FillScratch(json, true, scratch);
      if (filled) {
        dataRead = true;
      } else {
        fail(storageKey, "does not fill the save: " + filled.Message());
        dataFailed = true;
      }
    }
  }

  // The counters.
  const std::string_view keys[] = {localVersionKey, remoteVersionAckKey, remoteVersionLocalKey};
  std::uint64_t counters[3] = {0, 0, 0};
  bool countersFailed = false;
  for (int i = 0; i < 3; ++i) {
    std::string reason;
    const std::optional<std::uint64_t> value = ReadCounter(keys[i], reason);
    if (value) {
      counters[i] = *value;
    } else {
      fail(keys[i], std::move(reason));
      countersFailed = true;
    }
  }
  // An unreadable save starts over as a fresh install does, so that the next sync meets
  // the server's profile as a conflict instead of overwriting it; a good tree with a bad
  // counter keeps the tree.
  if (dataFailed || countersFailed) counters[0] = counters[1] = counters[2] = 0;
  if (dataRead) ApplyScratch(scratch);

  // What was read is what is stored: the counters need no writing back.
  counters_->localVersion = counters[0];
  // Equal to localVersion, so Update finds nothing to save until a change: 12 against 12 rests, 13
  // against 12 saves.
  lastSavedLocalVersion_ = counters[0];
  remoteVersionAck_ = counters[1];
  remoteVersionSyn_ = counters[2];
  // The unreadable values give way to the state this run starts from (their text is kept),
  // so that a restart before the next save does not meet them again.
  if (!result.ok()) SaveToLocal();
  if (!transaction.Commit()) {
    DebugUtil::LogError("StorageManager: the fresh start after an unreadable local save could not be committed");
    retrySave_ = true;
  }
  return result;
}

engine::Status StorageManager::Reload() {
  if (inited_) return {};
  inited_ = true;
  // FillScratch starts from the live values here, so the records are cleared first; otherwise
  // values from before the Release could show through where the save has none.
  Clear();
  return ReadFromLocal();
}

void StorageManager::Release() {
  if (!inited_) return;
  // Saves whether or not anything changed, then stops Update and the pause, focus and quit saves
  // through inited_. The records stay, for Reload to fill.
  SaveToLocal();
  inited_ = false;
}

bool StorageManager::RunOnce(const std::function<void()>& cb) {
  engine::Preferences& prefs = engine::Prefs();
  if (prefs.HasKey(runOnceKey)) return false;
  // Runs before the key is written, so a crash or exception inside it leaves the key out and a
  // later call runs it again. Later calls test the key's presence, not its value.
  if (cb) cb();
  engine::Preferences::Transaction transaction = prefs.BeginTransaction();
  prefs.SetString(runOnceKey, "True");
  if (!transaction.Commit()) DebugUtil::LogError("StorageManager: {0} could not be committed", runOnceKey);
  return true;
}

void StorageManager::ClearAll() {
  engine::Preferences& prefs = engine::Prefs();
  engine::Preferences::Transaction transaction = prefs.BeginTransaction();
  // Takes every preference with it, the run-once key and the kept unreadable copies included. The
  // shared transaction keeps this deletion and the new save below together.
  prefs.DeleteAll();
  Clear();
  Profile profile;
  profile.set_json(ToJson());
  profile.set_version(0);
  // Force sends the profile straight to the take-over, which sets all three versions to 0 and
  // saves. Without it, version 0 would be compared with the two remote counters and could open a
  // conflict instead.
  profile.set_force(true);
  OnServerProfileConfict(profile, {});
  if (!transaction.Commit()) {
    DebugUtil::LogError("StorageManager: the reset could not be committed; the local save is tried again");
    retrySave_ = true;
  }
}

// --- the frame loop -----------------------------------------------------------------------

void StorageManager::Update() {
  if (!inited_) return;
  const float dt = engine::Runtime::Current()->Time().deltaTime;

  localTickTime_ += dt;
  // A forced save skips the interval; otherwise the interval must have passed and there must be
  // something unsaved or a failed write to repeat.
  if (counters_->syncForce ||
      (localTickTime_ > localInterval_ && (counters_->localVersion > lastSavedLocalVersion_ || retrySave_))) {
    // Cleared before the save, so a force raised while it runs holds for the next frame. A failed
    // save does not raise it again: retrySave_ repeats it after a full interval.
    counters_->syncForce = false;
    localTickTime_ = 0;
    SaveToLocal();
  }

  remoteTickTime_ += dt;
  // syncForceRemote skips the interval alone. While another condition fails, the flag and the
  // elapsed time stay, so the upload leaves in the first frame where they all hold. With
  // localVersion 13 and 12 confirmed there is something to send; at 13 and 13 there is not.
  if ((remoteTickTime_ > remoteInterval_ || counters_->syncForceRemote) && !syncLock_ && !inConflict_ &&
      counters_->localVersion > remoteVersionAck_ && Network::API::APIManager::Instance()->HasNetwork() &&
      Network::API::GetLoginState().HasLogin()) {
    remoteTickTime_ = 0;
    counters_->syncForceRemote = false;
    UploadProfile();
  }

  refreshTick_ += dt;
  if (refreshTick_ > refreshInterval_) {
    refreshTick_ = 0;
    // Doubles while below the maximum, so the last step may pass it: from 5 with a maximum of 60
    // the interval goes 10, 20, 40, 80 and stays there.
    if (refreshInterval_ < refreshIntervalMax_) refreshInterval_ *= 2;
    UpdateStorageCommon();
  }
}

void StorageManager::SaveIfChanged() {
  // The test of Update without the interval, for moments when no further frame may come. If pause
  // and focus loss arrive together, the second call finds nothing unsaved once the first has
  // succeeded.
  if (inited_ && (counters_->localVersion > lastSavedLocalVersion_ || retrySave_)) SaveToLocal();
}

void StorageManager::OnApplicationPause(bool paused) {
  if (paused) SaveIfChanged();
}

void StorageManager::OnApplicationFocus(bool focused) {
  if (!focused) SaveIfChanged();
}

void StorageManager::OnApplicationQuit() { SaveIfChanged(); }

// --- the refresh --------------------------------------------------------------------------

void StorageManager::UpdateStorageCommon() {
  StorageCommon* common = Common();
  if (common == nullptr) return;
  common->SetPlatform(DeviceHelper::GetPlatform());
  // The shared pointer is held for the whole block, so the plugin lives on even if its source is
  // replaced meanwhile.
  if (const std::shared_ptr<IAttributionPlugin> plugin = CurrentAttributionPlugin()) {
    const auto isEmpty = [](const String& text) { return !text || text->empty(); };
    // A stored id is kept and the plugin is not asked again; an empty answer writes nothing, so
    // the next refresh asks once more. The invite code and Idfa follow the same rule.
    if (isEmpty(common->AdjustId())) {
      std::string id = plugin->GetTrackeeID();
      if (!id.empty()) common->SetAdjustId(std::move(id));
    }
    if (isEmpty(common->InviteCode())) {
      std::string code = plugin->inviteCode();
      if (!code.empty()) common->SetInviteCode(std::move(code));
    }
    if (isEmpty(common->Idfa())) {
      std::string idfa = plugin->GetIdfa();
      if (!idfa.empty()) common->SetIdfa(std::move(idfa));
    }
    if (common->PlayerId() != 0) plugin->SetSessionParameter("playerId", std::to_string(common->PlayerId()));
    if (!isEmpty(common->FirebaseInstanceId())) plugin->SetPushToken(*common->FirebaseInstanceId());
    if (const std::optional<AttributionData> data = plugin->attributionData()) {
      StorageMarketing& marketing = common->Marketing();
      // Each field is filled by itself, so the first value that is not empty stays and later
      // attribution data fills gaps only.
      if (isEmpty(marketing.Tracker())) marketing.SetTracker(data->trackerName);
      if (isEmpty(marketing.Network())) marketing.SetNetwork(data->network);
      if (isEmpty(marketing.Campaign())) marketing.SetCampaign(data->campaign);
      if (isEmpty(marketing.AdGroup())) marketing.SetAdGroup(data->adgroup);
      if (isEmpty(marketing.Creative())) marketing.SetCreative(data->creative);
      if (isEmpty(marketing.ClickLabel())) marketing.SetClickLabel(data->clickLabel);
    }
  }
  const auto isEmpty = [](const String& text) { return !text || text->empty(); };
  if (isEmpty(common->DeviceType())) common->SetDeviceType(DeviceHelper::GetDeviceType());
  if (isEmpty(common->DeviceModel())) common->SetDeviceModel(DeviceHelper::GetDeviceModel());
  if (isEmpty(common->DeviceMemory())) common->SetDeviceMemory(std::to_string(DeviceHelper::GetTotalMemory()));
  const std::string version = std::to_string(BrindleNativeBridge::GetVersionCode());
  const String& stored = common->NaviveVersion();
  // On the first run nothing is stored and no event goes out. With "41" stored and 42 running, the
  // event carries both, and the next refresh finds "42" equal.
  if (!isEmpty(stored) && *stored != version) {
    // Copied because `stored` refers into the record, which a handler of the event may change.
    const std::string old = *stored;
    EventManager::Instance().Trigger<SDKEvents::NativeVersionChanged>().Data(old, version).Trigger();
    Network::API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_NATIVE_VERSION_CHANGED,
                                      {old, version});
  }
  common->SetNaviveVersion(version);
}

}  // namespace BrindleCore::Storage
