/*
 * Builds, on the first call, the table that ties both ClaimRewards members to their serialised
 * names.
 */
#include "core/ClaimRewards.h"

const engine::RecordType& ClaimRewards::Fields() {
  static const engine::RecordType fields = engine::Record<ClaimRewards>(
      "ClaimRewards", {
                          engine::Field<&ClaimRewards::id>("id"),
                          engine::Field<&ClaimRewards::status>("status"),
                      });
  return fields;
}
