// The Android back button as the SDK hears it: a chain of callbacks called when the back
// key (Escape on this engine) goes down. Main thread only.
#pragma once

#include "core/Manager.h"
#include "engine/Delegate.h"

#include <functional>

namespace BrindleCore {

class Device : public Manager<Device> {
 public:
  using Callbacks = engine::Delegate<void()>;
  using Token = Callbacks::Token;

  // Appends the callback to the chain; an empty callback changes nothing (empty token).
  // Each addition is an entry of its own: a callback added twice is called twice.
  Token AddBackButtonCallback(std::function<void()> callback);
  // Appends a member function of `target`; the pair is the entry's identity.
  template <class T>
  Token AddBackButtonCallback(T* target, void (T::*method)()) {
    return BackButtonCallbacks.Add(target, method);
  }
  // Removes the entry of the token; nothing happens when the chain does not hold it.
  void RemoveBackButtonCallback(Token token) { BackButtonCallbacks.Remove(token); }
  // Removes the last added entry of (target, method); nothing happens when there is none.
  template <class T>
  void RemoveBackButtonCallback(T* target, void (T::*method)()) {
    BackButtonCallbacks.Remove(target, method);
  }

 protected:
  // When the back key went down in this frame, calls the chain in order of addition.
  // An exception from a callback propagates to the frame loop.
  void Update() override;

 private:
  Callbacks BackButtonCallbacks;
};

}  // namespace BrindleCore
