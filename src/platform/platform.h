// The one seam to the operating system: everything the services ask of
// it goes through these four interfaces.
#pragma once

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

}  // namespace despacer
