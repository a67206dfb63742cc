// The bytes that interrupt a run of ordinary line bytes when a line is
// read: CR and LF, the NUL that is dropped, and on a disk file the 0x1A
// that ends the text. Lines are found by scanning for these in bulk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "services/byte_words.h"
#include "services/vector_level.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace despacer {

inline constexpr uint8_t carriage_return = 0x0D;
inline constexpr uint8_t line_feed = 0x0A;
inline constexpr uint8_t end_of_text = 0x1A;

inline constexpr size_t disk_buffer_size = 512;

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

// Room a line buffer keeps past its bytes for whole-vector reads.
inline constexpr size_t scan_room = 32;

// The first byte in [from, end) that is not an ordinary line byte, or
// `end`. On a character device 0x1A is ordinary. Reads whole words, up
// to 7 bytes past `end`; what lies there counts for nothing.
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

// The same past the first 64 bytes, with the widest vectors the
// processor has.
const uint8_t* find_far_line_stop(const uint8_t* from, const uint8_t* end, bool disk_file);

// The same, with the widest vectors the processor has (vector_level.h):
// the first 64 bytes inline, with SSE2, where most lines end. Reads up
// to scan_room - 1 bytes past `end`.
inline const uint8_t* find_line_stop(const uint8_t* from, const uint8_t* end, bool disk_file) {
#if defined(__x86_64__)
  if (vector_level() != VectorLevel::scalar) {
    // Every stop byte lies at or below 0x1A: one comparison finds the
    // candidates, the table tells the stops among them (a tab is none).
    const uint8_t mask = disk_file ? line_stops::any_file | line_stops::disk_file
                                   : line_stops::any_file;
    const __m128i highest_stop = _mm_set1_epi8(static_cast<char>(end_of_text));
    for (const uint8_t* const near_end = from + 64; from < near_end; from += 16) {
      if (from >= end) return end;
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      auto marks = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, highest_stop), x)));
      for (; marks != 0; marks &= marks - 1) {
        const uint8_t* at = from + __builtin_ctz(marks);
        if (at >= end) return end;
        if ((line_stops::table[*at] & mask) != 0) return at;
      }
    }
    return from < end ? find_far_line_stop(from, end, disk_file) : end;
  }
#endif
  return ordinary_run_end(from, end, disk_file);
}

}  // namespace despacer
