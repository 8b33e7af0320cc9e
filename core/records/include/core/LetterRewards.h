// LetterRewards: a reward letter (its text and the rewards it grants), a plain record that
// the game logic serialises by field name (the member names below are the document's,
// "__v" included). No logic; any thread, like any value.
#pragma once

#include "engine/Fields.h"

#include <cstdint>
#include <string>

class LetterRewards {
 public:
  // The rewards the letter grants, as counts.
  class RewardContent {
   public:
    RewardContent() = default;
    static const engine::RecordType& Fields();

    std::int32_t energy = 0;
    std::int32_t diamond = 0;
    std::int32_t coin = 0;
  };

  // The letter's text.
  class Info {
   public:
    Info() = default;
    static const engine::RecordType& Fields();

    std::string title;
    std::string message;
  };

  LetterRewards() = default;
  static const engine::RecordType& Fields();

  std::string _id;
  std::string updatedAt;  // "updatedAt" here, unlike ComplainMsg's "updateAt"
  std::string createdAt;
  std::int32_t playerId = 0;
  // The parts are held by value: a part absent from a document (missing or null) reads as
  // a part with every field at its default.
  RewardContent content;
  Info info;
  std::int32_t type = 0;
  std::int32_t status = 0;
  std::int32_t __v = 0;
};
