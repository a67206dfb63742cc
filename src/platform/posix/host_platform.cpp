#include "platform/host_platform.h"

#include "platform/host_pieces.h"
#include "platform/posix/console.h"
#include "platform/posix/early_start.h"
#include "platform/posix/file_system.h"
#include "platform/posix/keyboard.h"
#include "platform/posix/process.h"

namespace despacer {

std::unique_ptr<HostPlatform> make_host_platform(int argc, const char* const* argv) {
  link_early_start();
  return std::make_unique<HostPieces<HostProcess, HostConsole, HostKeyboard, HostFileSystem>>(
      argc, argv);
}

}  // namespace despacer
