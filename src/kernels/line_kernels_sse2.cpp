// The line kernels sixteen bytes at a time with SSE2, which every
// x86-64 processor has; the run of whole lines 64 bytes at a time by
// masks. SSE2 has no byte shuffle: the kept bytes of each 8 are closed
// up by the packing table's shifts.
#include "kernels/line_kernel_levels.h"

#if DESPACER_X86_KERNELS

#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstdint>

#include "kernels/line_kernel_parts.h"
#include "kernels/line_kernels_sse2.h"

namespace despacer::line_kernel_parts {
namespace {

// The packing table's rows (line_kernel_parts.h: packings) as four
// words each, the kept bytes first and then the three steps' moving
// bytes, so that the rows of a quarter's two halves load as the two
// halves of a vector.
struct LaneRow {
  std::array<uint64_t, 4> words;
};
constexpr std::array<LaneRow, 256> lane_rows = [] {
  std::array<LaneRow, 256> rows{};
  for (unsigned pattern = 0; pattern < 256; ++pattern) {
    rows[pattern].words = {packings[pattern].kept_bytes, packings[pattern].moving[0],
                           packings[pattern].moving[1], packings[pattern].moving[2]};
  }
  return rows;
}();

// The kept bytes of each 8 closed up by the packing table's three
// steps, both halves of 16 at once as the two 64-bit lanes of one
// vector; each half put with one 8-byte store.
inline char* put16(char* to, __m128i x, unsigned dropped) {
  const unsigned low = dropped & 0xFFu;
  const unsigned high = dropped >> 8;
  const auto row = [low, high](size_t word) {
    const __m128i low_half =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lane_rows[low].words[word]));
    const auto* high_half = reinterpret_cast<const double*>(&lane_rows[high].words[word]);
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(low_half), high_half));
  };
  __m128i packed = _mm_and_si128(x, row(0));
  __m128i moving = _mm_and_si128(packed, row(1));
  packed = _mm_or_si128(_mm_xor_si128(packed, moving), _mm_srli_epi64(moving, 8));
  moving = _mm_and_si128(packed, row(2));
  packed = _mm_or_si128(_mm_xor_si128(packed, moving), _mm_srli_epi64(moving, 16));
  moving = _mm_and_si128(packed, row(3));
  packed = _mm_or_si128(_mm_xor_si128(packed, moving), _mm_srli_epi64(moving, 32));
  return put_closed_halves(to, packed, low, high);
}

inline CopyEnds copy_without_blanks(const char* from, size_t length, char* to) {
  return copy_16_without_blanks<put16>(from, length, to);
}

using LineChunks = QuarterChunks<put16>;

}  // namespace
}  // namespace despacer::line_kernel_parts

DESPACER_MASKED_KERNEL_LEVEL(sse2, "sse2");

#endif
