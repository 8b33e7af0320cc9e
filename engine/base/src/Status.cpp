/*
 * Makes error statuses from errno values, worded like "open a.txt: No such file or directory", and
 * recognises a full disk.
 */
#include "engine/Status.h"

#include <cerrno>

namespace engine {

Status Status::FromErrno(int error, std::string_view operation, std::string_view subject) {
  const std::error_code code(error, std::generic_category());
  std::string message(operation);
  message += ' ';
  message += subject;
  message += ": ";
  message += code.message();
  return Error(code, std::move(message));
}

bool Status::IsDiskFull() const {
  // A used-up quota (EDQUOT) counts as well; std::errc has no name for it.
  return code_ == std::errc::no_space_on_device || code_ == std::error_code(EDQUOT, std::generic_category());
}

}  // namespace engine
