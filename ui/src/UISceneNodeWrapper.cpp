/*
 * Finds children and components under a wrapped node by key and binds button actions, logging what
 * could not be found. TryGetItem is the silent look-up, and GetItem builds on it and adds the
 * error. Both BindButton overloads go through GetItem, so a failed binding logs twice: once for
 * the look-up and once for the binding.
 */
#include "ui/UISceneNodeWrapper.h"

#include "core/Format.h"
#include "core/TypeName.h"

namespace Framework::Wrapper {

engine::SceneNode* UISceneNodeWrapper::TryGetItem(std::string_view key) const {
  engine::SceneNode* node = Transform();
  // A missing node gives the same null as a missing child.
  return node != nullptr ? node->Find(key) : nullptr;
}

engine::SceneNode* UISceneNodeWrapper::GetItem(std::string_view key) const {
  engine::SceneNode* item = TryGetItem(key);
  if (item == nullptr) {
    engine::Log::Error("GetItem failed, window controller name : " + RuntimeTypeName() + ",  key = " + std::string(key));
  }
  return item;
}

void UISceneNodeWrapper::LogMissingComponent(const std::string& nodeName, const std::string& typeName) const {
  engine::Log::Error("GetItem failed, window controller name : " + RuntimeTypeName() + ",  game object name = " + nodeName +
                     ", Component type:" + typeName);
}

engine::Button* UISceneNodeWrapper::BindButton(std::string_view key, std::function<void()> action) {
  engine::Button* button = GetItem<engine::Button>(key);
  if (button == nullptr) {
    engine::Log::Error("BindButton failed, button key = " + std::string(key));
    return nullptr;
  }
  // Clears earlier listeners, including ones added elsewhere, so that binding again replaces the
  // action instead of running both.
  button->onClick.RemoveAllListeners();
  button->onClick.AddListener(std::move(action));
  return button;
}

engine::Button* UISceneNodeWrapper::BindButton(std::function<void()> action) {
  engine::Button* button = GetItem<engine::Button>();
  if (button == nullptr) {
    const engine::SceneNode* node = Transform();
    engine::Log::Error("BindButton failed. game object  = " + (node != nullptr ? node->Name() : std::string()));
    return nullptr;
  }
  button->onClick.RemoveAllListeners();
  button->onClick.AddListener(std::move(action));
  return button;
}

std::string UISceneNodeWrapper::RuntimeTypeName() const { return BrindleCore::ShortTypeName(typeid(*this)); }

}  // namespace Framework::Wrapper
