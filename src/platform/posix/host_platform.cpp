/*
 * Joins the POSIX process, console, keyboard and file system into one platform, and writes bytes
 * straight to descriptor 1.
 */
#include "platform/host_pieces.h"
#include "platform/platform.h"
#include "platform/posix/console.h"
#include "platform/posix/early_start.h"
#include "platform/posix/file_system.h"
#include "platform/posix/keyboard.h"
#include "platform/posix/process.h"
#include "platform/posix/terminal_io.h"

namespace despacer {

Platform& host_platform(int argc, const char* const* argv) {
  link_early_start();
  // Built on the first call only: later calls get the same platform, and their arguments are
  // ignored.
  static HostPieces<HostProcess, HostConsole, HostKeyboard, HostFileSystem> pieces(argc, argv);
  return pieces.platform;
}

void write_standard_output(std::span<const uint8_t> bytes) {
  write_fully(1, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace despacer
