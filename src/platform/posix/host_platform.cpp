#include "platform/platform.h"
#include "platform/posix/console.h"
#include "platform/posix/early_start.h"
#include "platform/posix/file_system.h"
#include "platform/posix/keyboard.h"
#include "platform/posix/process.h"

namespace despacer {
namespace {

// The host's pieces, the process first: it sets up what the others
// rely on.
struct HostPieces {
  HostPieces(int argc, const char* const* argv) : process(argc, argv) {}
  HostProcess process;
  HostConsole console;
  HostKeyboard keyboard;
  HostFileSystem files;
  Platform platform{files, console, keyboard, process};
};

}  // namespace

Platform& host_platform(int argc, const char* const* argv) {
  link_early_start();
  static HostPieces pieces(argc, argv);
  return pieces.platform;
}

}  // namespace despacer
