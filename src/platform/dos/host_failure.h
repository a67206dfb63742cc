// A host error as DOS answers it: an error code or a critical-error
// notice, and the extended error that goes with it. Each host sorts its
// own error numbers into HostError; the table from those to DOS answers
// is this one, the same on every host.
#pragma once

#include <cstdint>

#include "platform/dos_answer.h"
#include "platform/host_files.h"

namespace despacer {

struct DosFailure {
  DosAnswer answer;
  uint16_t extended = extended::none;
};

struct HostErrorPlace {
  // What "no such entry" means here: 2 for the last component of a
  // path, 3 where a folder on the way is missing.
  uint16_t missing = dos::file_not_found;
  // Failures of a character device are device failures, not disk ones.
  bool character_device = false;
};

// A refusal: the error code and its extended error.
inline DosFailure refused(uint16_t code, uint16_t extended_code) {
  return {DosAnswer::error(code), extended_code};
}

// A critical error: the notice and its extended error.
inline DosFailure critical(CriticalNotice notice, uint16_t extended_code) {
  return {DosAnswer::critical(notice), extended_code};
}

// The DOS answer to a failed host call at `place`. HostError::none and
// HostError::interrupted are no failures and are not asked for.
DosFailure dos_failure(HostError error, HostErrorPlace place);

}  // namespace despacer
