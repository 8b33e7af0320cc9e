// The base of the UI components (UIBehaviour), the UI events their users listen to
// (UIEvent), and Transient, the wrapper of per-instance state that a copy of a component
// starts afresh. Main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Delegate.h"

#include <functional>
#include <utility>

namespace engine {

class RectTransform;

// A member that Instantiate does not copy: a copy holds a value-initialised T. For the
// run-time state of a component (caches, drag state, listeners added in code).
template <class T>
class Transient {
 public:
  Transient() = default;
  Transient(const Transient&) : value_() {}
  Transient& operator=(const Transient&) { return *this; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_{};
};

// An event of a UI component (a button's click, a slider's value change). Listeners are
// called in the order added; a listener added while the event fires is first called at
// the next firing. Listeners are added in code and are not copied with the component (a
// copy starts with none); a move keeps them.
template <class... Args>
class UIEvent {
 public:
  using Listener = std::function<void(Args...)>;
  using Token = typename Delegate<void(Args...)>::Token;

  UIEvent() = default;
  UIEvent(const UIEvent&) {}
  UIEvent& operator=(const UIEvent&) { return *this; }
  UIEvent(UIEvent&&) noexcept = default;
  UIEvent& operator=(UIEvent&&) noexcept = default;

  Token AddListener(Listener listener) { return listeners_.Add(std::move(listener)); }
  bool RemoveListener(Token token) { return listeners_.Remove(token); }
  void RemoveAllListeners() { listeners_.Clear(); }
  std::size_t ListenerCount() const { return listeners_.Count(); }
  void Invoke(Args... args) const { listeners_.Invoke(std::forward<Args>(args)...); }

 private:
  Delegate<void(Args...)> listeners_;
};

class UIBehaviour : public Behaviour {
 public:
  // Enabled and on a node active in the hierarchy.
  virtual bool IsActive() const { return IsActiveAndEnabled(); }
  // The RectTransform of the node, or null.
  RectTransform* GetRectTransform() const;

  // The node's rect changed size (its own or through its anchors). Called by the
  // RectTransform of the node on its components.
  virtual void OnRectTransformDimensionsChange() {}
};

}  // namespace engine
