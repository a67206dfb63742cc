// What a DOS file service answers: an error code (0 for success) and,
// for a device or medium failure, the critical-error notice that came
// with it. The text-file service turns these into run-time errors.
#pragma once

#include <cstdint>

namespace despacer {

// DOS error codes that the services look at.
namespace dos {
inline constexpr uint16_t ok = 0;
inline constexpr uint16_t invalid_function = 1;
inline constexpr uint16_t file_not_found = 2;
inline constexpr uint16_t path_not_found = 3;
inline constexpr uint16_t no_handle_left = 4;
inline constexpr uint16_t access_denied = 5;
inline constexpr uint16_t invalid_handle = 6;
inline constexpr uint16_t not_enough_memory = 8;
inline constexpr uint16_t no_more_files = 18;
// No DOS code: a read that waited (on a pipe, a device, the keyboard)
// and was given up because the keyboard watch posted a request. The
// caller takes the requests and reads again.
inline constexpr uint16_t interrupted = 0xFFFF;
}  // namespace dos

// Extended error codes (DOS 3 and later) that the services look at or
// the file systems give.
namespace extended {
inline constexpr uint16_t none = 0;
inline constexpr uint16_t access_denied = 5;
inline constexpr uint16_t write_protected = 19;
inline constexpr uint16_t unknown_unit = 20;
inline constexpr uint16_t general_failure = 31;
inline constexpr uint16_t sharing_violation = 32;
inline constexpr uint16_t lock_violation = 33;
inline constexpr uint16_t file_exists = 80;
inline constexpr uint16_t cannot_make_entry = 82;
}  // namespace extended

// The device and medium failures that DOS reports through its
// critical-error notice instead of an error code.
enum class CriticalNotice : uint8_t {
  none,
  sharing_conflict,
  write_protected,
  unknown_unit,
  out_of_paper,
  write_fault,
  drive_not_ready,
  unknown_medium,
  disk_failure,
  device_not_ready,
  device_failure,
};

struct DosAnswer {
  uint16_t code = dos::ok;
  CriticalNotice notice = CriticalNotice::none;

  bool ok() const { return code == dos::ok && notice == CriticalNotice::none; }
  static DosAnswer success() { return {}; }
  static DosAnswer error(uint16_t c) { return {c, CriticalNotice::none}; }
  static DosAnswer critical(CriticalNotice n) { return {dos::ok, n}; }
};

}  // namespace despacer
