// The bytes that interrupt a run of ordinary line bytes when a line is
// read: CR and LF, the NUL that is dropped, and on a disk file the 0x1A
// that ends the text. Lines are found by scanning for these in bulk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "services/byte_words.h"

namespace despacer {

inline constexpr uint8_t carriage_return = 0x0D;
inline constexpr uint8_t line_feed = 0x0A;
inline constexpr uint8_t end_of_text = 0x1A;

namespace line_stops {
inline constexpr uint8_t any_file = 1;
inline constexpr uint8_t disk_file = 2;
inline constexpr std::array<uint8_t, 256> table = [] {
  std::array<uint8_t, 256> stops{};
  stops[0x00] = any_file;
  stops[line_feed] = any_file;
  stops[carriage_return] = any_file;
  stops[end_of_text] = disk_file;
  return stops;
}();
}  // namespace line_stops

// Room a line buffer keeps past its bytes for whole-word reads.
inline constexpr size_t scan_room = 8;

// The first byte in [from, end) that is not an ordinary line byte, or
// `end`. On a character device 0x1A is ordinary. Reads whole words, up
// to scan_room - 1 bytes past `end`; what lies there counts for nothing.
inline const uint8_t* ordinary_run_end(const uint8_t* from, const uint8_t* end,
                                       bool disk_file) {
  const uint8_t mask = disk_file ? line_stops::any_file | line_stops::disk_file
                                 : line_stops::any_file;
  // Every stop byte lies below 0x20: eight bytes at a time, straight to
  // the first such byte, which need not be a stop (a tab is not).
  while (from < end) {
    const uint64_t marks = byte_words::below_marks(byte_words::load(from), 0x20);
    if (marks == 0) {
      from += 8;
      continue;
    }
    from += byte_words::first_marked(marks);
    if (from >= end) break;
    if ((line_stops::table[*from] & mask) != 0) return from;
    ++from;
  }
  return end;
}

}  // namespace despacer
