// The slow path of Manager<T>::Instance(): the look-up among the scenes and the creation,
// compiled once for every singleton type.
#include "core/Manager.h"

#include "core/TypeName.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "engine/World.h"

#include <utility>

namespace BrindleCore::internal {
namespace {

// Generation in the upper 32 bits, slot in the lower: generation 3, slot 5 gives
// 0x0000000300000005.
std::uint64_t PackRef(engine::internal::ObjectRef ref) {
  return (static_cast<std::uint64_t>(ref.generation) << 32) | ref.slot;
}

}  // namespace

engine::Component* FindOrCreateSingleton(const SingletonType& type, std::recursive_mutex& lock,
                                         std::atomic<std::uint64_t>& published) {
  std::lock_guard guard(lock);
  const auto publish = [&](const engine::Component* instance) {
    published.store(PackRef(instance != nullptr ? instance->Ref() : engine::internal::ObjectRef{}),
                    std::memory_order_release);
  };
  // Looked up again under the lock, since another thread may have published an instance while this
  // one waited.
  engine::Object* live = engine::internal::Resolve(UnpackSingletonRef(published.load(std::memory_order_acquire)));
  if (live != nullptr) return static_cast<engine::Component*>(live);
  engine::Component* instance = engine::Runtime::Current()->GetWorld().FindFirstComponent(type.isInstance);
  // Also publishes an empty reference when nothing was found, replacing one that no longer
  // resolves.
  publish(instance);
  if (instance != nullptr) return instance;

  engine::SceneNode* node = engine::SceneNode::Create();
  instance = node->AttachComponent(type.create(), type.cloner);
  // Published before initImmediately, so that a nested request from there finds this instance
  // instead of creating a second; the recursive mutex lets the same thread in again.
  publish(instance);
  node->SetName(FullTypeName(type.type) + " (Singleton)");
  node->DontDestroyOnLoad();
  type.initImmediately(*instance);
  return instance;
}

}  // namespace BrindleCore::internal
