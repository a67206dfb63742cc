// The line kernels eight bytes at a time, in plain C++: every processor
// has them.
#include <bit>

#include "kernels/byte_words.h"
#include "kernels/line_kernel_levels.h"
#include "kernels/line_kernel_parts.h"

namespace despacer::line_kernel_parts {
namespace {

using byte_words::ones;

constexpr uint8_t any_file = 1;
constexpr uint8_t disk_file_only = 2;
constexpr std::array<uint8_t, 256> stops = [] {
  std::array<uint8_t, 256> table{};
  table[dropped_nul] = any_file;
  table[line_feed] = any_file;
  table[carriage_return] = any_file;
  table[end_of_text] = disk_file_only;
  return table;
}();

// Every stop byte lies below the blank (0x20): eight bytes at a time, straight to
// the first such byte, which need not be a stop (a tab is not).
inline const uint8_t* find_line_stop(const uint8_t* from, const uint8_t* end, bool disk_file) {
  const uint8_t mask = disk_file ? any_file | disk_file_only : any_file;
  while (from < end) {
    const uint64_t marks = byte_words::below_marks(byte_words::load(from), blank);
    if (marks == 0) {
      from += 8;
      continue;
    }
    from += byte_words::first_marked(marks);
    if (from >= end) break;
    if ((stops[*from] & mask) != 0) return from;
    ++from;
  }
  return end;
}

// Bit k set where byte k of `word` is a blank.
inline unsigned blank_pattern(uint64_t word) {
  const uint64_t x = word ^ (blank * ones);
  // 1 in each blank byte: exact, since no borrow crosses a byte (each
  // has its top bit set before the subtraction).
  const uint64_t not_blank = (((x | byte_words::highs) - ones) | x) & byte_words::highs;
  const uint64_t blank_ones = (~not_blank & byte_words::highs) >> 7;
  return static_cast<unsigned>((blank_ones * 0x0102040810204080u) >> 56);
}

// The bytes past the end count as blanks.
inline CopyEnds copy_without_blanks(const char* from, size_t length, char* to) {
  size_t out = 0;
  size_t first = length;
  size_t kept_end = 0;
  for (size_t in = 0; in < length; in += 8) {
    const uint64_t word = byte_words::load(from + in);
    unsigned pattern = blank_pattern(word);
    if (const size_t rest = length - in; rest < 8) pattern |= (0xFFu << rest) & 0xFFu;
    if (pattern == 0xFF) continue;
    const unsigned kept_bits = ~pattern & 0xFFu;
    if (first == length) first = in + static_cast<size_t>(std::countr_zero(kept_bits));
    kept_end = in + static_cast<size_t>(std::bit_width(kept_bits));
    const Packed packed = pack_pattern(word, pattern);
    byte_words::store(to + out, packed.bytes);
    out += packed.count;
  }
  return copy_ends(first, kept_end, out);
}

}  // namespace
}  // namespace despacer::line_kernel_parts

DESPACER_KERNEL_LEVEL(portable, "");
