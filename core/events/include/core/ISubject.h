// The one operation of every SDK event that can be fired: what the event spawner queues
// and what an aggregation keeps as a template. Thread rules are those of the object.
#pragma once

namespace BrindleCore {

class ISubject {
 public:
  virtual ~ISubject() = default;

  // Calls the handlers this object carries, in order, on the calling thread. An exception
  // from a handler ends the firing and reaches the caller.
  virtual void Trigger() const = 0;
};

}  // namespace BrindleCore
