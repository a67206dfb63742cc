// Windows error                                          HostError
// -----------------------------------------------------  -----------------
// 2 FILE_NOT_FOUND                                       not_found
// 3 PATH_NOT_FOUND, 15 INVALID_DRIVE, 123 INVALID_NAME,
//   161 BAD_PATHNAME, 206 FILENAME_EXCED_RANGE,
//   267 DIRECTORY                                        bad_path
// 5 ACCESS_DENIED, 1920 CANT_ACCESS_FILE,
//   65 NETWORK_ACCESS_DENIED                             access_denied
// 6 INVALID_HANDLE                                       invalid_handle
// 80 FILE_EXISTS, 183 ALREADY_EXISTS                     exists
// 32 SHARING_VIOLATION                                   sharing_violation
// 33 LOCK_VIOLATION                                      lock_violation
// 82 CANNOT_MAKE, 39 HANDLE_DISK_FULL,
//   112 DISK_FULL (outside a write)                      no_room_for_entry
// 4 TOO_MANY_OPEN_FILES                                  too_many_open
// 8 NOT_ENOUGH_MEMORY, 14 OUTOFMEMORY,
//   1450 NO_SYSTEM_RESOURCES                             no_memory
// 1 INVALID_FUNCTION, 87 INVALID_PARAMETER, 25 SEEK,
//   131 NEGATIVE_SEEK                                    invalid
// 19 WRITE_PROTECT                                       write_protected
// 20 BAD_UNIT, 55 DEV_NOT_EXIST,
//   1167 DEVICE_NOT_CONNECTED                            no_unit
// 21 NOT_READY                                           not_ready
// 26 NOT_DOS_DISK, 1785 UNRECOGNIZED_MEDIA,
//   1005 UNRECOGNIZED_VOLUME                             unknown_medium
// 28 OUT_OF_PAPER                                        out_of_paper
// 29 WRITE_FAULT                                         write_fault
// anything else (23 CRC, 27 SECTOR_NOT_FOUND,
//   30 READ_FAULT, 31 GEN_FAILURE, 1117 IO_DEVICE, ...)  failure
//
// Not in the table, because the caller deals with them: on a write,
// 112 DISK_FULL, 39 HANDLE_DISK_FULL and 223 FILE_TOO_LARGE are the short
// write of a full disk; on a read, 109 BROKEN_PIPE, 38 HANDLE_EOF and
// 232 NO_DATA are the end of the text.
#include "platform/windows/error_map.h"

#include <windows.h>

namespace despacer {

HostError host_error_of(uint32_t windows_error) {
  switch (windows_error) {
    case ERROR_SUCCESS:
      return HostError::none;
    case ERROR_FILE_NOT_FOUND:
      return HostError::not_found;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return HostError::bad_path;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_NETWORK_ACCESS_DENIED:
      return HostError::access_denied;
    case ERROR_INVALID_HANDLE:
      return HostError::invalid_handle;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return HostError::exists;
    case ERROR_SHARING_VIOLATION:
      return HostError::sharing_violation;
    case ERROR_LOCK_VIOLATION:
      return HostError::lock_violation;
    case ERROR_CANNOT_MAKE:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return HostError::no_room_for_entry;
    case ERROR_TOO_MANY_OPEN_FILES:
      return HostError::too_many_open;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return HostError::no_memory;
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
      return HostError::invalid;
    case ERROR_WRITE_PROTECT:
      return HostError::write_protected;
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
      return HostError::no_unit;
    case ERROR_NOT_READY:
      return HostError::not_ready;
    case ERROR_NOT_DOS_DISK:
    case ERROR_UNRECOGNIZED_MEDIA:
    case ERROR_UNRECOGNIZED_VOLUME:
      return HostError::unknown_medium;
    case ERROR_OUT_OF_PAPER:
      return HostError::out_of_paper;
    case ERROR_WRITE_FAULT:
      return HostError::write_fault;
    default:
      return HostError::failure;
  }
}

bool means_full_medium(uint32_t windows_error) {
  return windows_error == ERROR_DISK_FULL || windows_error == ERROR_HANDLE_DISK_FULL ||
         windows_error == ERROR_FILE_TOO_LARGE;
}

bool means_end_of_stream(uint32_t windows_error) {
  return windows_error == ERROR_BROKEN_PIPE || windows_error == ERROR_HANDLE_EOF ||
         windows_error == ERROR_NO_DATA;
}

}  // namespace despacer
