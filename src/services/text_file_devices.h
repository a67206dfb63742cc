// The service's own devices, named by the device words of the file
// names ("SCRN:", "COM1:" ...): which modes each accepts, and which
// character device of the file system it reaches.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file_system.h"
#include "services/text_file_modes.h"

namespace despacer {

struct DeviceRoute {
  // The error the open raises (54 for a refused mode, 68 for "PIPE"),
  // or 0 when the device opens.
  uint16_t refusal = 0;
  // The file system's device ("CON", "LPT1", "COM1") and its access.
  std::string_view device;
  Access access = Access::read;
};

DeviceRoute device_route(std::string_view word, OpenMode mode);

}  // namespace despacer
