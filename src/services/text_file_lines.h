// The bytes that interrupt a run of ordinary line bytes when a line is
// read: CR and LF, the NUL that is dropped, and on a disk file the 0x1A
// that ends the text. Lines are found by scanning for these in bulk.
// Also the part of a file slot that every line touches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/line_kernels.h"

namespace despacer {

inline constexpr size_t disk_buffer_size = 512;

// Room a line buffer keeps past its bytes for whole-vector reads.
inline constexpr size_t scan_room = kernel_read_room;

// The first byte in [from, end) that stops a line: CR, LF, the NUL that
// is dropped, and on a disk file the 0x1A that ends the text (on a
// character device 0x1A is ordinary). Reads up to scan_room - 1 bytes
// past `end`; what lies there counts for nothing.
inline const uint8_t* find_line_stop(const uint8_t* from, const uint8_t* end, bool disk_file) {
  return line_kernels().find_line_stop(from, end, disk_file);
}

// The part of a file slot that every line touches, reachable by file
// number without a call (TextFiles keeps a table of them).
struct SlotBuffer {
  uint16_t fill = 0;      // bytes in `bytes`: read in, or gathered to go out
  uint16_t position = 0;  // input: the next byte to deliver
  uint16_t size = disk_buffer_size;       // the buffer size a slot is charged for
  uint16_t read_size = disk_buffer_size;  // input: bytes asked of one read
  bool input_may_remain = true;
  bool disk_file = true;
  // An input slot not opened through a device word: a line that lies
  // whole in the buffer, CR LF and all, is taken by one scan.
  bool reads_lines = false;
  // A disk file opened for output or append.
  bool writes_blocks = false;
  // Output: the file position of bytes[0], and where the lines end that
  // were completed since (offsets into bytes), so that a write-out that
  // stores only part of its block can cut the file back to the end of
  // its last whole line.
  uint64_t start = 0;
  uint64_t lines_end_before = 0;  // the last whole line's end before bytes[0]
  uint16_t line_ends_count = 0;
  std::array<uint16_t, disk_buffer_size / 2 + 1> line_ends{};
  std::array<uint8_t, disk_buffer_size + scan_room> bytes{};

  void note_line_end() { line_ends[line_ends_count++] = fill; }
  // The file position after the last whole line that lies before `end`.
  uint64_t whole_lines_end_before(uint64_t end) const {
    for (size_t k = line_ends_count; k-- > 0;) {
      if (start + line_ends[k] <= end) return start + line_ends[k];
    }
    return lines_end_before;
  }
  // After `bytes` went out whole.
  void written_out() {
    if (line_ends_count > 0) lines_end_before = start + line_ends[line_ends_count - 1u];
    line_ends_count = 0;
    start += fill;
    fill = 0;
  }
};

}  // namespace despacer
