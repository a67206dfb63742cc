#include "platform/platform.h"
#include "platform/windows/console.h"
#include "platform/windows/file_system.h"
#include "platform/windows/keyboard.h"
#include "platform/windows/process.h"

namespace despacer {
namespace {

// The host's pieces, the process first: it sets up what the others
// rely on.
struct HostPieces {
  HostProcess process;
  HostConsole console;
  HostKeyboard keyboard;
  HostFileSystem files;
  Platform platform{files, console, keyboard, process};
};

}  // namespace

// Windows hands the raw command line to the process itself: the
// arguments the C run-time made of it are not needed.
Platform& host_platform(int, const char* const*) {
  static HostPieces pieces;
  return pieces.platform;
}

}  // namespace despacer
