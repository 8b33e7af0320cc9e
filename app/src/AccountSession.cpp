/*
 * Logs the player in for a run and prints what happened. Open installs the account manager as the
 * login state and sets the flag that makes the destructor take it out again. Login then goes in a
 * fixed order: the account's Init, the login with its profile check inside
 * SaveSession::SyncProfile, one heartbeat, and the messaging token, which needs the player id the
 * login leaves in the save. Each wait runs frames until a condition holds, within the frame and
 * time limits the caller gave.
 */
#include "app/AccountSession.h"

#include "app/SaveSession.h"
#include "app/ServerConnection.h"
#include "engine/Runtime.h"
#include "network/APIManager.h"
#include "platform/AccountManager.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"
#include "tools/GameServer.h"
#include "vendor/Firebase.h"

#include <optional>
#include <ostream>
#include <string>

namespace app {
namespace {

namespace API = BrindleCore::Network::API;
using BrindleCore::Account::AccountManager;
using BrindleCore::Storage::StorageManager;
using API::LoginStatus;

const char* StatusName(LoginStatus status) {
  switch (status) {
    case LoginStatus::LOGOUT: return "LOGOUT";
    case LoginStatus::LOGIN_LOCKING: return "LOGIN_LOCKING";
    case LoginStatus::LOGIN: return "LOGIN";
    case LoginStatus::TOKEN_EXPIRED: return "TOKEN_EXPIRED";
  }
  // Reached only by a value outside the four cases above.
  return "?";
}

// Gives 0 when no StorageCommon root can be found.
std::uint64_t PlayerId() {
  const auto* common = StorageManager::Instance()->GetStorage<BrindleCore::Storage::StorageCommon>();
  return common != nullptr ? common->PlayerId() : 0;
}

}  // namespace

AccountSession::~AccountSession() {
  // A session that was never opened leaves the login state alone.
  if (open_) BrindleCore::Account::UninstallAccountLoginState();
}

void AccountSession::Open(std::ostream& out) {
  open_ = true;
  BrindleCore::Account::InstallAccountLoginState();
  const LoginStatus status = AccountManager::Instance()->loginStatus();
  out << "brindle-client: account: ";
  switch (status) {
    case LoginStatus::LOGIN: out << "stored login found"; break;
    case LoginStatus::TOKEN_EXPIRED: out << "stored token expired, refresh token kept"; break;
    // LOGIN_LOCKING lands here too; the status name in brackets tells it from LOGOUT.
    default: out << "no stored login"; break;
  }
  out << " (" << StatusName(status) << ")" << std::endl;
}

bool AccountSession::Login(engine::Runtime& runtime, std::ostream& out, std::int64_t maxFrames, SaveSession& save,
                           ServerConnection& server, std::chrono::milliseconds wait) {
  AccountManager& account = *AccountManager::Instance();
  account.Init();
  LoginStatus last = account.loginStatus();
  // Fixed before the login starts, because watch moves `last` on to LOGIN in either case.
  const bool reused = last == LoginStatus::LOGIN;
  // Compares the status with the last one printed, so changes between two calls merge: LOGOUT to
  // LOGIN_LOCKING to LOGIN within one frame prints as "LOGOUT -> LOGIN".
  const auto watch = [&] {
    const LoginStatus now = account.loginStatus();
    if (now == last) return;
    out << "brindle-client: account: " << StatusName(last) << " -> " << StatusName(now) << std::endl;
    last = now;
  };
  save.SyncProfile(
      runtime, out, maxFrames,
      [&](StorageManager::Callback done) {
        if (!reused) {
          account.Login(std::move(done), nullptr);
          watch();
          return;
        }
        // Logged in already: the login answers at once; the profile is checked by itself.
        account.Login(nullptr, nullptr);
        StorageManager::Instance()->GetOrCreateProfile(std::move(done));
      },
      watch, wait);
  // SyncProfile calls watch before each frame, so a change made in the last frame is printed here.
  watch();
  // The login state alone decides: SyncProfile's result is not used, and an unanswered profile
  // check does not end the login here.
  if (!account.HasLogin()) {
    out << "brindle-client: account: not logged in (" << StatusName(account.loginStatus())
        << "); the automatic login tries again every 30 s" << std::endl;
    return false;
  }
  const std::uint64_t player = PlayerId();
  out << "brindle-client: account: player " << player << (reused ? ", the stored login reused" : "") << ", "
      << (save.ProfileCreated() ? "new to the server" : "known to the server") << std::endl;

  // Empty means no answer yet, false a failed heartbeat, true a good one; the wait below ends on
  // either answer.
  std::optional<bool> beat;
  API::APIManager& client = *API::APIManager::Instance();
  client.HeartBeatWithCallback([&](bool ok) { beat = ok; });
  RunFramesUntil(runtime, [&] { return beat.has_value(); }, maxFrames, wait);
  if (beat == true) {
    out << "brindle-client: account: heartbeat, server time " << FormatUtcMillis(client.GetServerTime()) << std::endl;
  } else {
    out << "brindle-client: account: the heartbeat " << (beat ? "failed (see the log)" : "has no answer yet")
        << std::endl;
  }

  // The device's messaging service hands over its registration token, which the Firebase
  // bridge binds to the player now that the player is logged in.
  vendor::FirebaseMessaging::InjectToken("sim-messaging-" + std::to_string(player));
  // Only the in-process server can be asked for its account record; with another server nothing is
  // printed about the binding.
  if (tools::GameServer* local = server.LocalServer()) {
    const auto bound = [&] {
      const auto record = local->Account(player);
      return record.has_value() && !record->messagingToken.empty();
    };
    if (RunFramesUntil(runtime, bound, maxFrames, wait)) {
      out << "brindle-client: account: messaging token bound to player " << player << std::endl;
    } else {
      out << "brindle-client: account: the messaging token is not bound yet" << std::endl;
    }
  }
  // Neither a failed heartbeat nor an unbound token changes the result.
  return true;
}

}  // namespace app
