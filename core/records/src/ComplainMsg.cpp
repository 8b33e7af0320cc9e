/*
 * Describes ComplainMsg for JSON reading and writing by pairing each member with a key spelled
 * exactly like it, in one table shared by all callers.
 */
#include "core/ComplainMsg.h"

const engine::RecordType& ComplainMsg::Fields() {
  // A function-local static is initialised once, even when several threads make the first call
  // together, so later calls return the same object. The strings, not the C++ identifiers, are the
  // document's keys: renaming a member is harmless while its string stays, but changing a string
  // such as "updateAt" stops matching existing documents. A new member needs its own entry here.
  static const engine::RecordType fields = engine::Record<ComplainMsg>(
      "ComplainMsg", {
                         engine::Field<&ComplainMsg::_id>("_id"),
                         engine::Field<&ComplainMsg::updateAt>("updateAt"),
                         engine::Field<&ComplainMsg::createdAt>("createdAt"),
                         engine::Field<&ComplainMsg::user_message>("user_message"),
                         engine::Field<&ComplainMsg::reply_message>("reply_message"),
                         engine::Field<&ComplainMsg::PT>("PT"),
                         engine::Field<&ComplainMsg::email>("email"),
                         engine::Field<&ComplainMsg::IAP>("IAP"),
                         engine::Field<&ComplainMsg::LevelId>("LevelId"),
                         engine::Field<&ComplainMsg::FBID>("FBID"),
                         engine::Field<&ComplainMsg::FBName>("FBName"),
                         engine::Field<&ComplainMsg::DeviceModule>("DeviceModule"),
                         engine::Field<&ComplainMsg::OSVersion>("OSVersion"),
                         engine::Field<&ComplainMsg::CPU>("CPU"),
                         engine::Field<&ComplainMsg::MemorySize>("MemorySize"),
                         engine::Field<&ComplainMsg::sourceType>("sourceType"),
                         engine::Field<&ComplainMsg::_serverDate>("_serverDate"),
                         engine::Field<&ComplainMsg::_svrTs>("_svrTs"),
                         engine::Field<&ComplainMsg::PID>("PID"),
                         engine::Field<&ComplainMsg::__v>("__v"),
                     });
  return fields;
}
