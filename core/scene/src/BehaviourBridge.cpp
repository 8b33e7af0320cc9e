#include "core/BehaviourBridge.h"

#include "engine/Application.h"
#include "engine/Object.h"
#include "engine/SceneNode.h"

void BehaviourBridge::Awake() {
  if (!engine::Application::IsPlaying() || inited) return;
  engine::SceneNode* node = Node();
  // Targets are added to an inactive node, so none of them wakes before all are in place.
  node->SetActive(false);
  for (BehaviourBridge* bridge : node->GetComponents<BehaviourBridge>()) {
    // A marked bridge was swapped already (it only awaits its deferred destruction); adding
    // its target again would duplicate it.
    if (bridge->inited) continue;
    engine::Component* target = bridge->AddTargetComponent();
    if (auto* behaviour = dynamic_cast<engine::Behaviour*>(target); engine::IsAlive(behaviour)) {
      behaviour->SetEnabled(bridge->Enabled());
    }
    bridge->inited = true;
    engine::Destroy(bridge);
  }
  node->SetActive(true);
}
