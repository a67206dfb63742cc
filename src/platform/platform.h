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

}  // namespace despacer
