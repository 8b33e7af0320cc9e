// The bridge to Android classes: classes registered by name (by the engine itself, the
// simulated vendor SDKs and tests), opened by name, with typed static calls, static
// fields and object handles with instance calls. Main thread only: the registry and the
// objects are not synchronised.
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

enum class JavaType { Void, Bool, Int, String, Object };

// "void", "boolean", "int", "String", "Object".
std::string_view JavaTypeName(JavaType type);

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

// One argument or result: nothing (void), boolean, int, String, object.
using JavaValue = std::variant<std::monostate, bool, std::int32_t, std::string, JavaObject>;

JavaType TypeOfValue(const JavaValue& value);
// The value as text for call logs: "true", "42", the string itself, an object's ToText.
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

// What a simulation registers for one class. One method per name and kind (no overloads).
struct JavaClassDefinition {
  std::string name;
  std::map<std::string, JavaMethod, std::less<>> staticMethods;
  std::map<std::string, JavaMethod, std::less<>> methods;  // instance methods
  std::map<std::string, JavaField, std::less<>> staticFields;

  JavaClassDefinition& StaticMethod(std::string method, std::vector<JavaType> parameters, JavaType result,
                                    JavaMethodBody body);
  JavaClassDefinition& Method(std::string method, std::vector<JavaType> parameters, JavaType result,
                              JavaMethodBody body);
  JavaClassDefinition& StaticField(std::string field, JavaType type, std::function<JavaValue()> read);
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
  // Adds (or replaces) one instance method of a registered class.
  // Throws JavaException when the class is not registered.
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

  // Runtime use by JavaClass and JavaObject: checked look-ups and calls.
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
  } else if constexpr (std::is_same_v<T, std::string>) {
    return JavaType::String;
  } else {
    static_assert(std::is_same_v<T, JavaObject>, "Java results are void, bool, std::int32_t, std::string or JavaObject");
    return JavaType::Object;
  }
}

inline JavaValue ToJavaValue(bool value) { return value; }
inline JavaValue ToJavaValue(std::int32_t value) { return value; }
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

  // Calls the static method `method` with the arguments in order (bool, std::int32_t, text,
  // JavaObject) and returns its result as R (void, bool, std::int32_t, std::string,
  // JavaObject). Throws JavaException when the class or method is unknown, when the
  // arguments do not match the method's parameters in number and type, or when R is not
  // the method's result type; errors raised by the method itself pass through.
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
