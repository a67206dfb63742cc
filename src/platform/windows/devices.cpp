#include "platform/windows/devices.h"

#include <array>

#include "platform/windows/open_file.h"

namespace despacer {
namespace {

// In the order of dos_names::DosDevice. For CON: the console's output
// side (it reads from its input side).
constexpr std::array<const wchar_t*, dos_names::dos_device_count> host_devices = {
    L"NUL",            // NUL
    L"CONOUT$",        // CON
    L"\\\\.\\LPT1",    // PRN
    L"\\\\.\\COM1",    // AUX
    L"\\\\.\\COM1",    // COM1
    L"\\\\.\\COM2",    // COM2
    L"\\\\.\\COM3",    // COM3
    L"\\\\.\\COM4",    // COM4
    L"\\\\.\\LPT1",    // LPT1
    L"\\\\.\\LPT2",    // LPT2
    L"\\\\.\\LPT3",    // LPT3
};

// What an open says when the name is known but no unit is behind it.
bool means_no_unit(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_BAD_UNIT || error == ERROR_DEV_NOT_EXIST ||
         error == ERROR_INVALID_NAME;
}

}  // namespace

uint32_t open_host_device(dos_names::DosDevice which, Access access, HANDLE& handle) {
  const bool console = which == dos_names::DosDevice::con;
  const wchar_t* path = console && access == Access::read
                            ? L"CONIN$"
                            : host_devices[static_cast<size_t>(which)];
  handle = CreateFileW(path, host_desired_access(access), FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return 0;
  const DWORD error = GetLastError();
  // No console at all (a detached run) is a unit that is not there,
  // whatever Windows answers for it, as /dev/tty is on the POSIX host.
  if (console) return ERROR_BAD_UNIT;
  return means_no_unit(error) ? ERROR_BAD_UNIT : error;
}

}  // namespace despacer
