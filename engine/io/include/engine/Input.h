// Keyboard, touch and pointer state of the current frame. Tests and the app inject
// events; the runtime promotes them once a frame (BeginFrame); behaviours query them.
// Main thread only.
#pragma once

#include "engine/Math.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Key numbers as the engine numbers them: ASCII for printable and control keys, letters
// as their lower-case character. The Android back button arrives as Escape.
enum class KeyCode {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Delete = 127,
  Mouse0 = 323,  // pointer buttons 0..2 (left, right, middle)
  Mouse1 = 324,
  Mouse2 = 325,
};

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
  float deltaTime = 0;
  int tapCount = 1;
};

class InputState {
 public:
  // Number of pointer buttons: 0..kPointerButtonCount-1, also readable as Mouse0..Mouse2.
  static constexpr int kPointerButtonCount = 3;

  // Injection. What is queued now is seen from the next BeginFrame on. A key changes at
  // most once a frame: a press and a release queued before the same frame show as down
  // in that frame and up in the next, so no change is lost. Pressing a held key or
  // releasing a key that is up changes nothing.
  void PressKey(KeyCode key);    // down next frame, held until released
  void ReleaseKey(KeyCode key);  // up next frame
  void TapKey(KeyCode key);      // down next frame, up the frame after
  // The touches of the next frame only: a frame without a SetTouches before it has none,
  // so a touch that Ended is not reported again.
  void SetTouches(std::vector<Touch> touches);
  // The primary pointer position from the next frame on (it stays until moved).
  void SetPointer(Vector2 position);
  // Pointer buttons, as PressKey/ReleaseKey of Mouse0 + button. A button outside
  // 0..kPointerButtonCount-1 is logged as a warning and ignored.
  void PressPointer(int button);
  void ReleasePointer(int button);
  // The scroll wheel's movement of the next frame only (y up, in lines); deltas queued
  // before one frame add up.
  void AddScrollDelta(Vector2 delta);
  // Text typed before the next frame (UTF-8), seen in that frame only; texts queued
  // before one frame join.
  void TypeText(std::string_view text);

  // Runtime use, at the start of each frame: queued injections become this frame's state.
  void BeginFrame();

  // Queries for the current frame.
  bool GetKeyDown(KeyCode key) const;  // went down this frame
  bool GetKey(KeyCode key) const;      // held this frame
  bool GetKeyUp(KeyCode key) const;    // went up this frame
  bool AnyKeyDown() const;             // some key or pointer button went down this frame
  int TouchCount() const { return static_cast<int>(touches_.size()); }
  // The touch at `index`, or a default Touch when index is out of range.
  Touch GetTouch(int index) const;
  Vector2 PointerPosition() const { return pointer_; }
  // Buttons outside 0..kPointerButtonCount-1 read as not pressed.
  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  Vector2 MouseScrollDelta() const { return scrollDelta_; }
  const std::string& InputString() const { return inputString_; }

 private:
  struct KeyEvent {
    KeyCode key;
    bool down;
  };

  // The key for a pointer button, or nullopt (after a warning) when out of range.
  static std::optional<KeyCode> PointerKey(int button, const char* caller);

  std::vector<KeyEvent> pendingKeys_;  // in queue order
  std::optional<std::vector<Touch>> pendingTouches_;
  std::optional<Vector2> pendingPointer_;
  Vector2 pendingScroll_;
  std::string pendingText_;

  std::set<KeyCode> held_;
  std::set<KeyCode> down_;  // went down this frame
  std::set<KeyCode> up_;    // went up this frame
  std::vector<Touch> touches_;
  Vector2 pointer_;
  Vector2 scrollDelta_;
  std::string inputString_;
};

}  // namespace engine
