#include "platform/windows/devices.h"

#include <array>

namespace despacer {
namespace {

struct HostDevice {
  std::string_view dos_name;
  const wchar_t* path;  // for CON: the console's output side
};

constexpr std::array<HostDevice, 11> host_devices = {{
    {"NUL", L"NUL"},
    {"CON", L"CONOUT$"},
    {"PRN", L"\\\\.\\LPT1"},
    {"LPT1", L"\\\\.\\LPT1"},
    {"LPT2", L"\\\\.\\LPT2"},
    {"LPT3", L"\\\\.\\LPT3"},
    {"AUX", L"\\\\.\\COM1"},
    {"COM1", L"\\\\.\\COM1"},
    {"COM2", L"\\\\.\\COM2"},
    {"COM3", L"\\\\.\\COM3"},
    {"COM4", L"\\\\.\\COM4"},
}};

// What an open says when the name is known but no unit is behind it.
bool means_no_unit(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_BAD_UNIT || error == ERROR_DEV_NOT_EXIST ||
         error == ERROR_INVALID_NAME;
}

}  // namespace

uint32_t open_host_device(dos_names::DosDevice which, Access access, HANDLE& handle) {
  static constexpr std::array<std::string_view, dos_names::dos_device_count> names = {
      "NUL", "CON", "PRN", "AUX", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  const std::string_view base = names[static_cast<size_t>(which)];
  for (const HostDevice& device : host_devices) {
    if (device.dos_name != base) continue;
    const wchar_t* path = device.path;
    // The console reads from its input side.
    if (base == "CON" && access == Access::read) path = L"CONIN$";
    const DWORD wanted = access == Access::read    ? GENERIC_READ
                         : access == Access::write ? GENERIC_WRITE
                                                   : GENERIC_READ | GENERIC_WRITE;
    handle = CreateFileW(path, wanted, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return 0;
    const DWORD error = GetLastError();
    // No console at all (a detached run) is a unit that is not there,
    // whatever Windows answers for it, as /dev/tty is on the POSIX host.
    if (base == "CON") return ERROR_BAD_UNIT;
    return means_no_unit(error) ? ERROR_BAD_UNIT : error;
  }
  return ERROR_BAD_UNIT;
}

}  // namespace despacer
