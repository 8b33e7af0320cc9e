// The plug-in framework's codec, records, group providers, login dispatcher and log framing.
#include "platform/Constants.h"
#include "platform/GroupProviders.h"
#include "platform/SDK.h"
#include "platform/UserLoginDispatcher.h"
#include "platform/Util.h"

#include "engine/AtomicDelegate.h"
#include "testsupport/CapturingLogSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Ferrule {
namespace {

using engine::LogType;
using PluginStructs::AdsUnitDefine;
using PluginStructs::UserInfo;
using Parts = std::vector<std::string>;

// The two decoders cut at different delimiters, \x02 for engine messages and \x01 for struct
// fields, so each must leave the other's in the text. "a\x02\x02" "b" gives the first decoder
// three parts, the middle one empty, and the second a single unchanged field.
TEST(PluginCodecTest, SplitsAndJoinsAtTheDelimiters) {
  struct Case {
    const char* name;
    std::string text;
    Parts engineParts;
    Parts structParts;
  };
  // The literals break off before "b" because a hex escape takes in each hex digit after it:
  // "\x02b" would be the one character 0x2b, not a delimiter and a letter. An empty text decodes
  // to no parts at all, while a trailing delimiter does produce an empty last field.
  const std::vector<Case> cases = {
      {"empty", "", {}, {}},
      {"one", "a", {"a"}, {"a"}},
      {"empty part kept", "a\x02\x02" "b", {"a", "", "b"}, {"a\x02\x02" "b"}},
      {"fields", "a\x01" "b", {"a\x01" "b"}, {"a", "b"}},
      {"trailing", "a\x01", {"a\x01"}, {"a", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Util::DecodeEngineMessage(c.text), c.engineParts);
    EXPECT_EQ(Util::DecodeStructString(c.text), c.structParts);
  }
  EXPECT_EQ(Util::EncodeStructString({"a", "b"}), "a\x01" "b");
  EXPECT_EQ(Util::DecodeStructString(Util::EncodeStructString({"a", "b"})), (Parts{"a", "b"}));
  // No parts encode to the empty text, which by the first row above decodes to no parts again, so
  // the round trip holds for an empty list too.
  EXPECT_EQ(Util::EncodeStructString({}), "");
}

// Parts may carry credentials, so the log lines give only how many there are.
TEST(PluginCodecTest, EncodingLogsTheNumberOfPartsNotTheParts) {
  testsupport::CapturingLogSink log(false);
  (void)Util::EncodeStructString({"user", "secret-token"});
  EXPECT_TRUE(log.Contains(LogType::Log, "EncodeStructString:2 parts"));
  EXPECT_TRUE(log.Contains(LogType::Log, "After EncodeStructString:2 parts"));
  // Goes through each captured line at any level, so the token would also be found outside the two
  // messages matched above.
  for (const auto& line : log.Lines()) EXPECT_EQ(line.message.find("secret-token"), std::string::npos);
}

// The ends may come in either order, and the result is rounded up: 0.01 of 0..10 is 0.1 and gives
// 1. Values above 1 stop at the far end, while values below 0 run on past the near end until the
// limit of int stops them.
TEST(PluginCodecTest, MapsAFractionOntoAnIntegerRangeRoundingUp) {
  struct Case {
    float value;
    int a;
    int b;
    int expected;
  };
  // NaN has no place in the range and yields 3, the first end of its row. In the last row the
  // midpoint of the two int limits is -0.5, which rounds up to 0; the span of 4294967295 has to be
  // worked out in something wider than int to get there.
  for (const Case& c : std::vector<Case>{{0.5f, 10, 0, 5},
                                         {0.5f, 0, 10, 5},
                                         {0.01f, 0, 10, 1},
                                         {1.0f, 0, 10, 10},
                                         {0.0f, 3, 7, 3},
                                         {2.0f, 0, 10, 10},     // clamped above
                                         {-0.5f, 0, 10, -5},    // not clamped below
                                         // Clamped before the conversion to int: never out of its range.
                                         {1e9f, 0, 10, 10},
                                         {std::numeric_limits<float>::infinity(), 0, 10, 10},
                                         {-1e9f, 0, 10, std::numeric_limits<int>::min()},
                                         {-std::numeric_limits<float>::infinity(), 0, 10, std::numeric_limits<int>::min()},
                                         {std::numeric_limits<float>::quiet_NaN(), 3, 7, 3},
                                         // A span wider than an int.
                                         {1.0f, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                          std::numeric_limits<int>::max()},
                                         {0.5f, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 0}}) {
    SCOPED_TRACE(::testing::Message() << c.value << " in " << c.a << ".." << c.b);
    EXPECT_EQ(Util::Float01MapToInteger(c.value, c.a, c.b), c.expected);
  }
}

// Umlauts, Chinese and Cyrillic letters lie within the basic plane and stay as they are. Only the
// character itself is taken out, so the space before it remains in "hi !".
TEST(PluginCodecTest, RemovesCharactersAboveTheBasicPlane) {
  EXPECT_EQ(Util::RemoveEmojiFromString(""), "");
  EXPECT_EQ(Util::RemoveEmojiFromString("Grüße, 世界 ок"), "Grüße, 世界 ок");
  EXPECT_EQ(Util::RemoveEmojiFromString("hi \xF0\x9F\x98\x80!"), "hi !");  // U+1F600
  EXPECT_EQ(Util::RemoveEmojiFromString("\xF0\x9F\x98\x80\xF0\x9F\x91\x8D"), "");
  // The bytes ED A0 BD spell U+D83D, the first half of a UTF-16 pair. It lies below U+10000, so a
  // test for four-byte sequences alone would let it through.
  EXPECT_EQ(Util::RemoveEmojiFromString("a\xED\xA0\xBD" "b"), "ab");  // a lone surrogate half
}

// Decode reads the fields by position from the given index: id, name, token, email, status,
// permissions. Parts that run out early leave the remaining fields at their defaults, but having
// no part at all gives no record.
TEST(PluginRecordsTest, UserInfoDecodesConsecutiveParts) {
  EXPECT_FALSE(UserInfo::Decode({}, 0).has_value());
  {
    const auto info = UserInfo::Decode({"id", "name"}, 0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->userId, "id");
    EXPECT_EQ(info->userName, "name");
    EXPECT_EQ(info->userToken, "");
    EXPECT_EQ(info->status, 0);
    EXPECT_TRUE(info->userPermissions.empty());
  }
  {
    testsupport::CapturingLogSink log(false);
    // Index 1 passes over "skip", so "id" becomes the first field. The permissions are split at
    // commas, and the bad entry "x" costs one error line and is left out, while 1 and 3 are kept
    // in order.
    const auto info = UserInfo::Decode({"skip", "id", "n", "tok", "e@x", "2", "1,x,3"}, 1);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->userId, "id");
    EXPECT_EQ(info->email, "e@x");
    EXPECT_EQ(info->status, 2);
    EXPECT_EQ(info->userPermissions, (std::vector<int>{1, 3}));
    const auto errors = log.Messages(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("UserInfo.Create ----> x is not a valid permission number:"), std::string::npos);
    EXPECT_NE(errors[0].find("[Ferrule error]"), std::string::npos);
  }
  // A status that is no number is treated more strictly than a bad permission: it throws instead
  // of logging, so a caller gets no record.
  EXPECT_THROW((void)UserInfo::Decode({"id", "n", "t", "e", "two"}, 0), std::invalid_argument);
}

TEST(PluginRecordsTest, TextFormsAndTheUnitKey) {
  EXPECT_EQ(PluginStructs::PluginDefine("tok", "Adjust", "1.0").ToString(),
            "[PluginDefine pluginId(tok), pluginType(Adjust), pluginVersion(1.0))]");
  EXPECT_EQ(PluginStructs::SDKError(3, 42, "cancelled").ToString(),
            "[SDKPluginError err(3), channelErrno(42), errmsg(cancelled)]");
  AdsUnitDefine unit;
  unit.m_PluginParam = "u1";
  unit.m_PluginName = "MAX";
  // The key is the parameter, "@" and the plug-in name. It is fixed by the first GetKey call, so
  // both fields have to be set before then; the change to "u2" below no longer has an effect.
  EXPECT_EQ(unit.GetKey(), "u1@MAX");
  unit.m_PluginParam = "u2";
  EXPECT_EQ(unit.GetKey(), "u1@MAX");  // computed once
  PluginStructs::MessageBase message;
  message.msg = 12;
  message.pluginId = "MAX";
  message.error = PluginStructs::SDKError(1, 0, "");
  // Clear has to drop the error along with the number and the id, or a message used again would
  // still report the earlier failure.
  message.Clear();
  EXPECT_EQ(message.msg, 0);
  EXPECT_EQ(message.pluginId, "");
  EXPECT_FALSE(message.error);
}

TEST(PluginLogTest, FramesTheTextAtTheMatchingLevel) {
  testsupport::CapturingLogSink log(false);
  SDK::FormatDebug("plug-in {0} started", "Adjust");
  SDK::FormatWarning("careful");
  SDK::FormatError("broken");
  // The parentheses matter: with braces, 49 and '*' would be taken as two characters and give "1*"
  // instead of 49 stars.
  const std::string stars(49, '*');
  const auto lines = log.Lines();
  // ASSERT rather than EXPECT, because the loop below indexes three lines without checking again.
  ASSERT_EQ(lines.size(), 3u);
  const struct {
    LogType type;
    const char* label;
    const char* text;
  } expected[] = {{LogType::Log, "      [Ferrule log]      ", "plug-in Adjust started"},
                  {LogType::Warning, "      [Ferrule warning]      ", "careful"},
                  {LogType::Error, "      [Ferrule error]      ", "broken"}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ(lines[i].type, expected[i].type);
    const std::string framed =
        stars + "\n" + stars + "\n" + expected[i].label + "\n" + expected[i].text + "\n" + stars + "\n" + stars + "\n";
    // Searches for the frame instead of comparing whole messages, so text before or after it does
    // not fail the case. The frame itself must match exactly, from its two rows of stars above the
    // label to the two below the text.
    EXPECT_NE(lines[i].message.find(framed), std::string::npos) << lines[i].message;
  }
}

// A data-stat provider that answers a scripted id and records what it was asked.
class FakeDataStat final : public IDataStatProvider {
 public:
  // Several fakes write to one journal, which makes the order between them visible and not just
  // the calls of each. The journal is held by reference and must outlive the fake. Leaving out the
  // id means "none", which differs from passing an empty one.
  FakeDataStat(std::vector<std::string>& journal, std::string name, std::optional<std::string> id = {})
      : journal_(journal), name_(std::move(name)), id_(std::move(id)) {}
  void DisposePlugin(const std::string& pluginName) override { journal_.push_back(name_ + ".dispose " + pluginName); }
  void Initialize() override {}
  // The group's TrackLaunch and TrackLogin arrive here as the events "launchApp" and "login". The
  // parts are joined by spaces, so a launch, whose info is empty, leaves an entry that ends in a
  // space.
  void TrackEvent(std::string_view eventId, std::int64_t secondsInUTC, std::string_view info) override {
    journal_.push_back(name_ + ".track " + std::string(eventId) + " " + std::to_string(secondsInUTC) + " " +
                       std::string(info));
  }
  std::optional<std::string> GetTrackeeID() override { return id_; }
  std::string GetTrackerUrl(const std::string&) override { return {}; }

 private:
  std::vector<std::string>& journal_;
  std::string name_;
  std::optional<std::string> id_;
};

// An ads provider whose one flag decides whether it plays an ad and whether it says it is ready.
// Only plays and preloads are written to the shared journal; the other calls do nothing.
class FakeAds final : public IAdsProvider {
 public:
  FakeAds(std::vector<std::string>& journal, std::string name, bool plays)
      : journal_(journal), name_(std::move(name)), plays_(plays) {}
  void DisposePlugin(const std::string&) override {}
  void Initialize() override {}
  bool PlayAds(AdsUnitDefine&, const std::string& placement) override {
    // Written before the answer is given, so a provider that refuses still shows that it was
    // asked. The quotes make an empty placement visible as ''.
    journal_.push_back(name_ + ".play '" + placement + "'");
    return plays_;
  }
  bool DisposeAd(AdsUnitDefine&) override { return false; }
  bool IsAdsReady(AdsUnitDefine&) override { return plays_; }
  std::vector<AdsUnitDefine> PreloadAds() override {
    journal_.push_back(name_ + ".preload");
    return {};
  }
  void SpendCurrency() override {}
  void SetMuted(bool) override {}
  bool IsMuted() override { return false; }
  void ShowBanner() override {}
  void HideBanner() override {}
  void ShowMRec() override {}
  void HideMRec() override {}
  void UpdateBannerPosition(float, float) override {}
  void UpdateMRECPosition(float, float) override {}
  void SetBannerWidth(float) override {}
  void SetTestDeviceAdvertisingIdentifiers(const std::string&) override {}
  void HandleLoad(AD_Type) override {}

 private:
  std::vector<std::string>& journal_;
  std::string name_;
  bool plays_;
};

TEST(GroupProvidersTest, FanOutInOrderAndDisposeLastFirst) {
  std::vector<std::string> journal;
  FakeDataStat a(journal, "a", ""), b(journal, "b"), c(journal, "c", "abc");
  GroupDataStatProvider group;
  // Adding the same provider twice or adding null changes nothing, so these five calls leave three
  // members. The group gets plain pointers to objects on the stack, so it must not delete them.
  group.AddService(&a);
  group.AddService(&a);
  group.AddService(nullptr);
  group.AddService(&b);
  group.AddService(&c);
  EXPECT_EQ(group.Members().size(), 3u);
  // The first usable id wins: a answers with an empty one and b with none, so both are passed over
  // and c supplies "abc".
  EXPECT_EQ(group.GetTrackeeID(), "abc");
  group.TrackLaunch(5);
  group.TrackLogin({"p1"}, 7);
  EXPECT_EQ(journal, (std::vector<std::string>{"a.track launchApp 5 ", "b.track launchApp 5 ", "c.track launchApp 5 ",
                                               R"(a.track login 7 {"userId":"p1"})", R"(b.track login 7 {"userId":"p1"})",
                                               R"(c.track login 7 {"userId":"p1"})"}));
  journal.clear();
  // Disposal runs against the order of adding, so a member goes before those added ahead of it,
  // and it leaves the group empty.
  group.DisposePlugin("x");
  EXPECT_EQ(journal, (std::vector<std::string>{"c.dispose x", "b.dispose x", "a.dispose x"}));
  EXPECT_TRUE(group.Members().empty());

  GroupDataStatProvider blanks;
  FakeDataStat empty(journal, "e", "");
  blanks.AddService(&empty);
  // An empty id counts as none even when no other member has a better one, so the caller sees
  // nullopt and not "".
  EXPECT_FALSE(blanks.GetTrackeeID().has_value());
}

TEST(GroupProvidersTest, PlayStopsAtTheFirstProviderThatPlays) {
  std::vector<std::string> journal;
  FakeAds first(journal, "first", false), second(journal, "second", true), third(journal, "third", true);
  GroupAdsProvider group;
  AdsUnitDefine unit;
  // With no members there is nobody to play, which is an ordinary false and not an error.
  EXPECT_FALSE(group.PlayAds(unit));
  group.AddService(&first);
  group.AddService(&second);
  group.AddService(&third);
  EXPECT_TRUE(group.PlayAds(unit));
  // The first provider is asked and refuses, the second plays, and the third is not asked, so one
  // request shows at most one ad. The quotes are empty because no placement was passed.
  EXPECT_EQ(journal, (std::vector<std::string>{"first.play ''", "second.play ''"}));
  journal.clear();
  // Preloading does not stop at a provider as playing does: each of the three is told, whatever
  // its flag.
  group.PreloadAds({"InTheMap", AD_Type::RewardVideo});
  EXPECT_EQ(journal, (std::vector<std::string>{"first.preload", "second.preload", "third.preload"}));
  // A member of another provider class is a programming error.
  FakeDataStat stranger(journal, "s");
  // AddService accepts the stranger, since it takes a provider of either kind. The mismatch comes
  // to light only when an ads call reaches that member, as a logic_error.
  GroupAdsProvider wrong;
  wrong.AddService(&stranger);
  EXPECT_THROW((void)wrong.PlayAds(unit), std::logic_error);
}

// A receiver with a member function, because removal by object and method needs a pair that can be
// named again later. The count tells whether the dispatcher still reaches it.
struct Listener {
  std::atomic<int> calls{0};
  void OnLogin(const std::string&, const UserInfo*, const PluginStructs::SDKError*) { ++calls; }
};

TEST(UserLoginDispatcherTest, RaisesInSubscriptionOrderAndRemovesByReceiverAndMethod) {
  UserLoginDispatcher dispatcher;
  std::vector<std::string> order;
  // Null pointers are written as "-" and -1, so an absent record or error cannot be confused with
  // an empty id or with error number 0.
  dispatcher.onLoginOver.Add([&](const std::string& id, const UserInfo* info, const PluginStructs::SDKError* error) {
    order.push_back("first " + id + " " + (info ? info->userId : "-") + " " + std::to_string(error ? error->err : -1));
  });
  Listener listener;
  dispatcher.onLoginOver.Add(&listener, &Listener::OnLogin);
  UserInfo info;
  info.userId = "u";
  // A default error carries number 0, which is what the handler's entry ends with.
  const PluginStructs::SDKError ok;
  dispatcher.ProcessLoginOver("FaceBook", &info, &ok);
  // Raising an event without subscribers does nothing, and it must not reach the login handlers
  // either: the order below still holds a single entry.
  dispatcher.ProcessLogoutOver("FaceBook", nullptr, nullptr);  // nobody listens
  EXPECT_EQ(order, (std::vector<std::string>{"first FaceBook u 0"}));
  EXPECT_EQ(listener.calls.load(), 1);
  EXPECT_TRUE(dispatcher.onLoginOver.Remove(&listener, &Listener::OnLogin));
  // The pair is already gone, so a second removal reports false instead of failing.
  EXPECT_FALSE(dispatcher.onLoginOver.Remove(&listener, &Listener::OnLogin));
  dispatcher.ProcessLoginOver("FaceBook", &info, &ok);
  // Still 1 after another login, so the removed listener was not called again.
  EXPECT_EQ(listener.calls.load(), 1);
}

// Four threads make 200 additions each and take back every even one at once, which leaves 4 * 200
// / 2 = 400 handlers. An update overwritten by another thread's would show as a wrong count or as
// a token that can no longer be removed.
TEST(AtomicDelegateTest, ChangesFromFourThreadsWhileRaisingAreNeverLost) {
  engine::AtomicDelegate<void(int)> list;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 200;
  std::atomic<bool> stop{false};
  std::atomic<long> raisedCalls{0};
  // Fires without pause until told to stop, so that the changes below meet a list that is being
  // walked.
  std::thread raiser([&] {
    while (!stop.load()) list.Invoke(1);
  });
  std::vector<std::thread> changers;
  // Sized beforehand with one vector for each thread, so that each pushes only to its own and none
  // needs a lock.
  std::vector<std::vector<engine::AtomicDelegate<void(int)>::Token>> kept(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the thread
    // runs.
    changers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Relaxed order is enough: only the sum matters, and it is read after the raising thread
        // has been joined.
        const auto token = list.Add([&](int n) { raisedCalls.fetch_add(n, std::memory_order_relaxed); });
        // Every other handler is removed again at once.
        if (i % 2 == 0) {
          EXPECT_TRUE(list.Remove(token));
        } else {
          kept[static_cast<std::size_t>(t)].push_back(token);
        }
      }
    });
  }
  for (auto& thread : changers) thread.join();
  // Set only after the changers are joined, so raising lasts until the last change. The raiser
  // must then be joined before the counter is read, or its calls would mix into the difference
  // measured below.
  stop.store(true);
  raiser.join();
  EXPECT_EQ(list.Count(), static_cast<std::size_t>(kThreads * kPerThread / 2));
  // How often the raiser got round is not predictable, so only the increase is compared: one
  // Invoke(1) adds 1 for each of the 400 handlers left.
  const long before = raisedCalls.load();
  list.Invoke(1);
  EXPECT_EQ(raisedCalls.load() - before, kThreads * kPerThread / 2);
  // Each kept token must still find its own handler after the other threads' changes, and removing
  // the 400 must leave nothing behind.
  for (const auto& tokens : kept) {
    for (const auto token : tokens) EXPECT_TRUE(list.Remove(token));
  }
  EXPECT_TRUE(list.Empty());
}

TEST(AtomicDelegateTest, ARaiseWalksTheListAsItWasWhenItBegan) {
  engine::AtomicDelegate<void()> list;
  std::vector<std::string> calls;
  // Declared ahead of the first handler, which captures it by reference; its value is known only
  // once the second handler has been added.
  engine::AtomicDelegate<void()>::Token second;
  list.Add([&] {
    calls.push_back("first");
    list.Remove(second);
    list.Add([&] { calls.push_back("late"); });
  });
  second = list.Add([&] { calls.push_back("second"); });
  // The first handler removes the second and adds a third in the middle of the walk. The walk
  // keeps to the two handlers it started with, so "second" still runs and "late" does not.
  list.Invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

// Every kind of handler (a small or a large callable, a Handler, a function, a member) is
// called as added, and still after the list was copied by changes around it; empty ones
// are ignored.
std::vector<std::string>* g_functionCalls = nullptr;
// A plain function cannot capture anything, so it reaches the journal through the global pointer,
// which must be set before a list holding this function fires.
void RecordFunctionCall(const std::string& text) { g_functionCalls->push_back("function " + text); }

TEST(AtomicDelegateTest, EveryKindOfHandlerSurvivesChangesAndEmptyOnesAreIgnored) {
  using List = engine::AtomicDelegate<void(const std::string&)>;
  std::vector<std::string> calls;
  g_functionCalls = &calls;
  struct Member {
    std::vector<std::string>* calls;
    void On(const std::string& text) { calls->push_back("member " + text); }
  } member{&calls};
  const std::string big(64, 'b');  // too large to keep beside the entry
  int counted = 0;

  List list;
  // An empty handler is turned away when added, with a result that converts to false, so it cannot
  // be called later and takes up no place in the count.
  EXPECT_FALSE(list.Add(List::Handler()));
  // The cast gives the null a function pointer type, so that it exercises adding a function and
  // not the empty Handler above.
  EXPECT_FALSE(list.Add(static_cast<void (*)(const std::string&)>(nullptr)));
  const auto first = list.Add([](const std::string&) {});
  list.Add([&calls](const std::string& text) { calls.push_back("small " + text); });
  list.Add([&calls, big](const std::string& text) { calls.push_back("large " + text + " " + big.substr(0, 2)); });
  list.Add(List::Handler([&calls](const std::string& text) { calls.push_back("handler " + text); }));
  list.Add(RecordFunctionCall);
  list.Add(&member, &Member::On);
  // Keeps its count inside the callable. The list changes between the two firings, and a copy made
  // from the callable's initial state would report 1 again; "mutable 2 2" shows that the state was
  // carried over.
  list.Add([&calls, &counted, n = 0](const std::string& text) mutable {
    calls.push_back("mutable " + text + " " + std::to_string(++n));
    counted = n;
  });
  list.Invoke("1");
  EXPECT_TRUE(list.Remove(first));  // a copy of the others
  list.Invoke("2");
  // Seven handlers were accepted and one was removed; the two empty ones do not count.
  EXPECT_EQ(list.Count(), 6u);
  EXPECT_EQ(calls, (std::vector<std::string>{"small 1", "large 1 bb", "handler 1", "function 1", "member 1",
                                             "mutable 1 1", "small 2", "large 2 bb", "handler 2", "function 2",
                                             "member 2", "mutable 2 2"}));
  EXPECT_EQ(counted, 2);
  // The vector it points to ends with this test, so the pointer must not stay behind.
  g_functionCalls = nullptr;
}

// More lists than a thread keeps snapshots for, each firing the next from its handler while
// changing itself: every firing walks its own list as it began, nested or not, and a throw
// leaves the lists usable.
TEST(AtomicDelegateTest, NestedFiringsOfManyListsEachWalkTheirOwnSnapshot) {
  constexpr int kLists = 40;
  std::vector<std::unique_ptr<engine::AtomicDelegate<void(int)>>> lists;
  for (int i = 0; i < kLists; ++i) lists.push_back(std::make_unique<engine::AtomicDelegate<void(int)>>());
  std::vector<std::string> calls;
  // Sized beforehand because each handler reads its own token from here by index, and that token
  // is stored only after Add returns.
  std::vector<engine::AtomicDelegate<void(int)>::Token> first(kLists);
  for (int i = 0; i < kLists; ++i) {
    // Handler i removes itself, adds a "late" handler and fires list i + 1, so the 40 walks end up
    // nested. It goes on using its captures after the removal, so the walk has to keep the
    // callable alive until it returns.
    first[static_cast<std::size_t>(i)] = lists[static_cast<std::size_t>(i)]->Add([&, i](int depth) {
      calls.push_back("first " + std::to_string(i));
      auto& self = *lists[static_cast<std::size_t>(i)];
      EXPECT_TRUE(self.Remove(first[static_cast<std::size_t>(i)]));
      self.Add([&calls, i](int) { calls.push_back("late " + std::to_string(i)); });
      if (i + 1 < kLists) lists[static_cast<std::size_t>(i) + 1]->Invoke(depth + 1);
      // Only the last list throws. The exception passes through each of the 40 open firings, and
      // none of them gets as far as its "second" handler.
      if (i + 1 == kLists) throw std::runtime_error("innermost");
    });
    lists[static_cast<std::size_t>(i)]->Add([&calls, i](int) { calls.push_back("second " + std::to_string(i)); });
  }
  EXPECT_THROW(lists[0]->Invoke(0), std::runtime_error);
  // The throw ended every walk after its "first" handler.
  ASSERT_EQ(calls.size(), static_cast<std::size_t>(kLists));
  for (int i = 0; i < kLists; ++i) EXPECT_EQ(calls[static_cast<std::size_t>(i)], "first " + std::to_string(i));

  calls.clear();
  // The "first" handlers are gone, so these firings are no longer nested. Each list now holds
  // "second" and then "late", which was added after it, giving 80 entries in list order.
  for (int i = 0; i < kLists; ++i) lists[static_cast<std::size_t>(i)]->Invoke(0);
  std::vector<std::string> expected;
  for (int i = 0; i < kLists; ++i) {
    expected.push_back("second " + std::to_string(i));
    expected.push_back("late " + std::to_string(i));
  }
  EXPECT_EQ(calls, expected);
}

// A thread keeps the list it fired last without a lock: a handler removed, cleared or
// destroyed with its list on that thread goes at once; one removed on another thread goes
// when the firing thread fires the list again.
TEST(AtomicDelegateTest, RemovedHandlersAreReleased) {
  // Leaves one reference with the caller and one in the returned handler. Once the caller drops
  // its own, a weak pointer expires exactly when the last copy of the handler is gone.
  auto owned = [](std::shared_ptr<int>& held) {
    held = std::make_shared<int>(0);
    return [held](int n) { *held += n; };
  };
  {
    SCOPED_TRACE("removed, cleared and destroyed on the firing thread");
    std::shared_ptr<int> removed, cleared, destroyed;
    auto list = std::make_unique<engine::AtomicDelegate<void(int)>>();
    const auto token = list->Add(owned(removed));
    // Fired first, so that this thread holds on to the list with the handler in it; without that,
    // the removal would have no kept copy to clear.
    list->Invoke(1);
    std::weak_ptr<int> watch = removed;
    // The test's own reference has to go before the check, or the weak pointer could not expire
    // whatever the list did.
    removed.reset();
    EXPECT_TRUE(list->Remove(token));
    EXPECT_TRUE(watch.expired());

    list->Add(owned(cleared));
    list->Invoke(1);
    watch = cleared;
    cleared.reset();
    list->Clear();
    EXPECT_TRUE(watch.expired());

    list->Add(owned(destroyed));
    list->Invoke(1);
    watch = destroyed;
    destroyed.reset();
    // Destroying the list must also release what the thread kept of it, or the handler's captures
    // would outlive both.
    list.reset();
    EXPECT_TRUE(watch.expired());
  }
  {
    SCOPED_TRACE("removed on another thread");
    engine::AtomicDelegate<void(int)> list;
    std::shared_ptr<int> held;
    const auto token = list.Add(owned(held));
    std::weak_ptr<int> watch = held;
    held.reset();
    // The promises fix the order between the threads: fire, remove, fire again, check. Each can be
    // set only once, hence one for each step.
    std::promise<void> fired, removed, firedAgain;
    std::thread firing([&] {
      list.Invoke(1);
      fired.set_value();
      removed.get_future().wait();
      list.Invoke(1);
      firedAgain.set_value();
    });
    fired.get_future().wait();
    EXPECT_TRUE(list.Remove(token));
    removed.set_value();
    firedAgain.get_future().wait();
    // Checked as soon as the second firing has finished and ahead of the join, since that firing
    // is what has to let go of the old list.
    EXPECT_TRUE(watch.expired());
    firing.join();
  }
}

// Pins spellings and numbers that other code and stored data depend on. "AudienceNetWork", with
// its capital W, and "AndroidPerformanceTuner" are also keys in the plug-in configuration, so a
// tidier spelling would no longer match the stored records.
TEST(PluginConstantsTest, KeysAndVocabulary) {
  EXPECT_EQ(Constants::APT, "AndroidPerformanceTuner");
  EXPECT_EQ(Constants::Audience, "AudienceNetWork");
  EXPECT_EQ(Constants::kErrorAppleCredentialsRevoked, 15);
  EXPECT_EQ(Constants::kMessageTypeNetworkStatusChanged, 14);
  EXPECT_EQ(Constants::kStructDelimiter, "\x01");
  EXPECT_EQ(Constants::kEngineSendMessageDelimiter, "\x02");
  EXPECT_EQ(Constants::Placements(), (std::vector<std::string>{"InTheMap", "GameFailed"}));
  EXPECT_EQ(static_cast<int>(AD_Type::Mrec), 6);
  EXPECT_EQ(Constants::kAdsTypeCount, 6);
}

}  // namespace
}  // namespace Ferrule
