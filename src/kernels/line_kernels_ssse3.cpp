// The line kernels sixteen bytes at a time with SSSE3, where the
// processor has it: as at SSE2, but the kept bytes of each 8 closed up
// by one byte shuffle from the table, and the bits counted by POPCNT.
#include "kernels/line_kernel_levels.h"

#if DESPACER_X86_KERNELS

#include <tmmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Everything below, the shared parts included, is built for the
// instruction sets its row names.
#define LEVEL_INSTRUCTION_SETS "ssse3,popcnt"
DESPACER_KERNEL_TARGET_BEGIN(LEVEL_INSTRUCTION_SETS)

#include "kernels/line_kernel_parts.h"
#include "kernels/line_kernels_sse2.h"

namespace despacer::line_kernel_parts {
namespace {

// Both halves of 16 closed up by one shuffle with two table rows, each
// put with one 8-byte store.
inline char* put16(char* to, __m128i x, unsigned dropped) {
  const unsigned low = dropped & 0xFFu;
  const unsigned high = dropped >> 8;
  const __m128i low_order = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&shuffles.order[low]));
  const __m128i order = _mm_castpd_si128(_mm_loadh_pd(
      _mm_castsi128_pd(low_order), reinterpret_cast<const double*>(&shuffles.upper_order[high])));
  const __m128i packed = _mm_shuffle_epi8(x, order);
  return put_closed_halves(to, packed, low, high);
}

inline CopyEnds copy_without_blanks(const char* from, size_t length, char* to) {
  return copy_16_without_blanks<put16>(from, length, to);
}

using LineChunks = QuarterChunks<put16>;

}  // namespace
}  // namespace despacer::line_kernel_parts

DESPACER_MASKED_KERNEL_LEVEL(ssse3, LEVEL_INSTRUCTION_SETS);

DESPACER_KERNEL_TARGET_END()

#endif
