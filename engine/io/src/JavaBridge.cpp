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

namespace engine {
namespace {

struct Registry {
  std::map<std::string, JavaClassDefinition, std::less<>> classes;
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
  for (std::size_t at = 0; at + 4 < text.size(); ++at) {
    const bool marker = std::toupper(static_cast<unsigned char>(text[at])) == 'A' &&
                        std::toupper(static_cast<unsigned char>(text[at + 1])) == 'P' &&
                        std::toupper(static_cast<unsigned char>(text[at + 2])) == 'I' && text[at + 3] == '-';
    if (!marker) continue;
    std::int32_t level = 0;
    std::size_t digits = 0;
    for (std::size_t i = at + 4; digits < 4 && i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
         ++i, ++digits) {
      level = level * 10 + (text[i] - '0');
    }
    if (digits > 0) return level;
  }
  return JavaBridge::kDefaultSdkLevel;
}

JavaObject DefaultContext();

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

const JavaClassDefinition& FindClass(std::string_view className) {
  Registry& registry = TheRegistry();
  const auto found = registry.classes.find(className);
  if (found == registry.classes.end()) {
    throw JavaException("java class not found: " + std::string(className));
  }
  return found->second;
}

std::string Signature(std::span<const JavaType> types) {
  std::string text = "(";
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) text += ", ";
    text += JavaTypeName(types[i]);
  }
  return text + ")";
}

JavaValue CallChecked(const std::string& owner, std::string_view methodName, const JavaMethod& method,
                      const JavaObject& self, const std::vector<JavaValue>& args, JavaType result) {
  const std::string name = owner + "." + std::string(methodName);
  std::vector<JavaType> given;
  given.reserve(args.size());
  for (const JavaValue& arg : args) given.push_back(TypeOfValue(arg));
  if (given != method.parameters) {
    throw JavaException(name + " takes " + Signature(method.parameters) + ", called with " + Signature(given));
  }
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

}  // namespace

std::string_view JavaTypeName(JavaType type) {
  switch (type) {
    case JavaType::Void: return "void";
    case JavaType::Bool: return "boolean";
    case JavaType::Int: return "int";
    case JavaType::String: return "String";
    case JavaType::Object: return "Object";
  }
  return "?";
}

JavaObject JavaObject::New(std::string className, std::shared_ptr<void> state) {
  static std::atomic<std::uint64_t> nextSerial{1};
  JavaObject object;
  auto instance = std::make_shared<Instance>();
  instance->className = std::move(className);
  instance->serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
  instance->state = std::move(state);
  object.instance_ = std::move(instance);
  return object;
}

const std::string& JavaObject::ClassName() const { return instance_->className; }

std::string JavaObject::ToText() const {
  if (instance_ == nullptr) return "null";
  return instance_->className + "@" + std::to_string(instance_->serial);
}

JavaType TypeOfValue(const JavaValue& value) {
  switch (value.index()) {
    case 0: return JavaType::Void;
    case 1: return JavaType::Bool;
    case 2: return JavaType::Int;
    case 3: return JavaType::String;
    default: return JavaType::Object;
  }
}

std::string JavaValueText(const JavaValue& value) {
  switch (value.index()) {
    case 0: return "void";
    case 1: return std::get<bool>(value) ? "true" : "false";
    case 2: return std::to_string(std::get<std::int32_t>(value));
    case 3: return std::get<std::string>(value);
    default: return std::get<JavaObject>(value).ToText();
  }
}

JavaClassDefinition& JavaClassDefinition::StaticMethod(std::string method, std::vector<JavaType> parameters,
                                                       JavaType result, JavaMethodBody body) {
  staticMethods[std::move(method)] = JavaMethod{std::move(parameters), result, std::move(body)};
  return *this;
}

JavaClassDefinition& JavaClassDefinition::Method(std::string method, std::vector<JavaType> parameters,
                                                 JavaType result, JavaMethodBody body) {
  methods[std::move(method)] = JavaMethod{std::move(parameters), result, std::move(body)};
  return *this;
}

JavaClassDefinition& JavaClassDefinition::StaticField(std::string field, JavaType type,
                                                      std::function<JavaValue()> read) {
  staticFields[std::move(field)] = JavaField{type, std::move(read)};
  return *this;
}

void JavaBridge::Register(JavaClassDefinition definition) {
  Registry& registry = TheRegistry();
  std::string name = definition.name;
  registry.classes.insert_or_assign(std::move(name), std::move(definition));
}

void JavaBridge::AddMethod(std::string_view className, std::string method, JavaMethod definition) {
  Registry& registry = TheRegistry();
  const auto found = registry.classes.find(className);
  if (found == registry.classes.end()) throw JavaException("java class not found: " + std::string(className));
  found->second.methods[std::move(method)] = std::move(definition);
}

void JavaBridge::Unregister(std::string_view className) {
  Registry& registry = TheRegistry();
  if (const auto found = registry.classes.find(className); found != registry.classes.end()) {
    registry.classes.erase(found);
  }
}

bool JavaBridge::IsRegistered(std::string_view className) {
  return TheRegistry().classes.contains(className);
}

void JavaBridge::SetCurrentActivity(std::optional<JavaObject> activity) {
  TheRegistry().activityOverride = std::move(activity);
}

JavaObject JavaBridge::CurrentActivity() {
  Registry& registry = TheRegistry();
  if (registry.activityOverride) return *registry.activityOverride;
  const Environment* environment = Environment::Current();
  if (environment == nullptr || environment->Application().platform != RuntimePlatform::Android) return JavaObject();
  return registry.defaultActivity;
}

JavaValue JavaBridge::InvokeStatic(std::string_view className, std::string_view method, std::vector<JavaValue> args,
                                   JavaType result) {
  const JavaClassDefinition& definition = FindClass(className);
  const auto found = definition.staticMethods.find(method);
  if (found == definition.staticMethods.end()) {
    throw JavaException("no static method " + std::string(method) + " in java class " + definition.name);
  }
  // Copied, so that a method that registers classes cannot pull its own definition away.
  const JavaMethod called = found->second;
  return CallChecked(definition.name, method, called, JavaObject(), args, result);
}

JavaValue JavaBridge::Invoke(const JavaObject& self, std::string_view method, std::vector<JavaValue> args,
                             JavaType result) {
  if (self.IsNull()) throw JavaException("call of " + std::string(method) + " on a null object");
  const JavaClassDefinition& definition = FindClass(self.ClassName());
  const auto found = definition.methods.find(method);
  if (found == definition.methods.end()) {
    throw JavaException("no method " + std::string(method) + " in java class " + definition.name);
  }
  const JavaMethod called = found->second;
  return CallChecked(definition.name, method, called, self, args, result);
}

JavaValue JavaBridge::ReadStatic(std::string_view className, std::string_view field, JavaType type) {
  const JavaClassDefinition& definition = FindClass(className);
  const auto found = definition.staticFields.find(field);
  if (found == definition.staticFields.end()) {
    throw JavaException("no static field " + std::string(field) + " in java class " + definition.name);
  }
  const JavaField read = found->second;
  if (read.type != type) {
    throw JavaException(definition.name + "." + std::string(field) + " is " + std::string(JavaTypeName(read.type)) +
                        ", read as " + std::string(JavaTypeName(type)));
  }
  JavaValue value = read.read ? read.read() : JavaValue();
  if (TypeOfValue(value) != read.type) {
    throw JavaException(definition.name + "." + std::string(field) + " gave " +
                        std::string(JavaTypeName(TypeOfValue(value))) + " instead of " +
                        std::string(JavaTypeName(read.type)));
  }
  return value;
}

JavaClass::JavaClass(std::string className) : name_(std::move(className)) {
  if (!JavaBridge::IsRegistered(name_)) throw JavaException("java class not found: " + name_);
}

}  // namespace engine
