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

// The device word that `word` spells in any letter case ("scrn" ->
// "SCRN"), empty for none: KYBD, SCRN, CONS, COM1, COM2, LPT1 to LPT3,
// PIPE.
std::string_view device_word(std::string_view word);

// How a device word (as device_word gives it) opens in `mode`.
DeviceRoute device_route(std::string_view word, OpenMode mode);

}  // namespace despacer
