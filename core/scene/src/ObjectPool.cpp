#include "core/ObjectPool.h"

#include "core/DebugUtil.h"

namespace Ferrule {

void ReportForeignObject(const PooledObject& /*obj*/) {
  BrindleCore::DebugUtil::LogError("ObjectPool.Free: the object is not of the pool's type; it is released");
}

std::vector<std::unique_ptr<IObjectPool>>& ObjectPool::m_AllPools() {
  // Never destroyed: pools outlive every static that might still free objects into them.
  static auto* pools = new std::vector<std::unique_ptr<IObjectPool>>();
  return *pools;
}

void ObjectPool::Register(std::unique_ptr<IObjectPool> pool) { m_AllPools().push_back(std::move(pool)); }

void ObjectPool::Shrink() {
  BrindleCore::DebugUtil::Log("ObjectPool.Shrink");
  for (const auto& pool : m_AllPools()) pool->Shrink();
}

}  // namespace Ferrule
