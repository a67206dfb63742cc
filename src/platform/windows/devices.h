// The Windows devices that stand for the DOS device names: NUL, CON (the
// console's input or output), PRN and LPTn the parallel printers, AUX
// and COMn the serial ports, each where Windows has it.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "platform/dos/dos_name_rules.h"
#include "platform/file_system.h"

namespace despacer {

// Opens the device that stands for a DOS device; answers 0 with
// `handle` set, or the Windows error code (ERROR_BAD_UNIT when there is
// no such device).
uint32_t open_host_device(dos_names::DosDevice device, Access access, HANDLE& handle);

}  // namespace despacer
