/*
 * Drives a simulated Java side in which classes are definitions registered by name and their
 * methods are C++ callbacks. Calls go through JavaClass, JavaObject or a method id, and the bridge
 * checks arguments and results against the declared types, raising JavaException on a mismatch.
 * The fixture registers the Echo class before each test and removes it afterwards, because the
 * registry is reached through static functions and outlives a test. The tests at the end do
 * without the fixture, since they start a Runtime with their own options.
 */
#include "engine/JavaBridge.h"
#include "engine/Runtime.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using engine::JavaBridge;
using engine::JavaClass;
using engine::JavaClassDefinition;
using engine::JavaException;
using engine::JavaObject;
using engine::JavaType;
using engine::JavaValue;

constexpr const char* kEcho = "test.bridge.Echo";

// A class whose methods answer with their arguments joined as text, so a test sees what
// arrived and in which order.
class JavaBridgeTest : public testsupport::RuntimeTest {
 protected:
  // The base fixture comes up first and goes down last, so Echo is registered and removed while it
  // is up.
  void SetUp() override {
    RuntimeTest::SetUp();
    JavaClassDefinition echo;
    echo.name = kEcho;
    // Puts the bar in only once there is text, so "s", true and 42 give "s|true|42". An empty
    // first argument would leave no bar behind it.
    const auto joined = [](const JavaObject&, std::span<const JavaValue> args) {
      std::string text;
      for (const JavaValue& arg : args) text += (text.empty() ? "" : "|") + engine::JavaValueText(arg);
      return JavaValue(text);
    };
    echo.StaticMethod("join", {JavaType::String, JavaType::Bool, JavaType::Int, JavaType::Object},
                      JavaType::String, joined);
    // The bridge compares the argument types with the declared list before it runs the callback,
    // so std::get finds the int it asks for.
    echo.StaticMethod("isEven", {JavaType::Int}, JavaType::Bool,
                      [](const JavaObject&, std::span<const JavaValue> args) {
                        return JavaValue(std::get<std::int32_t>(args[0]) % 2 == 0);
                      });
    echo.StaticMethod("twice", {JavaType::Int}, JavaType::Int, [](const JavaObject&, std::span<const JavaValue> args) {
      return JavaValue(std::get<std::int32_t>(args[0]) * 2);
    });
    // The string becomes the state of the new object. label reads it back as a std::string, so
    // both must name the same type.
    echo.StaticMethod("make", {JavaType::String}, JavaType::Object,
                      [](const JavaObject&, std::span<const JavaValue> args) {
                        return JavaValue(JavaObject::New(kEcho, std::make_shared<std::string>(std::get<std::string>(args[0]))));
                      });
    // Captures the fixture, so the callback must not outlive it; TearDown unregisters the class in
    // time. The empty JavaValue stands for void.
    echo.StaticMethod("touch", {}, JavaType::Void, [this](const JavaObject&, std::span<const JavaValue>) {
      ++touches_;
      return JavaValue();
    });
    // The return type is spelled out because a body that only throws would be deduced as returning
    // void.
    echo.StaticMethod("fail", {}, JavaType::Void, [](const JavaObject&, std::span<const JavaValue>) -> JavaValue {
      throw JavaException("simulated failure");
    });
    // Declared as int but answers with a string on purpose, to reach the check of what a callback
    // returns.
    echo.StaticMethod("lies", {}, JavaType::Int,
                      [](const JavaObject&, std::span<const JavaValue>) { return JavaValue(std::string("x")); });
    // Needs an object that carries a string state, as make creates it.
    echo.Method("label", {JavaType::String}, JavaType::String, [](const JavaObject& self, std::span<const JavaValue> args) {
      return JavaValue(*self.State<std::string>() + std::get<std::string>(args[0]));
    });
    echo.StaticField("COUNT", JavaType::Int, [] { return JavaValue(std::int32_t{7}); });
    echo.StaticField("NAME", JavaType::String, [] { return JavaValue(std::string("echo")); });
    // The definition is moved away here, so further methods have to go through
    // JavaBridge::AddMethod.
    JavaBridge::Register(std::move(echo));
  }
  void TearDown() override {
    JavaBridge::Unregister(kEcho);
    // nullopt takes away a replacement set by a test and brings the default activity back, so the
    // next test does not inherit it.
    JavaBridge::SetCurrentActivity(std::nullopt);
    RuntimeTest::TearDown();
  }

  // Counts the runs of touch, which returns nothing a test could check. It starts at 0 in each
  // test, as gtest builds a new fixture for each.
  int touches_ = 0;
};

// A call that must raise a JavaException with exactly `message`.
struct ThrowCase {
  const char* name;
  std::function<void()> call;
  const char* message;
};

// A call that returns is recorded as a failure and the next case still runs. Only JavaException is
// caught; another exception type leaves the loop.
void ExpectEachThrows(const std::vector<ThrowCase>& cases) {
  for (const ThrowCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const JavaException& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST_F(JavaBridgeTest, StaticCallsPassEveryArgumentKindInOrderAndTypeTheResult) {
  const JavaClass echo(kEcho);
  const JavaObject object = echo.CallStatic<JavaObject>("make", "a");
  const std::string text = echo.CallStatic<std::string>("join", std::string("s"), true, 42, object);
  // The object's part comes from ToText, so the test does not depend on how an object is printed.
  EXPECT_EQ(text, "s|true|42|" + object.ToText());
  EXPECT_TRUE(echo.CallStatic<bool>("isEven", 4));
  EXPECT_EQ(echo.CallStatic<std::int32_t>("twice", -21), -42);
  // Without a template argument the call asks for void, which matches the declared result of
  // touch.
  echo.CallStatic("touch");
  EXPECT_EQ(touches_, 1);
  EXPECT_EQ(echo.GetStatic<std::int32_t>("COUNT"), 7);
  EXPECT_EQ(echo.GetStatic<std::string>("NAME"), "echo");
}

TEST_F(JavaBridgeTest, ObjectsCarryTheirStateAndIdentityIntoInstanceCalls) {
  const JavaClass echo(kEcho);
  const JavaObject first = echo.CallStatic<JavaObject>("make", "first:");
  const JavaObject second = echo.CallStatic<JavaObject>("make", "second:");
  EXPECT_EQ(first.Call<std::string>("label", "x"), "first:x");
  EXPECT_EQ(second.Call<std::string>("label", "y"), "second:y");
  EXPECT_FALSE(first == second);
  // A copy still stands for the same Java object and so compares equal, while two calls of make
  // give two objects.
  const JavaObject copy = first;
  EXPECT_TRUE(copy == first);
  EXPECT_EQ(JavaObject().ToText(), "null");
}

TEST_F(JavaBridgeTest, MisuseRaisesAJavaExceptionNamingTheFault) {
  const JavaClass echo(kEcho);
  // The rows cover the lookup of class, method and field, the argument and result types, a null
  // target and a failure inside the callback. Types must match exactly: a bool is not taken for an
  // int, nor a boolean result for an int. The lambdas hold echo by reference, so it has to live
  // until the cases have run.
  const std::vector<ThrowCase> cases = {
      {"unknown class", [] { JavaClass("test.bridge.Missing"); }, "java class not found: test.bridge.Missing"},
      {"unknown static method", [&] { echo.CallStatic("nope"); }, "no static method nope in java class test.bridge.Echo"},
      {"unknown instance method", [&] { echo.CallStatic<JavaObject>("make", "a").Call("nope"); },
       "no method nope in java class test.bridge.Echo"},
      {"unknown field", [&] { (void)echo.GetStatic<std::int32_t>("NOPE"); },
       "no static field NOPE in java class test.bridge.Echo"},
      {"too few arguments", [&] { (void)echo.CallStatic<bool>("isEven"); },
       "test.bridge.Echo.isEven takes (int), called with ()"},
      {"wrong argument type", [&] { (void)echo.CallStatic<bool>("isEven", "4"); },
       "test.bridge.Echo.isEven takes (int), called with (String)"},
      {"bool for int", [&] { (void)echo.CallStatic<bool>("isEven", true); },
       "test.bridge.Echo.isEven takes (int), called with (boolean)"},
      {"wrong result type", [&] { (void)echo.CallStatic<std::int32_t>("isEven", 4); },
       "test.bridge.Echo.isEven returns boolean, asked for int"},
      {"void asked of a result", [&] { echo.CallStatic("twice", 1); }, "test.bridge.Echo.twice returns int, asked for void"},
      {"wrong field type", [&] { (void)echo.GetStatic<std::string>("COUNT"); },
       "test.bridge.Echo.COUNT is int, read as String"},
      {"null object", [] { JavaObject().Call("label", "x"); }, "call of label on a null object"},
      {"failure inside the method", [&] { echo.CallStatic("fail"); }, "simulated failure"},
      {"simulation answers the wrong type", [&] { (void)echo.CallStatic<std::int32_t>("lies"); },
       "test.bridge.Echo.lies answered String instead of int"},
  };
  ExpectEachThrows(cases);
}

TEST_F(JavaBridgeTest, PlayerClassGivesTheActivityWithItsContextAndTestsCanReplaceIt) {
  const JavaClass player{std::string(JavaBridge::kPlayerClass)};
  const JavaObject activity = player.GetStatic<JavaObject>("currentActivity");
  ASSERT_FALSE(activity.IsNull());
  EXPECT_EQ(activity.ClassName(), JavaBridge::kPlayerClass);
  const JavaObject context = activity.Call<JavaObject>("getApplicationContext");
  EXPECT_EQ(context.ClassName(), JavaBridge::kContextClass);
  // Asking twice gives the same context object, not a new one for each call.
  EXPECT_TRUE(context == activity.Call<JavaObject>("getApplicationContext"));

  // A null object is a replacement in its own right and makes the activity null. Only nullopt,
  // further down, ends the replacement, and then the very activity from the start is back.
  JavaBridge::SetCurrentActivity(JavaObject());
  EXPECT_TRUE(player.GetStatic<JavaObject>("currentActivity").IsNull());
  const JavaObject replacement = JavaObject::New(kEcho, std::make_shared<std::string>("r"));
  JavaBridge::SetCurrentActivity(replacement);
  EXPECT_TRUE(player.GetStatic<JavaObject>("currentActivity") == replacement);
  JavaBridge::SetCurrentActivity(std::nullopt);
  EXPECT_TRUE(player.GetStatic<JavaObject>("currentActivity") == activity);
}

TEST_F(JavaBridgeTest, MethodsAddedToARegisteredClassAreCallable) {
  // Adds an instance method from its argument types, result type and callback. An object of the
  // class can call it like the methods registered at first.
  JavaBridge::AddMethod(kEcho, "shout", {{JavaType::String}, JavaType::String, [](const JavaObject&, std::span<const JavaValue> args) {
                          return JavaValue(std::get<std::string>(args[0]) + "!");
                        }});
  EXPECT_EQ(JavaClass(kEcho).CallStatic<JavaObject>("make", "").Call<std::string>("shout", "hi"), "hi!");
  // An unknown class is an error here; AddMethod does not create it.
  EXPECT_THROW(JavaBridge::AddMethod("test.bridge.Missing", "m", {}), JavaException);
}

// A class with an overloaded method in the three shapes of a vibrator: a length, a pattern
// with a repeat index, and an effect object; each overload answers which one ran.
TEST_F(JavaBridgeTest, OverloadsAreChosenByArgumentTypesAndFoundBySignature) {
  using engine::JavaMethodId;
  JavaClassDefinition buzzer;
  buzzer.name = "test.bridge.Buzzer";
  // Builds a callback that answers with its tag and then the arguments, such as "length 500". The
  // tag is captured by value because the parameter is gone once answer returns.
  const auto answer = [](std::string which) {
    return [which](const JavaObject&, std::span<const JavaValue> args) {
      std::string text = which;
      for (const JavaValue& arg : args) text += " " + engine::JavaValueText(arg);
      return JavaValue(text);
    };
  };
  buzzer.Method("vibrate", {JavaType::Long}, JavaType::String, answer("length"));
  buzzer.Method("vibrate", {JavaType::LongArray, JavaType::Int}, JavaType::String, answer("pattern"));
  buzzer.Method("vibrate", {JavaType::Object}, JavaType::String, answer("effect"));
  // Hands the array straight back, so one call shows that an int array survives both as argument
  // and as result.
  buzzer.StaticMethod("amplitudes", {JavaType::IntArray}, JavaType::IntArray,
                      [](const JavaObject&, std::span<const JavaValue> args) { return args[0]; });
  // Widens before shifting, as a 32-bit int cannot be shifted by 32. The result for 1 is
  // 4294967296, which would not survive being cut to an int.
  buzzer.StaticMethod("widen", {JavaType::Int}, JavaType::Long, [](const JavaObject&, std::span<const JavaValue> args) {
    return JavaValue(std::int64_t{std::get<std::int32_t>(args[0])} << 32);
  });
  JavaBridge::Register(std::move(buzzer));
  const JavaObject device = JavaObject::New("test.bridge.Buzzer");
  // An Echo object can serve as the effect, since the overload asks for an Object and not for a
  // particular class.
  const JavaObject effect = JavaObject::New(kEcho);

  EXPECT_EQ(device.Call<std::string>("vibrate", std::int64_t{500}), "length 500");
  // A vector of 64-bit numbers is a long[] and the plain -1 an int, which together match only the
  // pattern overload.
  EXPECT_EQ(device.Call<std::string>("vibrate", std::vector<std::int64_t>{0, 20, 20, 80}, -1), "pattern [0,20,20,80] -1");
  EXPECT_EQ(device.Call<std::string>("vibrate", effect), "effect " + effect.ToText());
  const JavaClass buzzerClass("test.bridge.Buzzer");
  EXPECT_EQ(buzzerClass.CallStatic<std::vector<std::int32_t>>("amplitudes", std::vector<std::int32_t>{0, 255}),
            (std::vector<std::int32_t>{0, 255}));
  EXPECT_EQ(buzzerClass.CallStatic<std::int64_t>("widen", 1), std::int64_t{1} << 32);
  try {
    (void)device.Call<std::string>("vibrate", 500);  // an int is not a long
    ADD_FAILURE() << "no exception";
  } catch (const JavaException& error) {
    // With no overload matching, the message lists the argument types of all three in the order
    // they were registered.
    EXPECT_EQ(std::string(error.what()),
              "test.bridge.Buzzer.vibrate takes (long) or (long[], int) or (Object), called with (int)");
  }

  // Looked up once by signature, called without the search by argument types.
  const JavaMethodId length = JavaBridge::GetMethodID("test.bridge.Buzzer", "vibrate", "(J)Ljava/lang/String;");
  const std::vector<JavaValue> args{std::int64_t{40}};
  EXPECT_EQ(std::get<std::string>(JavaBridge::CallMethod(device, length, args)), "length 40");
  const JavaMethodId pattern = JavaBridge::GetMethodID("test.bridge.Buzzer", "vibrate", "([JI)Ljava/lang/String;");
  EXPECT_EQ(std::get<std::string>(JavaBridge::CallMethod(
                device, pattern, std::vector<JavaValue>{std::vector<std::int64_t>{0, 20}, std::int32_t{-1}})),
            "pattern [0,20] -1");
  // The last argument asks for a static method, as widen is one.
  EXPECT_EQ(JavaBridge::GetMethodID("test.bridge.Buzzer", "widen", "(I)J", true).signature, "(I)J");
  // An id is tied to one overload: given an int, the length id fails and names only (long), where
  // the call by name listed all three.
  const std::vector<ThrowCase> cases = {
      {"unknown signature", [] { JavaBridge::GetMethodID("test.bridge.Buzzer", "vibrate", "(I)V"); },
       "no method vibrate(I)V in java class test.bridge.Buzzer"},
      {"wrong arguments for the id", [&] { JavaBridge::CallMethod(device, length, std::vector<JavaValue>{1}); },
       "test.bridge.Buzzer.vibrate takes (long), called with (int)"},
      {"null object", [&] { JavaBridge::CallMethod(JavaObject(), length, args); }, "call of vibrate on a null object"},
      {"empty id", [&] { JavaBridge::CallMethod(device, JavaMethodId(), args); }, "call through an empty method id"},
  };
  ExpectEachThrows(cases);

  // Registering an overload again replaces it and keeps the others.
  JavaBridge::AddMethod("test.bridge.Buzzer", "vibrate", {{JavaType::Long}, JavaType::String, answer("replaced")});
  EXPECT_EQ(device.Call<std::string>("vibrate", std::int64_t{1}), "replaced 1");
  // The id was looked up before the replacement and still runs the new callback, so it does not
  // hold on to the old one.
  EXPECT_EQ(std::get<std::string>(JavaBridge::CallMethod(device, length, args)), "replaced 40");
  EXPECT_EQ(device.Call<std::string>("vibrate", effect), "effect " + effect.ToText());
  // TearDown removes only Echo, so this test takes its own class away. The id then no longer leads
  // anywhere and the call throws.
  JavaBridge::Unregister("test.bridge.Buzzer");
  EXPECT_THROW(JavaBridge::CallMethod(device, length, args), JavaException);
}

// The first check runs before a Runtime exists, the second with one for Linux; both must give a
// null activity. The fixture would already have set up its own environment.
TEST(JavaBridgeRuntimeTest, NoActivityWithoutAnAndroidRuntime) {
  EXPECT_TRUE(JavaBridge::CurrentActivity().IsNull());
  testsupport::TempDir temp;
  engine::RuntimeOptions options;
  options.dataRoot = temp.Path();
  options.inMemoryPreferences = true;
  options.application.platform = engine::RuntimePlatform::LinuxPlayer;
  engine::Runtime runtime(options);
  EXPECT_TRUE(JavaBridge::CurrentActivity().IsNull());
}

// The level is the number after "API-", so the first text gives 30 and not the 11 of the system
// version. The Linux text has digits but no API part and falls back to 33, as the empty text does.
TEST(JavaBridgeRuntimeTest, SdkLevelComesFromTheOperatingSystemTextOr33) {
  struct Case {
    const char* operatingSystem;
    std::int32_t level;
  };
  for (const Case& c : {Case{"Android OS 11 / API-30 (RP1A)", 30}, Case{"Linux 6.1.0 (#1 SMP)", 33}, Case{"", 33}}) {
    SCOPED_TRACE(c.operatingSystem);
    // Declared before the runtime and so destroyed after it, which keeps the data folder in place
    // while the runtime shuts down. Each case ends its runtime before the next one starts.
    testsupport::TempDir temp;
    engine::RuntimeOptions options;
    options.dataRoot = temp.Path();
    options.inMemoryPreferences = true;
    options.device.operatingSystem = c.operatingSystem;
    engine::Runtime runtime(options);
    EXPECT_EQ(JavaClass(std::string(JavaBridge::kBuildVersionClass)).GetStatic<std::int32_t>("SDK_INT"), c.level);
  }
}

}  // namespace
