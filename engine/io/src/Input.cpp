/*
 * Turns input that is reported at arbitrary moments into a state that holds still for one frame.
 * The press, release, touch, pointer, scroll and text calls only write to pending members;
 * BeginFrame moves those into the members the queries read. A query therefore answers as of the
 * latest BeginFrame, and later input shows at the next one. Pointer buttons have no state of their
 * own: a valid button number becomes a key code and goes through the same key sets.
 */
#include "engine/Input.h"

#include "engine/Log.h"

#include <string>
#include <utility>

namespace engine {
namespace {

// Button 1 becomes the code one above Mouse0, and so on, so the mouse codes must stay consecutive
// in KeyCode. The range check keeps other numbers from turning into unrelated keys.
std::optional<KeyCode> ButtonKey(int button) {
  if (button < 0 || button >= InputState::kPointerButtonCount) return std::nullopt;
  return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button);
}

}  // namespace

void InputState::PressKey(KeyCode key) { pendingKeys_.push_back({key, true}); }

void InputState::ReleaseKey(KeyCode key) { pendingKeys_.push_back({key, false}); }

void InputState::TapKey(KeyCode key) {
  PressKey(key);
  ReleaseKey(key);
}

void InputState::SetTouches(std::vector<Touch> touches) { pendingTouches_ = std::move(touches); }

void InputState::SetPointer(Vector2 position) { pendingPointer_ = position; }

void InputState::AddScrollDelta(Vector2 delta) { pendingScroll_ += delta; }

void InputState::TypeText(std::string_view text) { pendingText_ += text; }

// Reports and releases warn about a bad button through here, while the mouse queries call
// ButtonKey directly and just answer false.
std::optional<KeyCode> InputState::PointerKey(int button, const char* caller) {
  std::optional<KeyCode> key = ButtonKey(button);
  if (!key) {
    Log::Warning(std::string("InputState::") + caller + ": no pointer button " + std::to_string(button) +
                 " (0.." + std::to_string(kPointerButtonCount - 1) + ")");
  }
  return key;
}

void InputState::PressPointer(int button) {
  if (auto key = PointerKey(button, "PressPointer")) PressKey(*key);
}

void InputState::ReleasePointer(int button) {
  if (auto key = PointerKey(button, "ReleasePointer")) ReleaseKey(*key);
}

void InputState::BeginFrame() {
  down_.clear();
  up_.clear();

  // Apply queued key events in order; once a key has changed this frame, its later
  // events wait for the following frames (in their order), so a quick press and release
  // still shows as one frame down and one frame up.
  std::vector<KeyEvent> events = std::exchange(pendingKeys_, {});
  std::vector<KeyEvent> carried;
  std::set<KeyCode> changed;
  for (const KeyEvent& event : events) {
    if (changed.contains(event.key)) {
      carried.push_back(event);
      continue;
    }
    const bool held = held_.contains(event.key);
    // A press of a held key or a release of a key that is up is dropped without marking the key
    // changed. With a held key and the queue press, release, the press is ignored and the release
    // still applies in this frame.
    if (event.down && !held) {
      held_.insert(event.key);
      down_.insert(event.key);
      changed.insert(event.key);
    } else if (!event.down && held) {
      held_.erase(event.key);
      up_.insert(event.key);
      changed.insert(event.key);
    }
  }
  // Events queued during this frame (after BeginFrame) come after the carried ones.
  pendingKeys_ = std::move(carried);

  // Touches last one frame unless they are set again, whereas the pointer below keeps its last
  // position when nothing new was reported.
  touches_ = pendingTouches_ ? std::move(*pendingTouches_) : std::vector<Touch>{};
  pendingTouches_.reset();
  if (pendingPointer_) pointer_ = *pendingPointer_;
  pendingPointer_.reset();
  scrollDelta_ = std::exchange(pendingScroll_, Vector2{});
  inputString_ = std::exchange(pendingText_, std::string());
}

bool InputState::GetKeyDown(KeyCode key) const { return down_.contains(key); }

bool InputState::GetKey(KeyCode key) const { return held_.contains(key); }

bool InputState::GetKeyUp(KeyCode key) const { return up_.contains(key); }

bool InputState::AnyKeyDown() const { return !down_.empty(); }

Touch InputState::GetTouch(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= touches_.size()) return Touch{};
  return touches_[static_cast<std::size_t>(index)];
}

bool InputState::GetMouseButton(int button) const {
  const std::optional<KeyCode> key = ButtonKey(button);
  return key && GetKey(*key);
}

bool InputState::GetMouseButtonDown(int button) const {
  const std::optional<KeyCode> key = ButtonKey(button);
  return key && GetKeyDown(*key);
}

bool InputState::GetMouseButtonUp(int button) const {
  const std::optional<KeyCode> key = ButtonKey(button);
  return key && GetKeyUp(*key);
}

}  // namespace engine
