#include "core/ObjectPool.h"
#include "engine/Log.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Ferrule::ObjectPool;
using Ferrule::PooledObject;

// Each object's serial number, never given twice in the process.
int NextSerial() {
  static int next = 0;
  return ++next;
}

// Each test uses element types of its own: pools are process-wide and never removed, so a
// shared type would carry objects from one test into the next. Objects are told apart by
// their serial: the allocator may give a new object the address of one the pool released.
template <int Tag>
struct Item {
  int value = 0;
  int serial = NextSerial();
};

class ObjectPoolTest : public testsupport::RuntimeTest {};

// Frees `count` new objects into the pool of T and returns their serials, oldest first.
template <class T>
std::vector<int> FillPool(int count) {
  std::vector<int> freed;
  for (int i = 0; i < count; ++i) {
    auto object = std::make_unique<T>();
    freed.push_back(object->serial);
    ObjectPool::Get<T>().Free(std::move(object));
  }
  return freed;
}

// Allocates `count` objects and returns their serials, which tell kept objects from new ones.
template <class T>
std::vector<int> Drain(int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(ObjectPool::Get<T>().AllocTyped()->serial);
  return out;
}

bool Contains(const std::vector<int>& serials, int serial) {
  return std::find(serials.begin(), serials.end(), serial) != serials.end();
}

TEST_F(ObjectPoolTest, AllocReturnsTheLastFreedFirstAsItWasFreedThenNewObjects) {
  auto& pool = ObjectPool::Get<Item<1>>();
  auto a = std::make_unique<Item<1>>();
  auto b = std::make_unique<Item<1>>();
  const int serialA = a->serial;
  const int serialB = b->serial;
  b->value = 7;  // not reset by the pool
  pool.Free(std::move(a));
  pool.Free(std::move(b));

  auto first = pool.AllocTyped();
  auto second = pool.AllocTyped();
  auto third = pool.AllocTyped();
  EXPECT_EQ(first->serial, serialB);
  EXPECT_EQ(first->value, 7);
  EXPECT_EQ(second->serial, serialA);
  ASSERT_NE(third, nullptr);
  EXPECT_NE(third->serial, serialA);
  EXPECT_NE(third->serial, serialB);
  EXPECT_EQ(third->value, 0);
}

// Shrink keeps the c / 2 oldest objects, none below two; the newest go first.
template <int Tag>
void CheckShrink(int kept, int expectedAfter) {
  using T = Item<Tag>;
  SCOPED_TRACE("kept " + std::to_string(kept));
  const std::vector<int> freed = FillPool<T>(kept);
  ObjectPool::Get<T>().Shrink();
  const std::vector<int> out = Drain<T>(kept + 1);
  // The survivors come back newest first: freed[expectedAfter - 1] .. freed[0]; then new ones.
  for (int i = 0; i < expectedAfter; ++i) EXPECT_EQ(out[i], freed[expectedAfter - 1 - i]) << "at " << i;
  for (int i = expectedAfter; i <= kept; ++i) EXPECT_FALSE(Contains(freed, out[i])) << "at " << i;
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
  const std::vector<int> freed = FillPool<Item<20>>(4);
  testsupport::CapturingLogSink sink(false);
  ObjectPool::Shrink();
  EXPECT_TRUE(sink.Contains(engine::LogType::Log, "ObjectPool.Shrink"));
  const std::vector<int> out = Drain<Item<20>>(3);
  EXPECT_EQ(out[0], freed[1]);
  EXPECT_EQ(out[1], freed[0]);
  EXPECT_FALSE(Contains(freed, out[2]));
}

TEST_F(ObjectPoolTest, UntypedFreeTakesItsOwnTypeAndReleasesAStranger) {
  using Own = Item<30>;
  Ferrule::IObjectPool& pool = ObjectPool::Get<Own>();

  PooledObject allocated = pool.Alloc();
  ASSERT_TRUE(allocated.Holds<Own>());
  const int serial = allocated.Get<Own>()->serial;
  pool.Free(std::move(allocated));
  EXPECT_FALSE(allocated);  // a moved-from object reads as empty

  testsupport::CapturingLogSink sink(false);
  pool.Free(PooledObject(std::make_unique<Item<31>>()));  // released; ASan reports a leak otherwise
  pool.Free(PooledObject());                              // ignored
  EXPECT_TRUE(sink.Contains(engine::LogType::Error, "not of the pool's type"));

  const std::vector<int> out = Drain<Own>(2);
  EXPECT_EQ(out[0], serial);
  EXPECT_NE(out[1], serial);
}

}  // namespace
