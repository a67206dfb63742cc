#include "platform/posix/devices.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <string>

#include "platform/posix/open_file.h"

namespace despacer {
namespace {

struct HostDevice {
  std::string_view dos_name;
  // Where to look, first choice first; empty places unused.
  std::array<std::string_view, 2> paths;
  bool serial_port = false;
};

constexpr std::array<HostDevice, 11> host_devices = {{
    {"NUL", {"/dev/null", ""}, false},
    {"CON", {"/dev/tty", ""}, false},
    {"PRN", {"/dev/lp0", "/dev/usb/lp0"}, false},
    {"LPT1", {"/dev/lp0", "/dev/usb/lp0"}, false},
    {"LPT2", {"/dev/lp1", "/dev/usb/lp1"}, false},
    {"LPT3", {"/dev/lp2", "/dev/usb/lp2"}, false},
    {"AUX", {"/dev/ttyS0", ""}, true},
    {"COM1", {"/dev/ttyS0", ""}, true},
    {"COM2", {"/dev/ttyS1", ""}, true},
    {"COM3", {"/dev/ttyS2", ""}, true},
    {"COM4", {"/dev/ttyS3", ""}, true},
}};

// What an open says when the device node is there but no unit behind it
// (a serial port without its chip answers EIO).
bool means_no_unit(int error) {
  return error == ENOENT || error == ENXIO || error == ENODEV || error == EIO;
}

}  // namespace

int open_host_device(std::string_view name, Access access, int& descriptor) {
  const std::string_view base = name.substr(0, name.find('.'));
  for (const HostDevice& device : host_devices) {
    if (device.dos_name != base) continue;
    for (std::string_view path : device.paths) {
      if (path.empty()) continue;
      // A serial port would wait for its carrier before it opens.
      const int flags = host_open_flags(access) | (device.serial_port ? O_NONBLOCK : 0);
      int opened;
      do {
        opened = ::open(std::string(path).c_str(), flags);
      } while (opened < 0 && errno == EINTR);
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
  return ENODEV;
}

}  // namespace despacer
