#include "core/ObjectPool.h"
#include "engine/Log.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Ferrule::ObjectPool;
using Ferrule::PooledObject;

// Each test uses element types of its own: pools are process-wide and never removed, so a
// shared type would carry objects from one test into the next.
template <int Tag>
struct Item {
  int value = 0;
};

class ObjectPoolTest : public testsupport::RuntimeTest {};

// Frees `count` new objects into the pool of T and returns their addresses, oldest first.
template <class T>
std::vector<T*> FillPool(int count) {
  std::vector<T*> freed;
  for (int i = 0; i < count; ++i) {
    auto object = std::make_unique<T>();
    freed.push_back(object.get());
    ObjectPool::Get<T>().Free(std::move(object));
  }
  return freed;
}

// Allocates `count` objects and returns them; the addresses tell kept objects from new ones.
template <class T>
std::vector<std::unique_ptr<T>> Drain(int count) {
  std::vector<std::unique_ptr<T>> out;
  for (int i = 0; i < count; ++i) out.push_back(ObjectPool::Get<T>().AllocTyped());
  return out;
}

template <class T>
bool Contains(const std::vector<T*>& addresses, const T* object) {
  for (const T* address : addresses) {
    if (address == object) return true;
  }
  return false;
}

TEST_F(ObjectPoolTest, AllocReturnsTheLastFreedFirstAsItWasFreedThenNewObjects) {
  auto& pool = ObjectPool::Get<Item<1>>();
  auto a = std::make_unique<Item<1>>();
  auto b = std::make_unique<Item<1>>();
  Item<1>* rawA = a.get();
  Item<1>* rawB = b.get();
  b->value = 7;  // not reset by the pool
  pool.Free(std::move(a));
  pool.Free(std::move(b));

  auto first = pool.AllocTyped();
  auto second = pool.AllocTyped();
  auto third = pool.AllocTyped();
  EXPECT_EQ(first.get(), rawB);
  EXPECT_EQ(first->value, 7);
  EXPECT_EQ(second.get(), rawA);
  ASSERT_NE(third, nullptr);
  EXPECT_NE(third.get(), rawA);
  EXPECT_NE(third.get(), rawB);
  EXPECT_EQ(third->value, 0);
}

// Shrink keeps the c / 2 oldest objects, none below two; the newest go first.
template <int Tag>
void CheckShrink(int kept, int expectedAfter) {
  using T = Item<Tag>;
  SCOPED_TRACE("kept " + std::to_string(kept));
  const std::vector<T*> freed = FillPool<T>(kept);
  ObjectPool::Get<T>().Shrink();
  auto out = Drain<T>(kept + 1);
  // The survivors come back newest first: freed[expectedAfter - 1] .. freed[0]; then new ones.
  for (int i = 0; i < expectedAfter; ++i) EXPECT_EQ(out[i].get(), freed[expectedAfter - 1 - i]) << "at " << i;
  for (int i = expectedAfter; i <= kept; ++i) EXPECT_FALSE(Contains(freed, out[i].get())) << "at " << i;
}

TEST_F(ObjectPoolTest, ShrinkKeepsTheOlderHalfAndEmptiesAPoolOfOne) {
  CheckShrink<10>(5, 2);
  CheckShrink<11>(3, 1);
  CheckShrink<12>(2, 1);
  CheckShrink<13>(1, 0);
  CheckShrink<14>(0, 0);
}

TEST_F(ObjectPoolTest, GetReturnsOnePoolPerTypeRegisteredOnce) {
  auto& first = ObjectPool::Get<Item<20>>();
  auto& second = ObjectPool::Get<Item<20>>();
  EXPECT_EQ(&first, &second);
  EXPECT_NE(static_cast<void*>(&first), static_cast<void*>(&ObjectPool::Get<Item<21>>()));

  // Registered once: the registry-wide shrink halves the pool once (4 -> 2), not twice.
  const std::vector<Item<20>*> freed = FillPool<Item<20>>(4);
  testsupport::CapturingLogSink sink(false);
  ObjectPool::Shrink();
  EXPECT_TRUE(sink.Contains(engine::LogType::Log, "ObjectPool.Shrink"));
  auto out = Drain<Item<20>>(3);
  EXPECT_EQ(out[0].get(), freed[1]);
  EXPECT_EQ(out[1].get(), freed[0]);
  EXPECT_FALSE(Contains(freed, out[2].get()));
}

TEST_F(ObjectPoolTest, UntypedFreeTakesItsOwnTypeAndReleasesAStranger) {
  using Own = Item<30>;
  Ferrule::IObjectPool& pool = ObjectPool::Get<Own>();

  PooledObject allocated = pool.Alloc();
  ASSERT_TRUE(allocated.Holds<Own>());
  Own* raw = allocated.Get<Own>();
  pool.Free(std::move(allocated));
  EXPECT_FALSE(allocated);  // a moved-from object reads as empty

  testsupport::CapturingLogSink sink(false);
  pool.Free(PooledObject(std::make_unique<Item<31>>()));  // released; ASan reports a leak otherwise
  pool.Free(PooledObject());                              // ignored
  EXPECT_TRUE(sink.Contains(engine::LogType::Error, "not of the pool's type"));

  auto out = Drain<Own>(2);
  EXPECT_EQ(out[0].get(), raw);
  EXPECT_NE(out[1].get(), raw);
}

}  // namespace
