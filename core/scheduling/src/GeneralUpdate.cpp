#include "core/GeneralUpdate.h"

namespace BrindleCore {

void GeneralUpdate::Register(std::function<void()> callback) {
  if (callback) m_Updates.push_back(std::move(callback));
}

void GeneralUpdate::Update() {
  if (m_Updates.empty()) return;
  // Walk a copy: a Register from inside a callback grows m_Updates, which would
  // invalidate a walk over the live list.
  pass_.clear();
  pass_.insert(pass_.end(), m_Updates.begin(), m_Updates.end());
  for (const auto& callback : pass_) callback();
}

}  // namespace BrindleCore
