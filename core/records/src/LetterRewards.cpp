/*
 * Describes a letter in three tables, one for the letter and one for each of its two nested parts.
 * The letter's table names the parts as single members, while the keys inside them are set by the
 * parts' own tables, so a key is changed at the level where it sits.
 */
#include "core/LetterRewards.h"

const engine::RecordType& LetterRewards::RewardContent::Fields() {
  // The type name carries the outer class as a prefix, which keeps it distinct from another
  // record's RewardContent.
  static const engine::RecordType fields = engine::Record<RewardContent>(
      "LetterRewards.RewardContent", {
                                         engine::Field<&RewardContent::energy>("energy"),
                                         engine::Field<&RewardContent::diamond>("diamond"),
                                         engine::Field<&RewardContent::coin>("coin"),
                                     });
  return fields;
}

const engine::RecordType& LetterRewards::Info::Fields() {
  static const engine::RecordType fields =
      engine::Record<Info>("LetterRewards.Info", {
                                                     engine::Field<&Info::title>("title"),
                                                     engine::Field<&Info::message>("message"),
                                                 });
  return fields;
}

const engine::RecordType& LetterRewards::Fields() {
  // The keys "content" and "info" each hold a nested object: a coin count of 5 sits under
  // "content" as "coin", not beside "playerId".
  static const engine::RecordType fields = engine::Record<LetterRewards>(
      "LetterRewards", {
                           engine::Field<&LetterRewards::_id>("_id"),
                           engine::Field<&LetterRewards::updatedAt>("updatedAt"),
                           engine::Field<&LetterRewards::createdAt>("createdAt"),
                           engine::Field<&LetterRewards::playerId>("playerId"),
                           engine::Field<&LetterRewards::content>("content"),
                           engine::Field<&LetterRewards::info>("info"),
                           engine::Field<&LetterRewards::type>("type"),
                           engine::Field<&LetterRewards::status>("status"),
                           engine::Field<&LetterRewards::__v>("__v"),
                       });
  return fields;
}
