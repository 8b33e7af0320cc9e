// ComplainMsg: one message of a player's support conversation, a plain record that the game
// logic serialises by field name (the member names below are the document's, underscores
// included). No logic; any thread, like any value.
#pragma once

#include "engine/Fields.h"

#include <cstdint>
#include <string>

class ComplainMsg {
 public:
  ComplainMsg() = default;

  // The description under which the record is read and written as JSON.
  static const engine::RecordType& Fields();

  std::string _id;
  std::string updateAt;
  std::string createdAt;
  std::string user_message;   // the player's message
  std::string reply_message;  // the service's reply
  std::string PT;
  std::string email;  // the player's contact address
  float IAP = 0.0f;
  std::string LevelId;
  std::string FBID;          // the player's Facebook id
  std::string FBName;        // the player's Facebook name
  std::string DeviceModule;  // the device model
  std::string OSVersion;
  std::string CPU;
  std::string MemorySize;
  std::int32_t sourceType = 0;
  std::string _serverDate;
  std::int64_t _svrTs = 0;
  std::int32_t PID = 0;
  std::int32_t __v = 0;
};
