// What a host call's failure was: each host sorts its own error numbers
// into these once; what DOS answers for each is the DOS file system's
// business (dos/host_failure.h).
#pragma once

#include <cstdint>

namespace despacer {

enum class HostError : uint8_t {
  none,
  not_found,           // no such entry
  bad_path,            // a folder on the way is missing or no folder
  access_denied,
  invalid_handle,
  exists,
  sharing_violation,
  lock_violation,
  no_room_for_entry,   // the disk or the folder is full (outside a write)
  too_many_open,
  no_memory,
  invalid,             // an invalid call or position
  write_protected,
  no_unit,             // a device name with nothing behind it
  not_ready,
  unknown_medium,
  out_of_paper,
  write_fault,
  failure,             // any other device or medium failure
  interrupted,         // a wait that a break or a rousing gave up
};

}  // namespace despacer
