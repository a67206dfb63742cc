// Windows error                      DOS answer               extended error
// ---------------------------------  -----------------------  ----------------------
// 2 FILE_NOT_FOUND                   2 (last component),      same as the answer
//                                    3 (folder on the way)
// 3 PATH_NOT_FOUND, 15 INVALID_DRIVE 3 path not found         3
//   123 INVALID_NAME, 161 BAD_PATHNAME,
//   206 FILENAME_EXCED_RANGE, 267 DIRECTORY
// 5 ACCESS_DENIED, 1920 CANT_ACCESS_FILE,
//   65 NETWORK_ACCESS_DENIED         5 access denied          5
// 6 INVALID_HANDLE                   6 invalid handle         6
// 80 FILE_EXISTS, 183 ALREADY_EXISTS 5                        80 file exists
// 32 SHARING_VIOLATION               5                        32 sharing violation
// 33 LOCK_VIOLATION                  5                        33 lock violation
// 82 CANNOT_MAKE, 39 HANDLE_DISK_FULL,
//   112 DISK_FULL (outside a write)  5                        82 cannot make entry
// 4 TOO_MANY_OPEN_FILES              4 no handle left         4
// 8 NOT_ENOUGH_MEMORY, 14 OUTOFMEMORY,
//   1450 NO_SYSTEM_RESOURCES         8 not enough memory      8
// 1 INVALID_FUNCTION, 87 INVALID_PARAMETER,
//   25 SEEK, 131 NEGATIVE_SEEK       1 invalid function       1
// 19 WRITE_PROTECT                   notice write_protected   19
// 20 BAD_UNIT, 55 DEV_NOT_EXIST,
//   1167 DEVICE_NOT_CONNECTED        notice unknown_unit      20
// 21 NOT_READY                       notice drive_not_ready   21
//                                    (device_not_ready on a character device)
// 26 NOT_DOS_DISK, 1785 UNRECOGNIZED_MEDIA,
//   1005 UNRECOGNIZED_VOLUME         notice unknown_medium    26
// 28 OUT_OF_PAPER                    notice out_of_paper      28
// 29 WRITE_FAULT                     notice write_fault       29
// anything else (23 CRC, 27 SECTOR_NOT_FOUND, 30 READ_FAULT, 31 GEN_FAILURE,
//   1117 IO_DEVICE, ...)             notice disk_failure      31 general failure
//                                    (device_failure on a character device)
//
// Not in the table, because the caller deals with them: on a write,
// 112 DISK_FULL, 39 HANDLE_DISK_FULL and 223 FILE_TOO_LARGE are the short
// write of a full disk; on a read, 109 BROKEN_PIPE, 38 HANDLE_EOF and
// 232 NO_DATA are the end of the text.
#include "platform/windows/error_map.h"

#include <windows.h>

namespace despacer {
namespace {

using dos::not_enough_memory;
using extended::file_exists;
using extended::general_failure;
using extended::unknown_unit;
using extended::write_protected;
// Extended errors no service looks at, which only this table gives.
constexpr uint16_t not_ready = 21;
constexpr uint16_t unknown_medium = 26;
constexpr uint16_t out_of_paper = 28;
constexpr uint16_t write_fault = 29;

}  // namespace

DosFailure dos_failure(uint32_t windows_error, HostErrorPlace place) {
  switch (windows_error) {
    case ERROR_FILE_NOT_FOUND:
      return refused(place.missing, place.missing);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return refused(dos::path_not_found, dos::path_not_found);
    case ERROR_ACCESS_DENIED:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_NETWORK_ACCESS_DENIED:
      return refused(dos::access_denied, extended::access_denied);
    case ERROR_INVALID_HANDLE:
      return refused(dos::invalid_handle, dos::invalid_handle);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return refused(dos::access_denied, file_exists);
    case ERROR_SHARING_VIOLATION:
      return refused(dos::access_denied, extended::sharing_violation);
    case ERROR_LOCK_VIOLATION:
      return refused(dos::access_denied, extended::lock_violation);
    case ERROR_CANNOT_MAKE:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return refused(dos::access_denied, extended::cannot_make_entry);
    case ERROR_TOO_MANY_OPEN_FILES:
      return refused(dos::no_handle_left, dos::no_handle_left);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return refused(not_enough_memory, not_enough_memory);
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
      return refused(dos::invalid_function, dos::invalid_function);
    case ERROR_WRITE_PROTECT:
      return critical(CriticalNotice::write_protected, write_protected);
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
      return critical(CriticalNotice::unknown_unit, unknown_unit);
    case ERROR_NOT_READY:
      return critical(place.character_device ? CriticalNotice::device_not_ready
                                             : CriticalNotice::drive_not_ready,
                      not_ready);
    case ERROR_NOT_DOS_DISK:
    case ERROR_UNRECOGNIZED_MEDIA:
    case ERROR_UNRECOGNIZED_VOLUME:
      return critical(CriticalNotice::unknown_medium, unknown_medium);
    case ERROR_OUT_OF_PAPER:
      return critical(CriticalNotice::out_of_paper, out_of_paper);
    case ERROR_WRITE_FAULT:
      return critical(CriticalNotice::write_fault, write_fault);
    default:
      return critical(place.character_device ? CriticalNotice::device_failure
                                             : CriticalNotice::disk_failure,
                      general_failure);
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
