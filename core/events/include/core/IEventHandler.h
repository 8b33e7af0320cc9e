// The receiving side of an SDK event of type Type. A handler runs on the thread that fires
// the event; it must be safe to call from every thread that fires Type.
#pragma once

namespace BrindleCore {

template <class Type>
class IEventHandler {
 public:
  virtual ~IEventHandler() = default;

  // Receives one firing. `message` is the producer's copy of the event and lives only for
  // the firing: copy it to keep its payload.
  virtual void OnNotify(const Type& message) = 0;
};

}  // namespace BrindleCore
