// The one seam to the operating system: everything the services ask of
// it goes through these four interfaces.
#pragma once

#include <cstdint>
#include <span>

#include "platform/console_device.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/process.h"

namespace despacer {

struct Platform {
  FileSystem& files;
  ConsoleDevice& console;
  Keyboard& keyboard;
  Process& process;
};

// The platform of the host the program was built for, made once for
// the run from main's arguments (a host that takes its command line
// from them) and kept until the process exits.
Platform& host_platform(int argc, const char* const* argv);

// Writes `bytes` to standard output as they are, with no platform made
// and no memory asked for: a report from before the platform exists.
void write_standard_output(std::span<const uint8_t> bytes);

}  // namespace despacer
