#include "platform/host_pieces.h"
#include "platform/platform.h"
#include "platform/windows/console.h"
#include "platform/windows/file_system.h"
#include "platform/windows/keyboard.h"
#include "platform/windows/process.h"

namespace despacer {

// Windows hands the raw command line to the process itself: the
// arguments the C run-time made of it are not needed.
Platform& host_platform(int, const char* const*) {
  static HostPieces<HostProcess, HostConsole, HostKeyboard, HostFileSystem> pieces;
  return pieces.platform;
}

}  // namespace despacer
