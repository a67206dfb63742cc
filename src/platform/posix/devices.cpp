#include "platform/posix/devices.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "platform/posix/interrupted.h"
#include "platform/posix/open_file.h"

namespace despacer {
namespace {

struct HostDevice {
  // Where to look, first choice first; empty places unused.
  std::array<std::string_view, 2> paths;
  bool serial_port = false;
};

// In the order of dos_names::DosDevice.
constexpr std::array<HostDevice, dos_names::dos_device_count> host_devices = {{
    {{"/dev/null", ""}, false},              // NUL
    {{"/dev/tty", ""}, false},               // CON
    {{"/dev/lp0", "/dev/usb/lp0"}, false},   // PRN
    {{"/dev/ttyS0", ""}, true},              // AUX
    {{"/dev/ttyS0", ""}, true},              // COM1
    {{"/dev/ttyS1", ""}, true},              // COM2
    {{"/dev/ttyS2", ""}, true},              // COM3
    {{"/dev/ttyS3", ""}, true},              // COM4
    {{"/dev/lp0", "/dev/usb/lp0"}, false},   // LPT1
    {{"/dev/lp1", "/dev/usb/lp1"}, false},   // LPT2
    {{"/dev/lp2", "/dev/usb/lp2"}, false},   // LPT3
}};

// What an open says when the device node is there but no unit behind it
// (a serial port without its chip answers EIO).
bool means_no_unit(int error) {
  return error == ENOENT || error == ENXIO || error == ENODEV || error == EIO;
}

}  // namespace

int open_host_device(dos_names::DosDevice which, Access access, int& descriptor) {
  const HostDevice& device = host_devices[static_cast<size_t>(which)];
  for (std::string_view path : device.paths) {
    if (path.empty()) continue;
    // A serial port would wait for its carrier before it opens.
    const int flags = host_open_flags(access) | (device.serial_port ? O_NONBLOCK : 0);
    const std::string host_path(path);
    const int opened = retry_interrupted([&] { return ::open(host_path.c_str(), flags); });
    if (opened < 0) {
      if (means_no_unit(errno)) continue;
      return errno;
    }
    if (device.serial_port) {
      const int status = fcntl(opened, F_GETFL);
      if (status >= 0) fcntl(opened, F_SETFL, status & ~O_NONBLOCK);
    }
    descriptor = opened;
    return 0;
  }
  return ENODEV;
}

// /dev/tty has a device number of its own, never the terminal's: the
// terminal itself tells which session it belongs to, and it tells only
// its own session's members.
bool is_own_terminal(int descriptor) {
  if (isatty(descriptor) != 1) return false;
  const pid_t session = tcgetsid(descriptor);
  return session >= 0 && session == getsid(0);
}

}  // namespace despacer
