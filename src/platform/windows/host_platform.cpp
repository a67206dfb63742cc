#include <windows.h>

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

void write_standard_output(std::span<const uint8_t> bytes) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == INVALID_HANDLE_VALUE || output == nullptr) return;
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    bytes = bytes.subspan(written);
  }
}

}  // namespace despacer
