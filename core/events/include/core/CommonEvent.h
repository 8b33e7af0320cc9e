// Game events that need no class of their own: a name and zero to five typed payload
// values (CommonEvent<>, CommonEvent<T>, ... CommonEvent<T1, ..., T5>). Plain data, like
// BaseEvent; the static DispatchEvent of each form may be called from any thread.
#pragma once

#include "core/BaseEvent.h"
#include "core/EventDispatcher.h"

#include <cstddef>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

namespace BrindleCore::internal {

// Queues `evt` on the dispatcher; false when there is none to reach (see Instance) or
// when DispatchEvent refuses it.
inline bool DispatchOnInstance(std::shared_ptr<BaseEvent> evt) {
  EventDispatcher* dispatcher = EventDispatcher::Instance();
  return dispatcher != nullptr && dispatcher->DispatchEvent(std::move(evt));
}

}  // namespace BrindleCore::internal

// The payload properties: `Data` for the one-value form, `Data1` to `DataN` for the
// others; each has a read accessor and a setter. The constructor takes the name and one
// value per payload property, in order; `datas` stays empty. The static DispatchEvent
// takes the constructor's arguments, builds the event and queues it with
// EventDispatcher::Instance()->DispatchEvent, returning its result: false when the name
// has no listener or the dispatcher's lock stays busy for EventDispatcher::LockTimeout.
template <class... Ts>
  requires(sizeof...(Ts) <= 5)
class CommonEvent : public BaseEvent {
  static constexpr std::size_t N = sizeof...(Ts);
  // Padded so that the accessor signatures of the forms with fewer values stay well-formed.
  struct Unused {};
  template <std::size_t I>
  using At = std::tuple_element_t<I, std::tuple<Ts..., Unused, Unused, Unused, Unused, Unused>>;

 public:
  explicit CommonEvent(std::string type, Ts... data)
      : BaseEvent(std::move(type)), data_(std::move(data)...) {}

  [[nodiscard]] static bool DispatchEvent(std::string type, Ts... data) {
    return BrindleCore::internal::DispatchOnInstance(
        std::make_shared<CommonEvent>(std::move(type), std::move(data)...));
  }

  const At<0>& Data() const requires(N == 1) { return std::get<0>(data_); }
  void SetData(At<0> value) requires(N == 1) { std::get<0>(data_) = std::move(value); }

  const At<0>& Data1() const requires(N >= 2) { return std::get<0>(data_); }
  void SetData1(At<0> value) requires(N >= 2) { std::get<0>(data_) = std::move(value); }
  const At<1>& Data2() const requires(N >= 2) { return std::get<1>(data_); }
  void SetData2(At<1> value) requires(N >= 2) { std::get<1>(data_) = std::move(value); }
  const At<2>& Data3() const requires(N >= 3) { return std::get<2>(data_); }
  void SetData3(At<2> value) requires(N >= 3) { std::get<2>(data_) = std::move(value); }
  const At<3>& Data4() const requires(N >= 4) { return std::get<3>(data_); }
  void SetData4(At<3> value) requires(N >= 4) { std::get<3>(data_) = std::move(value); }
  const At<4>& Data5() const requires(N >= 5) { return std::get<4>(data_); }
  void SetData5(At<4> value) requires(N >= 5) { std::get<4>(data_) = std::move(value); }

 private:
  std::tuple<Ts...> data_;
};
