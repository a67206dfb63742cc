// The in-memory platform in one piece, for tests of whole services and
// whole runs.
#pragma once

#include "testing/memory_console.h"
#include "testing/memory_events.h"
#include "testing/memory_file_system.h"
#include "testing/memory_keyboard.h"
#include "testing/memory_process.h"
#include "platform/platform.h"

namespace despacer::testing {

struct TestPlatform {
  explicit TestPlatform(ScreenSize size = {80, 25}) : console(events, size) {}

  MemoryEvents events;
  MemoryFileSystem files;
  MemoryConsole console;
  MemoryKeyboard keyboard{events};
  MemoryProcess process{events};
  Platform platform{files, console, keyboard, process};

  // Both standard handles on the console, or both redirected.
  void set_console(bool input, bool output) {
    console.set_console(0, input);
    console.set_console(1, output);
  }
};

// Runs `body`, which must end the process, and gives the exit status.
template <typename Body>
int exit_status_of(Body&& body) {
  try {
    body();
  } catch (const ProcessExit& exit) {
    return exit.status;
  }
  return -1;
}

}  // namespace despacer::testing
