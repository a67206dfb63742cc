// The bytes that interrupt a run of ordinary line bytes when a line is
// read: CR and LF, the NUL that is dropped, and on a disk file the 0x1A
// that ends the text. Lines are found by scanning for these in bulk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kernels/line_kernels.h"

namespace despacer {

inline constexpr size_t disk_buffer_size = 512;

// The first byte in [from, end) that stops a line: CR, LF, the NUL that
// is dropped, and on a disk file the 0x1A that ends the text (on a
// character device 0x1A is ordinary). Reads up to kernel_slack - 1 bytes
// past `end`; what lies there counts for nothing.
inline const uint8_t* find_line_stop(const uint8_t* from, const uint8_t* end, bool disk_file) {
  return line_kernels().find_line_stop(from, end, disk_file);
}

}  // namespace despacer
