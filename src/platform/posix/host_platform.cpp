/*
 * Builds the host's pieces once, on the first call, and hands out the same platform ever after;
 * the arguments of later calls are ignored.
 */
#include "platform/host_pieces.h"
#include "platform/platform.h"
#include "platform/posix/console.h"
#include "platform/posix/early_start.h"
#include "platform/posix/file_system.h"
#include "platform/posix/keyboard.h"
#include "platform/posix/process.h"

namespace despacer {

Platform& host_platform(int argc, const char* const* argv) {
  link_early_start();
  static HostPieces<HostProcess, HostConsole, HostKeyboard, HostFileSystem> pieces(argc, argv);
  return pieces.platform;
}

}  // namespace despacer
