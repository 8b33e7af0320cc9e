/*
 * Checks the formatted log calls and the loading of a debug settings asset from JSON. The log
 * tests fix the clock and the time zone, so each expected line starts with a stamp known in
 * advance, and a capturing sink collects what is written. The settings tests put files into a
 * temporary resources folder and then ask Instance(), which keeps an asset once it has loaded but
 * hands out defaults, and tries again next time, when loading fails. The log switch and the loaded
 * asset outlive a single call, so tests restore or remove them.
 */
#include "TempSettings.h"
#include "core/DebugConfigController.h"
#include "core/DebugUtil.h"
#include "engine/Object.h"
#include "engine/Runtime.h"
#include "engine/TimeZone.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using BrindleCore::DebugConfigController;
using BrindleCore::DebugUtil;
using BrindleCore::FormatArg;
using engine::LogType;

// 2026-01-01 01:33:09.005 UTC, which is 07:03:09.005 in a zone at +05:30.
constexpr std::int64_t kUtcNow = 1767225600000 + ((1 * 60 + 33) * 60 + 9) * 1000 + 5;

// Gives each test a runtime whose local time is 07:03:09.005. The options carry only a pointer to
// the zone, so the zone is a member and lasts as long as the test object. The clock can be set
// only after the base SetUp has created the runtime.
class DebugUtilTest : public testsupport::RuntimeTest {
 protected:
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = RuntimeTest::MakeOptions();
    options.timeZone = &zone_;
    return options;
  }
  void SetUp() override {
    RuntimeTest::SetUp();
    Runtime().VirtualClock()->SetUtcMilliseconds(kUtcNow);
  }

  // 330 minutes are 5 h 30 min. The half hour turns 01:33 into 07:03, so a conversion that used
  // whole hours only would show.
  engine::FixedTimeZone zone_{"IST", std::chrono::minutes(330)};
};

// Restores LogEnable when a test has switched it.
struct LogEnableGuard {
  bool saved = DebugUtil::LogEnable.load();
  // The switch is shared by the whole process. A destructor puts it back even when a failed ASSERT
  // leaves the test early.
  ~LogEnableGuard() { DebugUtil::LogEnable.store(saved); }
};

// Counts how often its text is taken: an argument that is never built is never converted.
struct CountedText {
  // A pointer, so that copies of the argument made on the way to the formatter add to the same
  // total.
  int* conversions;
  operator std::string() const {
    ++*conversions;
    return "counted";
  }
};

TEST_F(DebugUtilTest, LogStringIsThePaddedLocalTimeABlankAndTheFormattedText) {
  const FormatArg args[] = {7, 2.5};
  EXPECT_EQ(DebugUtil::GetLogString("plain text", {}), "07:03:09.005 plain text");
  // The blank belongs to the stamp and stays even when there is no text after it.
  EXPECT_EQ(DebugUtil::GetLogString("", {}), "07:03:09.005 ");
  // D3 pads 7 to 007, F2 writes 2.5 as 2.50, and doubled braces come out as single ones.
  EXPECT_EQ(DebugUtil::GetLogString("{0:D3} took {1:F2} s {{ok}}", args),
            "07:03:09.005 007 took 2.50 s {ok}");
  // Two arguments give the indexes 0 and 1, so {2} is out of range; the next format never closes
  // its brace. GetLogString throws for both, while the logging calls built on such formats write a
  // line instead.
  EXPECT_THROW(DebugUtil::GetLogString("{2}", args), BrindleCore::FormatError);
  EXPECT_THROW(DebugUtil::GetLogString("{0", args), BrindleCore::FormatError);

  // 07:03 plus 16 hours is 23:03, which shows a 24-hour clock.
  Runtime().VirtualClock()->SetUtcMilliseconds(kUtcNow + 16 * 3600 * 1000);  // 23:03 local
  EXPECT_EQ(DebugUtil::GetLogString("late", {}), "23:03:09.005 late");
}

TEST_F(DebugUtilTest, EachEntryPointWritesOneStampedLineAtItsLevel) {
  struct EntryCase {
    const char* name;
    std::function<void()> call;
    LogType type;
    std::string message;  // after the time stamp and blank
  };
  // Only some of these calls format. Exceptions and Assert pass their text on as it is, so "{0}"
  // survives, and the second argument of LogG and LogY is a title put before the message, not a
  // value for a placeholder. ThrowException writes an error line and returns.
  const std::vector<EntryCase> cases = {
      {"Log", [] { DebugUtil::Log("hello {0}", "world"); }, LogType::Log, "hello world"},
      {"LogWarning", [] { DebugUtil::LogWarning("low {0:P0}", 0.05); }, LogType::Warning, "low 5%"},
      {"LogError", [] { DebugUtil::LogError("failed: {0}", -3); }, LogType::Error, "failed: -3"},
      {"ThrowException", [] { DebugUtil::ThrowException("fatal {0}", true); }, LogType::Error, "fatal True"},
      {"LogPjTransTip", [] { DebugUtil::LogPjTransTip("tip {0}", 'x'); }, LogType::Log, "tip x"},
      {"Log(exception)", [] { DebugUtil::Log(std::runtime_error("note {0}")); }, LogType::Log, "note {0}"},
      {"LogWarning(exception)", [] { DebugUtil::LogWarning(std::logic_error("odd")); }, LogType::Warning,
       "odd"},
      {"LogError(exception)", [] { DebugUtil::LogError(std::out_of_range("range")); }, LogType::Error,
       "range"},
      {"Assert(false)", [] { DebugUtil::Assert(false, "must hold {0}"); }, LogType::Assert, "must hold {0}"},
      {"LogG", [] { DebugUtil::LogG("green {0}", "Start"); }, LogType::Log, "[G] Start: green {0}"},
      {"LogP", [] { DebugUtil::LogP("pink"); }, LogType::Log, "[P] pink"},
      {"LogY", [] { DebugUtil::LogY("yellow", "Tick"); }, LogType::Log, "[Y] Tick: yellow"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sink for each case, so that the line count covers this one call.
    testsupport::CapturingLogSink sink(false);
    c.call();
    const auto lines = sink.Lines();
    // Must stop the test on failure, because the next lines index the first element.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, c.type);
    EXPECT_EQ(lines[0].message, "07:03:09.005 " + c.message);
  }
  testsupport::CapturingLogSink sink(false);
  DebugUtil::Assert(true, "holds");
  EXPECT_TRUE(sink.Lines().empty());
}

TEST_F(DebugUtilTest, AMismatchedFormatIsWrittenAsItStandsAndTheCallReturns) {
  testsupport::CapturingLogSink sink(false);
  bool after = false;
  // {1} has no argument. The line is written with the raw format, not even {0} being filled in,
  // followed by the reason.
  DebugUtil::LogError("{0} of {1}", 3);
  DebugUtil::ThrowException("{oops}");
  // Reached only if ThrowException came back without throwing.
  after = true;
  EXPECT_TRUE(after);
  const auto lines = sink.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].type, LogType::Error);
  // rfind with start position 0 matches only at the beginning, so this is a prefix test. The rest
  // of the line is the formatter's own message and is not fixed here beyond the index.
  EXPECT_EQ(lines[0].message.rfind("07:03:09.005 {0} of {1} [format error: ", 0), 0u) << lines[0].message;
  EXPECT_NE(lines[0].message.find("argument index 1"), std::string::npos) << lines[0].message;
  EXPECT_EQ(lines[1].message.rfind("07:03:09.005 {oops} [format error: ", 0), 0u) << lines[1].message;
}

TEST_F(DebugUtilTest, WithLogEnableOffNothingIsBuiltOrWritten) {
  LogEnableGuard guard;
  testsupport::CapturingLogSink sink(false);
  int conversions = 0;
  DebugUtil::LogEnable = false;
  DebugUtil::Log("{0}", CountedText{&conversions});
  DebugUtil::LogWarning("{0}", CountedText{&conversions});
  // {1} has no argument either, so this call would write a format error if the format were looked
  // at.
  DebugUtil::LogError("{0} {1}", CountedText{&conversions});
  DebugUtil::ThrowException("{0}", CountedText{&conversions});
  DebugUtil::LogPjTransTip("{0}", CountedText{&conversions});
  DebugUtil::LogError(std::runtime_error("x"));
  DebugUtil::Assert(false, "x");
  DebugUtil::LogG("x");
  // Zero conversions show that the switch is tested before the arguments are turned into text, not
  // just before the line is written.
  EXPECT_EQ(conversions, 0);
  EXPECT_TRUE(sink.Lines().empty());

  // The counterpart: the same argument is converted exactly once when logging is on, which proves
  // that the counter works.
  DebugUtil::LogEnable = true;
  DebugUtil::Log("{0}", CountedText{&conversions});
  EXPECT_EQ(conversions, 1);
  EXPECT_TRUE(sink.Contains(LogType::Log, "counted"));
}

TEST_F(DebugUtilTest, LinesFromSeveralThreadsAllArrive) {
  testsupport::CapturingLogSink sink(false);
  constexpr int kThreads = 4;
  constexpr int kLines = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run; each thread needs
    // its own number.
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) DebugUtil::Log("thread {0} line {1:D2}", t, i);
    });
  }
  // All writers must have finished before the sink is read.
  for (std::thread& thread : threads) thread.join();
  const auto messages = sink.Messages(LogType::Log);
  // 4 threads with 50 lines each make 200. The order between threads is left open.
  ASSERT_EQ(messages.size(), static_cast<std::size_t>(kThreads * kLines));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(sink.Contains(LogType::Log, "07:03:09.005 thread " + std::to_string(t) + " line 49"));
  }
}

// The debug settings asset, read from a resources folder of the test's own.
class DebugConfigControllerTest : public coretest::TempResourcesTest {
 protected:
  static constexpr std::string_view kPath = DebugConfigController::DebugConfigControllerPath;

  // Removes the file and the asset loaded from it, so that the next access finds none.
  void RemoveSettings() {
    // The file goes first. While it exists, Load could read it and return a new asset; once it is
    // gone, Load can return only an asset that is already held, or null.
    std::filesystem::remove(ResourcesRoot() / (std::string(kPath) + ".json"));
    if (auto held = engine::BuiltinResources().Load<DebugConfigController>(kPath)) {
      engine::DestroyImmediate(held.get());
    }
  }
};

TEST_F(DebugConfigControllerTest, AMissingOrUnreadableFileGivesTheDefaultsAndAnErrorNamingIt) {
  struct SettingsCase {
    const char* name;
    const char* file;  // null: no file
    int expected;
    bool error;
  };
  // The default is 5, so the value alone does not tell a failed load from an empty object. The
  // error flag does: a field that is absent keeps its default silently, while a missing file,
  // broken JSON or a wrong type is reported.
  for (const SettingsCase& c : std::vector<SettingsCase>{
           {"missing", nullptr, 5, true},
           {"valid", R"({"_maxEnergy": 9})", 9, false},
           {"empty object", "{}", 5, false},
           {"not JSON", "{_maxEnergy: ", 5, true},
           {"wrong type", R"({"_maxEnergy": "many"})", 5, true},
       }) {
    SCOPED_TRACE(c.name);
    RemoveSettings();
    if (c.file != nullptr) WriteSettings<DebugConfigController>(kPath, c.file);
    testsupport::CapturingLogSink sink(false);
    const std::shared_ptr<const DebugConfigController> settings = DebugConfigController::Instance();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->_maxEnergy, c.expected);
    // The message has to name the asset, so that the reader of the log knows which file to look
    // at.
    EXPECT_EQ(sink.Contains(LogType::Error, "Settings/DebugConfigController"), c.error);
  }
}

TEST_F(DebugConfigControllerTest, AFailedLoadIsRetriedAndALoadedAssetIsKeptUntilDestroyed) {
  {
    // Catches the error that the missing file causes. The default object handed out here is not
    // kept, otherwise the 7 written below would never be seen.
    testsupport::CapturingLogSink quiet(false);
    EXPECT_EQ(DebugConfigController::Instance()->_maxEnergy, 5);
  }
  // An output stream does not create folders. Each temporary stream below closes at the end of its
  // statement, so the text is on disk before Instance() reads it.
  std::filesystem::create_directories(ResourcesRoot() / "Settings");
  std::ofstream(ResourcesRoot() / "Settings" / "DebugConfigController.json", std::ios::binary)
      << R"({"_maxEnergy": 7})";
  const auto loaded = DebugConfigController::Instance();
  EXPECT_EQ(loaded->_maxEnergy, 7);

  std::ofstream(ResourcesRoot() / "Settings" / "DebugConfigController.json", std::ios::binary)
      << R"({"_maxEnergy": 8})";
  EXPECT_EQ(DebugConfigController::Instance(), loaded);  // kept, not read again

  // The cast is needed because Instance() hands out const assets. loaded still owns the object,
  // yet the engine counts it as destroyed, so the next access reads the file again and finds 8.
  engine::DestroyImmediate(const_cast<DebugConfigController*>(loaded.get()));
  EXPECT_EQ(DebugConfigController::Instance()->_maxEnergy, 8);
}

// Runs without a fixture on the real resources folder and is skipped when the environment does not
// name one. It has its own Resources object, so the built-in one is left alone.
TEST(DebugConfigControllerResourceTest, TheShippedSettingsFileLoadsWithoutError) {
  const char* root = std::getenv("BRINDLE_RESOURCES");
  if (root == nullptr) GTEST_SKIP() << "BRINDLE_RESOURCES is not set";
  engine::Resources resources{std::filesystem::path(root)};
  testsupport::CapturingLogSink sink(false);
  const auto settings =
      resources.Load<DebugConfigController>(DebugConfigController::DebugConfigControllerPath);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->_maxEnergy, 5);
  // The shipped value equals the default, so the check above cannot show by itself that the file
  // was read properly; the absence of errors is needed too.
  EXPECT_TRUE(sink.Messages(LogType::Error).empty());
}

}  // namespace
