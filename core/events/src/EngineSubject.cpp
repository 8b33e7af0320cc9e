/*
 * Ties the lifetime of one SubjectAggregation to the component: Awake creates it empty, OnDestroy
 * frees it with its templates.
 */
#include "core/EngineSubject.h"

#include "core/DebugUtil.h"

namespace BrindleCore {

void EngineSubject::Awake() { container = std::make_unique<SubjectAggregation>(); }

void EngineSubject::OnDestroy() { container.reset(); }

void EngineSubject::WarnNoSubscriber(const std::string& typeName) {
  DebugUtil::LogWarning("No one subscribes to the notification: {0}", typeName);
}

}  // namespace BrindleCore
