// The bridge to Android classes: classes registered by name (by the engine itself, the
// simulated vendor SDKs and tests), opened by name, with typed static calls, static
// fields and object handles with instance calls; methods may be overloaded (told apart by
// their parameters) and looked up once by name and signature, native-interface style.
// Main thread only: the registry and the objects are not synchronised.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace engine {

// Raised for an unknown class, method or field, for arguments or a result of the wrong
// type, for a call on a null object, and by a simulated method that fails.
class JavaException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class JavaType { Void, Bool, Int, String, Object, Long, LongArray, IntArray };

// "void", "boolean", "int", "String", "Object", "long", "long[]", "int[]".
std::string_view JavaTypeName(JavaType type);
// The type's descriptor in a native-interface signature: "V", "Z", "I", "Ljava/lang/String;",
// "Ljava/lang/Object;", "J", "[J", "[I".
std::string_view JavaTypeDescriptor(JavaType type);
// The signature of a method with these parameters and result, e.g. "(J)V", "([JI)V".
std::string JavaSignature(std::span<const JavaType> parameters, JavaType result);

// A reference to a simulated Java object, or null. Copies refer to the same object; two
// references are equal when they refer to the same object (or are both null). An object
// may carry state of its simulation (any type, shared by every reference).
class JavaObject {
 public:
  JavaObject() = default;  // null

  // A new object of the registered class `className` (the class need not exist yet; a
  // call looks it up then).
  static JavaObject New(std::string className, std::shared_ptr<void> state = nullptr);

  bool IsNull() const { return instance_ == nullptr; }
  explicit operator bool() const { return instance_ != nullptr; }
  // REQUIRES: not null.
  const std::string& ClassName() const;
  // "<class>@<serial>", or "null".
  std::string ToText() const;
  // The state given to New, as T (the caller knows its type); null for none.
  template <class T>
  T* State() const {
    return instance_ != nullptr ? static_cast<T*>(instance_->state.get()) : nullptr;
  }

  // Calls the instance method `method` of the object's class; see JavaClass::CallStatic
  // for the arguments, the result and the errors. A null object raises JavaException.
  template <class R = void, class... Args>
  R Call(std::string_view method, const Args&... args) const;

  friend bool operator==(const JavaObject& a, const JavaObject& b) { return a.instance_ == b.instance_; }

 private:
  struct Instance {
    std::string className;
    std::uint64_t serial = 0;
    std::shared_ptr<void> state;
  };
  std::shared_ptr<const Instance> instance_;
};

// One argument or result: nothing (void), boolean, int, String, object, long, long[], int[].
using JavaValue = std::variant<std::monostate, bool, std::int32_t, std::string, JavaObject, std::int64_t,
                               std::vector<std::int64_t>, std::vector<std::int32_t>>;

JavaType TypeOfValue(const JavaValue& value);
// The value as text for call logs: "true", "42", the string itself, an object's ToText,
// an array as "[0,20,80]".
std::string JavaValueText(const JavaValue& value);

// A simulated method: receives the object (null for a static method) and the arguments,
// already checked against the declared parameter types; returns a value of the declared
// result type (std::monostate for void). It may raise JavaException.
using JavaMethodBody = std::function<JavaValue(const JavaObject& self, std::span<const JavaValue> args)>;

struct JavaMethod {
  std::vector<JavaType> parameters;
  JavaType result = JavaType::Void;
  JavaMethodBody body;
};

struct JavaField {
  JavaType type = JavaType::Int;
  std::function<JavaValue()> read;  // read on every access
};

// The overloads of one method name, in order of registration; no two have the same
// parameters.
using JavaOverloads = std::vector<JavaMethod>;

// What a simulation registers for one class. A method name may have several overloads of
// one kind (static or instance), told apart by their parameter types.
struct JavaClassDefinition {
  std::string name;
  std::map<std::string, JavaOverloads, std::less<>> staticMethods;
  std::map<std::string, JavaOverloads, std::less<>> methods;  // instance methods
  std::map<std::string, JavaField, std::less<>> staticFields;

  // Each adds an overload, or replaces the one with the same parameters.
  JavaClassDefinition& StaticMethod(std::string method, std::vector<JavaType> parameters, JavaType result,
                                    JavaMethodBody body);
  JavaClassDefinition& Method(std::string method, std::vector<JavaType> parameters, JavaType result,
                              JavaMethodBody body);
  JavaClassDefinition& StaticField(std::string field, JavaType type, std::function<JavaValue()> read);
};

// One method found by class, name and signature (the native interface's method id), for
// calls that skip the look-up by argument types. Empty when default-constructed.
struct JavaMethodId {
  std::string className;
  std::string method;
  std::string signature;  // "(J)V"
  bool isStatic = false;
  explicit operator bool() const { return !method.empty(); }
};

class JavaBridge {
 public:
  // The engine's Android player class, with the static object field "currentActivity".
  static constexpr std::string_view kPlayerClass = "brindle.engine.PlayerActivity";
  // The platform version class, with the static int field "SDK_INT".
  static constexpr std::string_view kBuildVersionClass = "android.os.Build$VERSION";
  // The class of the application context that the activity's "getApplicationContext" gives.
  static constexpr std::string_view kContextClass = "android.app.Application";
  // SDK_INT when the device's operating-system text names no "API-<n>" level.
  static constexpr std::int32_t kDefaultSdkLevel = 33;

  // Registers the class, replacing an earlier one of the same name. The engine's own
  // classes are present from the first use of the bridge; replacing them is allowed.
  static void Register(JavaClassDefinition definition);
  // Adds one instance method of a registered class, or replaces the overload with the same
  // parameters. Throws JavaException when the class is not registered.
  static void AddMethod(std::string_view className, std::string method, JavaMethod definition);
  // Removes the class; nothing happens when it is not registered.
  static void Unregister(std::string_view className);
  static bool IsRegistered(std::string_view className);

  // Replaces what "currentActivity" gives; a null object means "no activity". nullopt
  // restores the default: while a runtime exists on the Android platform, the one activity
  // object of the player class kept for the process (its "getApplicationContext" gives
  // one context object); otherwise null.
  static void SetCurrentActivity(std::optional<JavaObject> activity);
  static JavaObject CurrentActivity();

  // The instance (or, with `isStatic`, static) method `method` of `className` whose
  // signature is `signature` ("(J)V"). Throws JavaException when the class is not
  // registered or has no such method.
  static JavaMethodId GetMethodID(std::string_view className, std::string_view method, std::string_view signature,
                                  bool isStatic = false);
  // Calls the method of `id` on `self` (null for a static one) with `args`, checked against
  // the signature and found again by it, so that a class registered anew is honoured. Throws
  // JavaException for an empty id, a method no longer there, a null object of an instance
  // call or arguments that do not match; errors raised by the method pass through.
  static JavaValue CallMethod(const JavaObject& self, const JavaMethodId& id, std::span<const JavaValue> args);

  // Runtime use by JavaClass and JavaObject: checked look-ups and calls. Among the
  // overloads of `method` the one whose parameter types equal the arguments' is called.
  static JavaValue InvokeStatic(std::string_view className, std::string_view method, std::vector<JavaValue> args,
                                JavaType result);
  static JavaValue Invoke(const JavaObject& self, std::string_view method, std::vector<JavaValue> args,
                          JavaType result);
  static JavaValue ReadStatic(std::string_view className, std::string_view field, JavaType type);
};

namespace internal {

template <class T>
constexpr JavaType JavaTypeOf() {
  if constexpr (std::is_void_v<T>) {
    return JavaType::Void;
  } else if constexpr (std::is_same_v<T, bool>) {
    return JavaType::Bool;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return JavaType::Int;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return JavaType::Long;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return JavaType::String;
  } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
    return JavaType::LongArray;
  } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
    return JavaType::IntArray;
  } else {
    static_assert(std::is_same_v<T, JavaObject>,
                  "Java results are void, bool, std::int32_t, std::int64_t, std::string, std::vector of "
                  "std::int64_t or std::int32_t, or JavaObject");
    return JavaType::Object;
  }
}

inline JavaValue ToJavaValue(bool value) { return value; }
inline JavaValue ToJavaValue(std::int32_t value) { return value; }
inline JavaValue ToJavaValue(std::int64_t value) { return value; }
inline JavaValue ToJavaValue(const std::vector<std::int64_t>& value) { return value; }
inline JavaValue ToJavaValue(const std::vector<std::int32_t>& value) { return value; }
inline JavaValue ToJavaValue(std::string_view value) { return std::string(value); }
inline JavaValue ToJavaValue(const std::string& value) { return value; }
inline JavaValue ToJavaValue(const char* value) { return std::string(value); }
inline JavaValue ToJavaValue(const JavaObject& value) { return value; }

template <class R>
R FromJavaValue(JavaValue value) {
  if constexpr (!std::is_void_v<R>) return std::get<R>(std::move(value));
}

}  // namespace internal

// An open handle of a registered class. Releasing the handle (destroying it) never fails.
class JavaClass {
 public:
  // Throws JavaException when no class of that name is registered.
  explicit JavaClass(std::string className);

  const std::string& Name() const { return name_; }

  // Calls the static method `method` with the arguments in order (bool, std::int32_t as int,
  // std::int64_t as long, text, JavaObject, std::vector<std::int64_t> as long[],
  // std::vector<std::int32_t> as int[]) and returns its result as R (void or one of those
  // types). Of several overloads the one whose parameters match the arguments in number and
  // type is called. Throws JavaException when the class or method is unknown, when no
  // overload takes the arguments, or when R is not the method's result type; errors raised
  // by the method itself pass through.
  template <class R = void, class... Args>
  R CallStatic(std::string_view method, const Args&... args) const {
    return internal::FromJavaValue<R>(JavaBridge::InvokeStatic(
        name_, method, std::vector<JavaValue>{internal::ToJavaValue(args)...}, internal::JavaTypeOf<R>()));
  }

  // The static field `field` as R (std::int32_t, std::string, bool or JavaObject). Throws
  // JavaException when the class or field is unknown or R is not the field's type.
  template <class R>
  R GetStatic(std::string_view field) const {
    return internal::FromJavaValue<R>(JavaBridge::ReadStatic(name_, field, internal::JavaTypeOf<R>()));
  }

 private:
  std::string name_;
};

template <class R, class... Args>
R JavaObject::Call(std::string_view method, const Args&... args) const {
  return internal::FromJavaValue<R>(JavaBridge::Invoke(
      *this, method, std::vector<JavaValue>{internal::ToJavaValue(args)...}, internal::JavaTypeOf<R>()));
}

}  // namespace engine
