// The Facebook manager over the hub's Facebook plug-in and the simulated Facebook SDK and
// native plugin: the login front (its one waiting callback, without a login service), the
// access checks of the friends lookups, the lookups, the Graph error check, the per-frame
// queue fed from several threads, and the requests and shares.
#include "PlatformFixture.h"

#include "platform/AccountManager.h"
#include "platform/FacebookManager.h"
#include "platform/SDK.h"

#include "network/BIManager.h"

#include "core/EventManager.h"
#include "core/SDKEvents/AccountEvents.h"
#include "engine/MainThread.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"
#include "testsupport/CapturingLogSink.h"
#include "vendor/NativeBridgePlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace BrindleCore::Account {
namespace {

using Ferrule::PluginStructs::SDKError;
using Ferrule::PluginStructs::UserInfo;
using vendor::FacebookCall;
using vendor::FacebookOutcome;
using vendor::FacebookSdk;
using Friend = FacebookManager::FacebookFriendInfoModel;
using GameEvent = Network::API::Protocol::BiEventCommon;

// What a login-front callback was given.
struct FacebookAnswer {
  std::string pluginId;
  bool hasUser = false;
  int err = -100;  // -100: no error given
  // The frame on which the callback ran. Comparing it with the frame of the request shows whether
  // the answer came later or inside the call.
  std::int64_t frame = -1;
};

// Counts the SDK events the manager fires.
class EventCounts {
 public:
  // Counting starts at construction, so an instance made inside a loop or halfway through a test
  // sees just the events fired from then on. The handlers capture this object, so it has to stay
  // where it was built.
  EventCounts() {
    auto& events = EventManager::Instance();
    confirm_ = events.Subscribe<SDKEvents::ReauthFacebookAccessTokenComfirmEvent>([this](const auto&) { ++confirm; });
    pop_ = events.Subscribe<SDKEvents::ReauthFacebookDataAccessPopEvent>([this](const auto&) { ++dataPop; });
    success_ = events.Subscribe<SDKEvents::ReauthFacebookDataAccessSuccessEvent>([this](const auto&) { ++dataSuccess; });
    failure_ = events.Subscribe<SDKEvents::ReauthFacebookDataAccessFailureEvent>([this](const auto&) { ++dataFailure; });
  }
  // The subscriptions must end with the object: a handler left behind would increment a counter
  // that no longer exists.
  ~EventCounts() {
    auto& events = EventManager::Instance();
    events.Unsubscribe(confirm_);
    events.Unsubscribe(pop_);
    events.Unsubscribe(success_);
    events.Unsubscribe(failure_);
  }
  int confirm = 0;
  int dataPop = 0;
  int dataSuccess = 0;
  int dataFailure = 0;

 private:
  EventHandlerPtr<SDKEvents::ReauthFacebookAccessTokenComfirmEvent> confirm_;
  EventHandlerPtr<SDKEvents::ReauthFacebookDataAccessPopEvent> pop_;
  EventHandlerPtr<SDKEvents::ReauthFacebookDataAccessSuccessEvent> success_;
  EventHandlerPtr<SDKEvents::ReauthFacebookDataAccessFailureEvent> failure_;
};

// The second friend spells its keys with other capitals than the first, so a lookup that respected
// case would lose fields. The first has a height of 50 and a width of 40, which makes a swap of
// the two visible. The paging part is there to be ignored.
constexpr const char* kTwoFriends = R"({"data":[
  {"id":"11","name":"Ada","picture":{"data":{"height":50,"width":40,"IS_SILHOUETTE":true,"url":"https://p/11"}}},
  {"ID":"12","Name":"Bo","Picture":{"Data":{"Height":60,"Width":60,"is_silhouette":false,"URL":"https://p/12"}}}],
  "paging":{"cursors":{"after":"x"}}})";

class FacebookManagerTest : public Ferrule::testing::PlatformTest {
 protected:
  // Sets up storage but leaves the hub alone, so a test can also look at the manager before the
  // hub's start-up. Tests that need the plug-in call StartHub themselves.
  void SetUp() override {
    PlatformTest::SetUp();
    std::vector<std::unique_ptr<Storage::StorageBase>> roots;
    roots.push_back(std::make_unique<Storage::StorageCommon>());
    ASSERT_TRUE(Storage::StorageManager::Instance()->Init(std::move(roots)).ok());
  }
  // The default map configures Facebook; passing an empty object starts a hub without it. The
  // frame at the end lets work queued by the start-up run before the test makes its first request.
  void StartHub(const std::string& map = R"({"FaceBook":{"AppID":"1"}})") {
    WriteConfig(map);
    Ferrule::SDK::GetInstance().Initialize(false);
    Step(1, 0);
  }
  FacebookManager& Manager() { return *FacebookManager::Instance(); }
  // A Facebook id in the common storage is what makes the friends lookups treat the account as
  // bound. It relies on the storage root made in SetUp.
  void BindAccount() {
    Storage::StorageManager::Instance()->GetStorage<Storage::StorageCommon>()->SetFacebookId(std::string("11"));
  }
  // Keeps whether a user came, not the user itself, along with the current frame. The vector is
  // held by reference and must outlive every request that is still waiting.
  FacebookManager::LoginCallback Record(std::vector<FacebookAnswer>& answers) {
    return [this, &answers](const std::string& pluginId, const UserInfo* user, const SDKError* error) {
      answers.push_back({pluginId, user != nullptr, error != nullptr ? error->err : -100, Runtime().Time().frameCount});
    };
  }
  // Adds one entry per call, so the size of lists tells how often the caller was answered, and an
  // answer with no friends still counts as one.
  FacebookManager::FriendsCallback Collect(std::vector<std::vector<Friend>>& lists) {
    return [&lists](const std::vector<Friend>& friends) { lists.push_back(friends); };
  }
};

TEST_F(FacebookManagerTest, WithoutALoginServiceEveryRequestIsAnsweredOnALaterFrame) {
  struct Case {
    const char* name;
    std::optional<std::string> map;  // nullopt: the hub has not started
  };
  const Case cases[] = {{"before the hub's start-up", std::nullopt}, {"Facebook not configured", "{}"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the runtime for each row; otherwise the second would run with what the first left
    // behind.
    DestroyRuntime();
    SetUp();
    if (c.map) StartHub(*c.map);
    std::vector<FacebookAnswer> answers;
    EXPECT_FALSE(Manager().IsLoggedIn());
    EXPECT_EQ(Manager().GetUserInfo(), nullptr);
    // Null means that no user is at hand; the callback then carries the result. All three requests
    // share one list, which must end up with three answers: without a service none replaces
    // another.
    EXPECT_EQ(Manager().Login(Record(answers)), nullptr);
    Manager().ReauthFacebookToken(Record(answers));
    Manager().LogOut(Record(answers));
    EXPECT_TRUE(answers.empty());
    // Read after the requests and before the first frame, so an answer counts as late only if its
    // frame number is greater than this one.
    const std::int64_t frame = Runtime().Time().frameCount;
    Step(2, 0);
    ASSERT_EQ(answers.size(), 3u);
    for (const FacebookAnswer& answer : answers) {
      // The same code 9 stands for a hub that has not started and for one without Facebook; the
      // plug-in id is filled in either way.
      EXPECT_EQ(answer.err, 9);
      EXPECT_EQ(answer.pluginId, "FaceBook");
      EXPECT_FALSE(answer.hasUser);
      EXPECT_GT(answer.frame, frame);
    }
  }
}

// One waiting callback: a second request before the first result takes its place, and the
// replaced one hears so on a later frame; a login while logged in answers with the user
// and leaves the waiting callback alone.
TEST_F(FacebookManagerTest, OneCallbackWaitsAndAReplacedOneIsAnswered) {
  StartHub();
  std::vector<FacebookAnswer> first;
  std::vector<FacebookAnswer> second;
  // Both logins are made before a frame runs, so the first has no result yet when the second takes
  // its place.
  EXPECT_EQ(Manager().Login(Record(first)), nullptr);
  EXPECT_EQ(Manager().Login(Record(second)), nullptr);
  PumpUntil([&] { return !first.empty() && !second.empty(); });
  // Two further frames would bring out a second answer to either callback, which the size checks
  // then catch.
  Step(2, 0);
  ASSERT_EQ(first.size(), 1u);
  // The replaced request is told so with code 1, and the result of the sign-in goes to the second
  // callback with code 0.
  EXPECT_EQ(first[0].err, 1);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].err, 0);
  EXPECT_TRUE(second[0].hasUser);
  const auto dialogs = Calls(FacebookSdk::kFBClassName, "LogInWithReadPermissions");
  // Replacing the callback does not stop the earlier request: both logins reached the SDK and
  // opened a dialog.
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0][0], "public_profile,email,user_friends");  // 1, 2 and 4 by the settings

  ASSERT_TRUE(Manager().IsLoggedIn());
  std::vector<FacebookAnswer> reauth;
  std::vector<FacebookAnswer> whileIn;
  // This request is left waiting on purpose, so that the login on the next line could displace it
  // if it touched the waiting callback.
  Manager().ReauthFacebookToken(Record(reauth));
  const UserInfo* user = Manager().Login(Record(whileIn));
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->userId, FacebookSdk::kDefaultUserId);
  PumpUntil([&] { return !reauth.empty(); });
  Step(2, 0);
  // A login while logged in hands the user over as its return value and leaves its callback
  // uncalled, so a caller has to look at the return value first.
  EXPECT_TRUE(whileIn.empty());
  ASSERT_EQ(reauth.size(), 1u);
  EXPECT_EQ(reauth[0].err, 0);

  std::vector<FacebookAnswer> logout;
  Manager().LogOut(Record(logout));
  // No frame runs between the call and this check: unlike the login, the log-out answers before it
  // returns.
  ASSERT_EQ(logout.size(), 1u);
  EXPECT_EQ(logout[0].err, 0);
  EXPECT_FALSE(Manager().IsLoggedIn());
}

TEST_F(FacebookManagerTest, DataRequestsCheckTheTokenAndTheDataAccess) {
  struct Case {
    const char* name;
    bool active;
    bool expired;
    bool renews;
    // The codes the callback received: 100 when the data can be used at once, 1 after a renewal, 0
    // when the renewal failed. An empty list means that the callback never ran.
    std::vector<int> codes;
    int dataPops;
    int confirms;
    std::vector<GameEvent::CommonGameEventType> events;
  };
  // In the last row the token is inactive, so the caller hears nothing and the confirm event is
  // fired in its place. The expired rows fire the pop event whether or not the renewal then
  // succeeds.
  const std::vector<Case> cases = {
      {"ready", true, false, true, {100}, 0, 0, {}},
      {"data access renewed", true, true, true, {1}, 1, 0, {GameEvent::COMMON_GAME_EVENT_TYPE_REAUTH_FACEBOOK_DATA_ACCESS_POP}},
      {"data access not renewed", true, true, false, {0}, 1, 0,
       {GameEvent::COMMON_GAME_EVENT_TYPE_REAUTH_FACEBOOK_DATA_ACCESS_POP}},
      {"token inactive", false, false, true, {}, 0, 1,
       {GameEvent::COMMON_GAME_EVENT_TYPE_REAUTH_FACEBOOK_ACCESS_TOKEN_COMFIRM}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A reference to the live settings, so the assignments take effect at once. Every row sets all
    // three values because they carry over from the row before.
    vendor::NativeBridgeSettings& bridge = vendor::NativeBridgePlugin::Settings();
    bridge.facebookAccessTokenActive = c.active;
    bridge.facebookDataAccessExpired = c.expired;
    bridge.reauthorizeRenewsDataAccess = c.renews;
    EventCounts counts;
    // The event queue is not emptied between rows. Remembering its length lets the loop below
    // compare just the events this row added.
    const std::size_t queued = QueuedCommonEvents().size();
    std::vector<int> codes;
    Manager().RequestFBData([&](int code) { codes.push_back(code); });
    // Only the ready row promises an answer inside the call; the renewal rows are checked after
    // the frames below.
    if (c.codes == std::vector<int>{100}) {
      EXPECT_EQ(codes, c.codes);  // inside the call
    }
    Step(4, 0);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(counts.dataPop, c.dataPops);
    EXPECT_EQ(counts.confirm, c.confirms);
    std::vector<GameEvent::CommonGameEventType> sent;
    const auto all = QueuedCommonEvents();
    for (std::size_t i = queued; i < all.size(); ++i) sent.push_back(all[i].common_game_event().common_game_event_type());
    EXPECT_EQ(sent, c.events);
  }
}

TEST_F(FacebookManagerTest, TheFriendsWhoPlayArriveThroughTheQueue) {
  StartHub();
  std::vector<std::vector<Friend>> lists;
  Manager().GetFBFriendInGame(Collect(lists));  // no account bound: at once
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_TRUE(lists[0].empty());
  EXPECT_TRUE(Calls(FacebookSdk::kFBClassName, "API").empty());

  // Bound only now, because the check above needs an account that is not.
  BindAccount();
  // The fields are id, name, picture address, height, width and silhouette flag, as read from
  // kTwoFriends.
  const std::vector<Friend> both = {{"11", "Ada", "https://p/11", 50, 40, true}, {"12", "Bo", "https://p/12", 60, 60, false}};
  struct Case {
    const char* name;
    std::string answer;
    // When set, the simulated SDK answers from its own thread; the result must look the same to
    // the caller.
    bool fromSdkThread;
    std::vector<Friend> expected;
  };
  const std::vector<Case> cases = {
      {"two friends, names in any case", kTwoFriends, false, both},
      {"from the SDK's thread", kTwoFriends, true, both},
      {"no data", R"({"summary":{}})", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lists.clear();
    FacebookOutcome outcome;
    outcome.rawResult = c.answer;
    outcome.fromSdkThread = c.fromSdkThread;
    // The script serves the next Graph call, so it has to be in place before the lookup starts.
    FacebookSdk::ScriptNext(FacebookCall::Graph, outcome);
    Manager().GetFBFriendInGame(Collect(lists));
    // The answer has to pass through the manager's queue, so nothing may have arrived when the
    // call returns.
    EXPECT_TRUE(lists.empty());
    PumpUntil([&] { return !lists.empty(); });
    // An answer without a data member still yields one call with an empty list, so a caller that
    // waits is released.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0], c.expected);
  }
  const auto queries = Calls(FacebookSdk::kFBClassName, "API");
  ASSERT_FALSE(queries.empty());
  EXPECT_EQ(queries.back()[0], "me/friends?fields=id,name,picture");
  EXPECT_EQ(queries.back()[1], "GET");

  // An error: the empty list is queued before the error is looked at, and reaches the caller
  // on a later frame.
  EventCounts counts;
  lists.clear();
  // Stays at -1 if no prompt comes, so the later comparison with 0 proves both that it came and
  // that it came first.
  std::int64_t confirmedAt = -1;
  // Takes the number of lists delivered at the moment of the prompt. It is 0 if the prompt is
  // fired before the queue is drained and would be 1 the other way round.
  const auto onConfirm = EventManager::Instance().Subscribe<SDKEvents::ReauthFacebookAccessTokenComfirmEvent>(
      [&](const auto&) { confirmedAt = static_cast<std::int64_t>(lists.size()); });
  FacebookOutcome oauth = FacebookOutcome::Of(FacebookOutcome::Kind::Error, "Error validating access token");
  oauth.rawResult = R"({"error":{"type":"OAuthException","code":190,"error_subcode":460}})";
  FacebookSdk::ScriptNext(FacebookCall::Graph, oauth);
  Manager().GetFBFriendInGame(Collect(lists));
  PumpUntil([&] { return !lists.empty(); });
  // The handler refers to local variables and must be gone before they are.
  EventManager::Instance().Unsubscribe(onConfirm);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_TRUE(lists[0].empty());
  EXPECT_EQ(confirmedAt, 0);  // prompted before the queued list was delivered
  EXPECT_EQ(counts.confirm, 1);

  // Data access that cannot be renewed: an empty list through the queue.
  vendor::NativeBridgePlugin::Settings().facebookDataAccessExpired = true;
  // The access is expired and a renewal will not help, so the lookup ends without a usable Graph
  // answer. The caller is still given an empty list, and the failure event is fired once.
  vendor::NativeBridgePlugin::Settings().reauthorizeRenewsDataAccess = false;
  lists.clear();
  Manager().GetFBFriendInGame(Collect(lists));
  PumpUntil([&] { return !lists.empty(); });
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_TRUE(lists[0].empty());
  EXPECT_EQ(counts.dataFailure, 1);
}

TEST_F(FacebookManagerTest, InvitableFriendsNeedABoundAccountAndArriveDirectly) {
  StartHub();
  std::vector<std::vector<Friend>> lists;
  Manager().GetFBFriendInvitable(Collect(lists));
  // Five frames pass so that a late answer would be noticed. GetFBFriendInGame differs here: it
  // answers an unbound account at once with an empty list.
  Step(5, 0);
  EXPECT_TRUE(lists.empty());  // never answered without a bound account
  EXPECT_TRUE(Calls(FacebookSdk::kFBClassName, "API").empty());

  BindAccount();
  // Tied to the exact path and field list of the query, with a leading slash that the other
  // lookup's query does not have. A change to the query in the manager has to be repeated here.
  FacebookSdk::SetGraphResponse("/me/invitable_friends?fields=id,name,picture", kTwoFriends);
  FacebookOutcome fromThread;
  // Answering from the SDK's thread makes the check of the receiving thread meaningful.
  fromThread.fromSdkThread = true;
  FacebookSdk::ScriptNext(FacebookCall::Graph, fromThread);
  bool onMain = false;
  Manager().GetFBFriendInvitable([&](const std::vector<Friend>& friends) {
    // Taken inside the callback, since the thread it runs on cannot be found out afterwards.
    onMain = engine::MainThread::IsCurrent();
    lists.push_back(friends);
  });
  PumpUntil([&] { return !lists.empty(); });
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].size(), 2u);
  EXPECT_TRUE(onMain);
  // Nothing is left behind in the per-frame queue after the delivery.
  EXPECT_EQ(Manager().QueuedActions(), 0u);
}

TEST_F(FacebookManagerTest, GraphErrorsAreReportedAndOAuthErrorsAskForReauthorisation) {
  struct Case {
    const char* name;
    std::string raw;
    // When set, an OAuth error prompts for a new token only with the right code and subcode, 190
    // with 460 in these rows. When clear, the OAuth type alone is enough.
    bool careCode;
    int confirms;
    bool jsonFault;
  };
  // The type is compared without regard to case, and the codes are accepted as numbers or as text.
  // Rows three and four send the same body, so the different number of prompts comes from the flag
  // alone.
  const std::vector<Case> cases = {
      {"190/460 in any case", R"({"error":{"type":"oAuThExCePtIoN","code":190,"error_subcode":460}})", true, 1, false},
      {"190/460 as text", R"({"error":{"type":"OAuthException","code":"190","error_subcode":"460"}})", true, 1, false},
      {"190 without a subcode", R"({"error":{"type":"OAuthException","code":190}})", true, 0, false},
      {"190 without a subcode, any OAuth error counts", R"({"error":{"type":"OAuthException","code":190}})", false, 1,
       false},
      {"another type", R"({"error":{"type":"GraphMethodException","code":100}})", false, 0, false},
      {"no JSON", "<html>bad gateway</html>", false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Manager().ReauthFacebookAccessTokenCareCode = c.careCode;
    EventCounts counts;
    testsupport::CapturingLogSink log(false);
    vendor::FacebookResult result;
    result.Error = "graph failed";
    result.RawResult = c.raw;
    // Called directly with a made-up result, so neither a started hub nor a Graph request is
    // needed.
    Manager().CheckGraphAPIError(result);
    EXPECT_EQ(counts.confirm, c.confirms);
    // Checked in both directions: the line must appear for the body that is not JSON and must be
    // absent for the others.
    EXPECT_EQ(log.Contains(engine::LogType::Log, "FB.API error json format = "), c.jsonFault);
    bool reported = false;
    for (const auto& event : QueuedCommonEvents()) {
      // The report carries the error text and the raw body unchanged, so an answer that cannot be
      // parsed is reported like any other.
      if (event.has_error_event() && event.error_event().errno_() == "FacebookGraphAPIError" &&
          event.error_event().errmsg() == "error : graph failed result : " + c.raw) {
        reported = true;
      }
    }
    EXPECT_TRUE(reported);
  }
}

// Four threads queue results while frames run; every one is delivered on the main thread,
// each thread's in its order. A throwing action ends its frame's drain; what follows it
// waits for the next frame, in order.
TEST_F(FacebookManagerTest, TheQueueDeliversWhatFourThreadsQueueInTheirOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 400;
  // Sized before the threads start, one list per thread. The lists have no lock: they are filled
  // by the queued actions, which are meant to run on the main thread alone.
  std::vector<std::vector<int>> seen(kThreads);
  // Atomic because an action that did run on a wrong thread would write it while others might do
  // the same.
  std::atomic<bool> offMain{false};
  std::atomic<int> finished{0};
  FacebookManager& manager = Manager();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, as the loop changes it while the threads are
    // starting.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // The action runs later than the loop pass that made it, so its numbers are copied. The
        // lists and the flag are held by reference and outlive the queue's use of them.
        manager.EnqueueAction([&, t, i] {
          if (!engine::MainThread::IsCurrent()) offMain = true;
          seen[static_cast<std::size_t>(t)].push_back(i);
        });
      }
      // Counted after a thread's last EnqueueAction, so a count of four means that all 1600
      // actions have been queued.
      ++finished;
    });
  }
  // Frames keep draining while the threads are still adding, which is the overlap under test.
  PumpUntil([&] { return finished.load() == kThreads; });
  for (std::thread& thread : threads) thread.join();
  // Actions queued after the last drain may still be waiting; with the threads joined, one more
  // frame delivers the rest.
  Step(1, 0);
  EXPECT_FALSE(offMain.load());
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[static_cast<std::size_t>(t)].size(), static_cast<std::size_t>(kEach)) << t;
    // Value i at position i, together with the size of 400, rules out lost, doubled and reordered
    // actions within a thread. Nothing is claimed about the order between threads.
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)], i);
  }

  std::vector<std::string> order;
  manager.EnqueueAction([&] { order.push_back("a"); });
  manager.EnqueueAction([&] {
    order.push_back("throws");
    throw std::runtime_error("a result handler failed");
  });
  manager.EnqueueAction([&] { order.push_back("b"); });
  manager.EnqueueAction([&] { order.push_back("c"); });
  testsupport::CapturingLogSink log(false);
  Step(1, 0);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "throws"}));
  // The exception is logged and does not leave Step, so one failing handler does not stop the
  // frame loop.
  EXPECT_TRUE(log.Contains(engine::LogType::Exception, "a result handler failed"));
  // Just b and c are left: the throwing action was taken off the queue before it ran and is not
  // tried again.
  EXPECT_EQ(manager.QueuedActions(), 2u);
  Step(1, 0);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "throws", "b", "c"}));
}

TEST_F(FacebookManagerTest, RequestsAndSharesGoToTheSdkAndThePlugin) {
  StartHub();
  // An empty list of ids ends before the SDK is called, as the next check shows.
  EXPECT_FALSE(Manager().SendRequest({}));
  EXPECT_TRUE(Calls(FacebookSdk::kFBClassName, "API").empty());
  EXPECT_FALSE(Manager().SendRequest({"42", "43"}));
  // The recorded request is a POST to the first id, with the action type and the message in the
  // query text.
  EXPECT_EQ(Calls(FacebookSdk::kFBClassName, "API"),
            (std::vector<std::vector<std::string>>{{"42/apprequests", "POST", "action_type=SEND&message=Come play"}}));
  EXPECT_TRUE(Manager().AppRequest("Join me"));
  EXPECT_EQ(Calls(FacebookSdk::kFBClassName, "AppRequest"), (std::vector<std::vector<std::string>>{{"Join me"}}));
  EXPECT_TRUE(Manager().FeedShare("https://game/l", "Title", "unused caption", "About", "https://game/p.png", "unused"));
  // Four of the six arguments reach the SDK: link, title, description and picture. The caption and
  // the last argument are dropped.
  EXPECT_EQ(Calls(FacebookSdk::kFBClassName, "ShareLink"),
            (std::vector<std::vector<std::string>>{{"https://game/l", "Title", "About", "https://game/p.png"}}));
  // The native plugin is told to fail before the share, and the manager passes that on as its
  // return value.
  vendor::NativeBridgePlugin::Settings().messengerShareSucceeds = false;
  EXPECT_FALSE(Manager().MessangerShare("l", "i", "p", "t", "s", "b"));
  Step(2, 0);  // the results are only logged
}

}  // namespace
}  // namespace BrindleCore::Account
