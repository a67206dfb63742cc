// The bytes that interrupt a run of ordinary line bytes when a line is
// read: CR and LF, the NUL that is dropped, and on a disk file the 0x1A
// that ends the text. Lines are found by scanning for these in bulk.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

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

// The first byte in [from, end) that is not an ordinary line byte, or
// `end`. On a character device 0x1A is ordinary.
inline const uint8_t* ordinary_run_end(const uint8_t* from, const uint8_t* end,
                                       bool disk_file) {
  const uint8_t mask = disk_file ? line_stops::any_file | line_stops::disk_file
                                 : line_stops::any_file;
  // Every stop byte lies below 0x20: eight bytes at a time are passed
  // over while none of them does.
  constexpr uint64_t ones = 0x0101010101010101u;
  constexpr uint64_t highs = 0x8080808080808080u;
  while (end - from >= 8) {
    uint64_t word;
    std::memcpy(&word, from, sizeof word);
    if (((word - 0x20 * ones) & ~word & highs) != 0) break;
    from += 8;
  }
  while (from < end && (line_stops::table[*from] & mask) == 0) ++from;
  return from;
}

}  // namespace despacer
