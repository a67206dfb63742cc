// The host devices that stand for the DOS device names: NUL the null
// device, CON the controlling terminal, PRN and LPTn the parallel
// printers, AUX and COMn the serial ports, each where the host has it.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include "platform/dos/dos_name_rules.h"
#include "platform/file_system.h"

namespace despacer {

// Opens the host device that stands for a DOS device: 0 with
// `descriptor` set, ENODEV for a device the host does not have, or the
// host's error number of the open.
int open_host_device(dos_names::DosDevice device, Access access, int& descriptor);

// Whether `descriptor` is this process's own (controlling) terminal, by
// whatever path it was opened: /dev/tty, /dev/stdin, /proc/self/fd/0,
// the terminal's own /dev/pts/N. Another terminal is not.
bool is_own_terminal(int descriptor);

}  // namespace despacer
