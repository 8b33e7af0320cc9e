// The registry of simulated Java classes, the checked calls, and the engine's own classes
// (the player class with its current activity, the platform version class).
#include "engine/JavaBridge.h"

#include "engine/Environment.h"

#include <atomic>
#include <cctype>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace {

// Shared by the whole process and used without a lock. The transparent comparator lets lookups
// take a string_view without building a string.
struct Registry {
  std::map<std::string, JavaClassDefinition, std::less<>> classes;
  // While this is set, CurrentActivity returns it on any platform, even if it holds a null object.
  std::optional<JavaObject> activityOverride;
  JavaObject defaultActivity;  // created on first use, kept for the process
  JavaObject defaultContext;
};

// The platform level named by "API-<n>" in the device's operating-system text.
std::int32_t SdkLevel() {
  Environment* environment = Environment::Current();
  if (environment == nullptr) return JavaBridge::kDefaultSdkLevel;
  // The first "API-" (any case) followed by a digit; up to four digits are read.
  const std::string& text = environment->Device().operatingSystem;
  // The bound leaves room for the four marker characters and at least one more, so the reads up to
  // at + 3 stay inside the text. "Android OS 13 / API-33" gives 33.
  for (std::size_t at = 0; at + 4 < text.size(); ++at) {
    const bool marker = std::toupper(static_cast<unsigned char>(text[at])) == 'A' &&
                        std::toupper(static_cast<unsigned char>(text[at + 1])) == 'P' &&
                        std::toupper(static_cast<unsigned char>(text[at + 2])) == 'I' && text[at + 3] == '-';
    if (!marker) continue;
    std::int32_t level = 0;
    std::size_t digits = 0;
    // Stopping after four digits keeps the level far from overflow: "API-123456" gives 1234.
    for (std::size_t i = at + 4; digits < 4 && i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
         ++i, ++digits) {
      level = level * 10 + (text[i] - '0');
    }
    // A marker without digits does not end the search, so "API-x API-29" still gives 29.
    if (digits > 0) return level;
  }
  return JavaBridge::kDefaultSdkLevel;
}

// Declared early because a method body in AddEngineClasses calls it, while its definition needs
// TheRegistry.
JavaObject DefaultContext();

// Works on the registry it is given and must not call TheRegistry itself, because it runs while
// that static is still being initialized. The lambdas may reach TheRegistry, since they run only
// when a field is read or a method is called.
void AddEngineClasses(Registry& registry) {
  JavaClassDefinition player;
  player.name = std::string(JavaBridge::kPlayerClass);
  player.StaticField("currentActivity", JavaType::Object, [] { return JavaValue(JavaBridge::CurrentActivity()); });
  player.Method("getApplicationContext", {}, JavaType::Object,
                [](const JavaObject&, std::span<const JavaValue>) { return JavaValue(DefaultContext()); });
  registry.classes.emplace(player.name, std::move(player));

  JavaClassDefinition version;
  version.name = std::string(JavaBridge::kBuildVersionClass);
  version.StaticField("SDK_INT", JavaType::Int, [] { return JavaValue(SdkLevel()); });
  registry.classes.emplace(version.name, std::move(version));

  JavaClassDefinition context;
  context.name = std::string(JavaBridge::kContextClass);
  registry.classes.emplace(context.name, std::move(context));
}

// The language runs this initializer once, on the first call, even when several threads arrive
// together. Later reads and changes of the registry get no such protection.
Registry& TheRegistry() {
  static Registry registry = [] {
    Registry created;
    AddEngineClasses(created);
    created.defaultActivity = JavaObject::New(std::string(JavaBridge::kPlayerClass));
    created.defaultContext = JavaObject::New(std::string(JavaBridge::kContextClass));
    return created;
  }();
  return registry;
}

JavaObject DefaultContext() { return TheRegistry().defaultContext; }

// The reference points into the map: adding other classes leaves it valid, but unregistering this
// class ends it. That is why callers copy what they still need before they run a body.
const JavaClassDefinition& FindClass(std::string_view className) {
  Registry& registry = TheRegistry();
  const auto found = registry.classes.find(className);
  if (found == registry.classes.end()) {
    throw JavaException("java class not found: " + std::string(className));
  }
  return found->second;
}

// Readable form for error messages, such as "(int, String)". Method ids are matched with
// JavaSignature instead.
std::string Signature(std::span<const JavaType> types) {
  std::string text = "(";
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) text += ", ";
    text += JavaTypeName(types[i]);
  }
  return text + ")";
}

// Adds `method` to the overloads, in place of the one with the same parameters.
void AddOverload(JavaOverloads& overloads, JavaMethod method) {
  for (JavaMethod& existing : overloads) {
    if (existing.parameters == method.parameters) {
      existing = std::move(method);
      return;
    }
  }
  overloads.push_back(std::move(method));
}

// The argument values alone decide the overload. Types must match exactly, so an int argument does
// not reach a method that takes a long.
std::vector<JavaType> TypesOf(std::span<const JavaValue> args) {
  std::vector<JavaType> given;
  given.reserve(args.size());
  for (const JavaValue& arg : args) given.push_back(TypeOfValue(arg));
  return given;
}

// The overload whose parameters are `given`. Throws naming what the method takes.
const JavaMethod& ChooseOverload(const std::string& name, const JavaOverloads& overloads,
                                 const std::vector<JavaType>& given) {
  for (const JavaMethod& method : overloads) {
    if (method.parameters == given) return method;
  }
  std::string takes;
  for (std::size_t i = 0; i < overloads.size(); ++i) {
    if (i > 0) takes += " or ";
    takes += Signature(overloads[i].parameters);
  }
  throw JavaException(name + " takes " + takes + ", called with " + Signature(given));
}

// Parameters and the requested result are checked before the body runs, so a mismatched call has
// no side effects. The answer can only be checked afterwards, when the body has already done its
// work.
JavaValue CallChecked(const std::string& owner, std::string_view methodName, const JavaOverloads& overloads,
                      const JavaObject& self, std::span<const JavaValue> args, JavaType result) {
  const std::string name = owner + "." + std::string(methodName);
  // Copied, so that a method that registers classes cannot pull its own definition away.
  const JavaMethod method = ChooseOverload(name, overloads, TypesOf(args));
  // The result type never picks between overloads: AddOverload keeps one method per parameter
  // list, so a different result is an error here.
  if (result != method.result) {
    throw JavaException(name + " returns " + std::string(JavaTypeName(method.result)) + ", asked for " +
                        std::string(JavaTypeName(result)));
  }
  if (!method.body) return JavaValue();
  JavaValue answer = method.body(self, args);
  if (TypeOfValue(answer) != method.result) {
    // The simulation broke its own declaration; say so rather than hand back a wrong type.
    throw JavaException(name + " answered " + std::string(JavaTypeName(TypeOfValue(answer))) + " instead of " +
                        std::string(JavaTypeName(method.result)));
  }
  return answer;
}

// The overloads of `method` in the static or instance table of `definition`; throws when
// there are none.
const JavaOverloads& FindOverloads(const JavaClassDefinition& definition, std::string_view method, bool isStatic) {
  // The two tables are separate, so one name may exist in both, and a call never falls back to the
  // other.
  const auto& table = isStatic ? definition.staticMethods : definition.methods;
  const auto found = table.find(method);
  if (found == table.end() || found->second.empty()) {
    throw JavaException(std::string(isStatic ? "no static method " : "no method ") + std::string(method) +
                        " in java class " + definition.name);
  }
  return found->second;
}

}  // namespace

std::string_view JavaTypeName(JavaType type) {
  switch (type) {
    case JavaType::Void: return "void";
    case JavaType::Bool: return "boolean";
    case JavaType::Int: return "int";
    case JavaType::String: return "String";
    case JavaType::Object: return "Object";
    case JavaType::Long: return "long";
    case JavaType::LongArray: return "long[]";
    case JavaType::IntArray: return "int[]";
  }
  return "?";
}

// These are the JVM's own descriptors. Object stands for every class other than String, so a
// signature passed to GetMethodID must use the general object descriptor even for a specific
// class.
std::string_view JavaTypeDescriptor(JavaType type) {
  switch (type) {
    case JavaType::Void: return "V";
    case JavaType::Bool: return "Z";
    case JavaType::Int: return "I";
    case JavaType::String: return "Ljava/lang/String;";
    case JavaType::Object: return "Ljava/lang/Object;";
    case JavaType::Long: return "J";
    case JavaType::LongArray: return "[J";
    case JavaType::IntArray: return "[I";
  }
  return "?";
}

// An int and a String parameter with a void result give "(ILjava/lang/String;)V". The result is
// part of the text, so two signatures can differ in it alone.
std::string JavaSignature(std::span<const JavaType> parameters, JavaType result) {
  std::string text = "(";
  for (const JavaType type : parameters) text += JavaTypeDescriptor(type);
  text += ")";
  text += JavaTypeDescriptor(result);
  return text;
}

JavaObject JavaObject::New(std::string className, std::shared_ptr<void> state) {
  static std::atomic<std::uint64_t> nextSerial{1};
  JavaObject object;
  auto instance = std::make_shared<Instance>();
  instance->className = std::move(className);
  // Only uniqueness matters, not ordering with other memory, so a relaxed increment is enough. The
  // serial tells two objects of one class apart in ToText.
  instance->serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
  instance->state = std::move(state);
  object.instance_ = std::move(instance);
  return object;
}

// REQUIRES: a non-null object, since the instance is dereferenced unchecked. Invoke tests IsNull
// first, and ToText handles null by itself.
const std::string& JavaObject::ClassName() const { return instance_->className; }

std::string JavaObject::ToText() const {
  if (instance_ == nullptr) return "null";
  return instance_->className + "@" + std::to_string(instance_->serial);
}

// The visitor needs a match for each alternative of JavaValue, and this mapping is what all
// argument, result and field checks compare against. A null JavaObject still counts as Object.
JavaType TypeOfValue(const JavaValue& value) {
  struct Visitor {
    JavaType operator()(const std::monostate&) const { return JavaType::Void; }
    JavaType operator()(bool) const { return JavaType::Bool; }
    JavaType operator()(std::int32_t) const { return JavaType::Int; }
    JavaType operator()(const std::string&) const { return JavaType::String; }
    JavaType operator()(const JavaObject&) const { return JavaType::Object; }
    JavaType operator()(std::int64_t) const { return JavaType::Long; }
    JavaType operator()(const std::vector<std::int64_t>&) const { return JavaType::LongArray; }
    JavaType operator()(const std::vector<std::int32_t>&) const { return JavaType::IntArray; }
  };
  return std::visit(Visitor{}, value);
}

namespace {

// Three values give "[1,2,3]" and an empty vector gives "[]".
template <class T>
std::string ArrayText(const std::vector<T>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ",";
    text += std::to_string(values[i]);
  }
  return text + "]";
}

}  // namespace

std::string JavaValueText(const JavaValue& value) {
  struct Visitor {
    std::string operator()(const std::monostate&) const { return "void"; }
    std::string operator()(bool flag) const { return flag ? "true" : "false"; }
    std::string operator()(std::int32_t number) const { return std::to_string(number); }
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(const JavaObject& object) const { return object.ToText(); }
    std::string operator()(std::int64_t number) const { return std::to_string(number); }
    std::string operator()(const std::vector<std::int64_t>& values) const { return ArrayText(values); }
    std::string operator()(const std::vector<std::int32_t>& values) const { return ArrayText(values); }
  };
  return std::visit(Visitor{}, value);
}

// Repeated calls with one name add overloads, but the same parameter list replaces the earlier
// method, even if the result differs. Returning the definition allows chained declarations.
JavaClassDefinition& JavaClassDefinition::StaticMethod(std::string method, std::vector<JavaType> parameters,
                                                       JavaType result, JavaMethodBody body) {
  AddOverload(staticMethods[std::move(method)], JavaMethod{std::move(parameters), result, std::move(body)});
  return *this;
}

JavaClassDefinition& JavaClassDefinition::Method(std::string method, std::vector<JavaType> parameters,
                                                 JavaType result, JavaMethodBody body) {
  AddOverload(methods[std::move(method)], JavaMethod{std::move(parameters), result, std::move(body)});
  return *this;
}

// Fields have no overloads, so a second declaration of a name replaces the first. The reader is
// stored, not its value, so each ReadStatic computes the value anew.
JavaClassDefinition& JavaClassDefinition::StaticField(std::string field, JavaType type,
                                                      std::function<JavaValue()> read) {
  staticFields[std::move(field)] = JavaField{type, std::move(read)};
  return *this;
}

// Replaces a class of the same name as a whole, including methods that AddMethod gave it earlier.
void JavaBridge::Register(JavaClassDefinition definition) {
  Registry& registry = TheRegistry();
  // The key is copied out first, because the definition that holds it is moved in the same call.
  std::string name = definition.name;
  registry.classes.insert_or_assign(std::move(name), std::move(definition));
}

// Extends the instance methods of an existing class and leaves its other members alone. Static
// methods cannot be added this way.
void JavaBridge::AddMethod(std::string_view className, std::string method, JavaMethod definition) {
  Registry& registry = TheRegistry();
  const auto found = registry.classes.find(className);
  if (found == registry.classes.end()) throw JavaException("java class not found: " + std::string(className));
  AddOverload(found->second.methods[std::move(method)], std::move(definition));
}

// An unknown name is ignored. Objects carry only their class name, so existing ones survive, but
// Invoke on them throws until the class is registered again.
void JavaBridge::Unregister(std::string_view className) {
  Registry& registry = TheRegistry();
  if (const auto found = registry.classes.find(className); found != registry.classes.end()) {
    registry.classes.erase(found);
  }
}

bool JavaBridge::IsRegistered(std::string_view className) {
  return TheRegistry().classes.contains(className);
}

// Passing nullopt goes back to the default, which depends on the platform.
void JavaBridge::SetCurrentActivity(std::optional<JavaObject> activity) {
  TheRegistry().activityOverride = std::move(activity);
}

JavaObject JavaBridge::CurrentActivity() {
  Registry& registry = TheRegistry();
  // The override comes first, so it works without an environment. Otherwise only Android yields
  // the default activity, and other platforms get a null object.
  if (registry.activityOverride) return *registry.activityOverride;
  const Environment* environment = Environment::Current();
  if (environment == nullptr || environment->Application().platform != RuntimePlatform::Android) return JavaObject();
  return registry.defaultActivity;
}

JavaValue JavaBridge::InvokeStatic(std::string_view className, std::string_view method, std::vector<JavaValue> args,
                                   JavaType result) {
  const JavaClassDefinition& definition = FindClass(className);
  // Copied, so that a method that registers classes cannot pull its own overloads away.
  const JavaOverloads overloads = FindOverloads(definition, method, true);
  const std::string owner = definition.name;
  // A static body receives a null object as its self.
  return CallChecked(owner, method, overloads, JavaObject(), args, result);
}

JavaValue JavaBridge::Invoke(const JavaObject& self, std::string_view method, std::vector<JavaValue> args,
                             JavaType result) {
  // Must come before FindClass, because ClassName dereferences the instance.
  if (self.IsNull()) throw JavaException("call of " + std::string(method) + " on a null object");
  const JavaClassDefinition& definition = FindClass(self.ClassName());
  const JavaOverloads overloads = FindOverloads(definition, method, false);
  // The name is copied for the same reason as the overloads: the body may unregister the class
  // while error texts still need its name.
  const std::string owner = definition.name;
  return CallChecked(owner, method, overloads, self, args, result);
}

// Matches the full signature with its result, so "(I)V" does not find a method that takes an int
// and returns an int. The id stores names rather than pointers, so it stays usable after the class
// is registered again.
JavaMethodId JavaBridge::GetMethodID(std::string_view className, std::string_view method, std::string_view signature,
                                     bool isStatic) {
  const JavaClassDefinition& definition = FindClass(className);
  for (const JavaMethod& overload : FindOverloads(definition, method, isStatic)) {
    if (JavaSignature(overload.parameters, overload.result) == signature) {
      return JavaMethodId{definition.name, std::string(method), std::string(signature), isStatic};
    }
  }
  throw JavaException("no method " + std::string(method) + std::string(signature) + " in java class " +
                      definition.name);
}

// Looks the method up afresh for each call. The result type asked for is the overload's own, so
// only the arguments and the answer can fail the type checks.
JavaValue JavaBridge::CallMethod(const JavaObject& self, const JavaMethodId& id, std::span<const JavaValue> args) {
  if (!id) throw JavaException("call through an empty method id");
  // A static id accepts a null self, which is not passed on.
  if (!id.isStatic && self.IsNull()) throw JavaException("call of " + id.method + " on a null object");
  const JavaClassDefinition& definition = FindClass(id.className);
  for (const JavaMethod& overload : FindOverloads(definition, id.method, id.isStatic)) {
    if (JavaSignature(overload.parameters, overload.result) != id.signature) continue;
    // Restricts the call to the overload the id names, so arguments that fit a sibling overload
    // throw instead of switching to it. It is also a copy, which outlives changes the body makes
    // to the class.
    const JavaOverloads chosen{overload};
    return CallChecked(definition.name, id.method, chosen, id.isStatic ? JavaObject() : self, args, overload.result);
  }
  // Reached when the class has changed since the id was obtained and still has the name, but not
  // with this signature.
  throw JavaException("no method " + id.method + id.signature + " in java class " + definition.name);
}

JavaValue JavaBridge::ReadStatic(std::string_view className, std::string_view field, JavaType type) {
  const JavaClassDefinition& definition = FindClass(className);
  const auto found = definition.staticFields.find(field);
  if (found == definition.staticFields.end()) {
    throw JavaException("no static field " + std::string(field) + " in java class " + definition.name);
  }
  // Copied because the reader may register classes and so replace the field that is being read.
  const JavaField read = found->second;
  // Types must be equal, with no widening: an Int field read as Long throws before the reader
  // runs.
  if (read.type != type) {
    throw JavaException(definition.name + "." + std::string(field) + " is " + std::string(JavaTypeName(read.type)) +
                        ", read as " + std::string(JavaTypeName(type)));
  }
  JavaValue value = read.read ? read.read() : JavaValue();
  // A field without a reader yields the void value, so it fails here unless it was declared Void.
  if (TypeOfValue(value) != read.type) {
    throw JavaException(definition.name + "." + std::string(field) + " gave " +
                        std::string(JavaTypeName(TypeOfValue(value))) + " instead of " +
                        std::string(JavaTypeName(read.type)));
  }
  return value;
}

// Makes a misspelled class name fail at construction rather than at the first call.
JavaClass::JavaClass(std::string className) : name_(std::move(className)) {
  if (!JavaBridge::IsRegistered(name_)) throw JavaException("java class not found: " + name_);
}

}  // namespace engine
