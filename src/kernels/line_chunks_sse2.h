// The 64 bytes of a run of lines (line_kernel_parts.h:
// strip_lines_by_masks) as four quarters of 16, their masks made by
// four 16-byte compares each: what the SSE2 and SSSE3 levels share,
// each with its own way of closing up the kept bytes. Only their
// kernel files include it, after line_kernel_parts.h.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "kernels/line_bytes.h"

namespace despacer::line_kernel_parts {
namespace {

struct QuarterChunk {
  __m128i quarter[4];
  uint64_t blank, cr, lf, other;
};

// The bytes of each quarter that is read lie within the bytes given
// (the others count for nothing: they are never read, so never past
// the read room).
inline QuarterChunk load_quarters(const char* at, size_t count) {
  QuarterChunk chunk;
  const __m128i unread = _mm_set1_epi8('x');
  for (size_t k = 0; k < 4; ++k) {
    chunk.quarter[k] = count > 16 * k ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k))
                                      : unread;
  }
  const auto mask_of = [&chunk](auto hits) {
    uint64_t mask = 0;
    for (unsigned k = 0; k < 4; ++k) {
      mask |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hits(chunk.quarter[k])))} << (16 * k);
    }
    return mask;
  };
  const __m128i blanks = _mm_set1_epi8(static_cast<char>(blank));
  const __m128i crs = _mm_set1_epi8(static_cast<char>(carriage_return));
  const __m128i lfs = _mm_set1_epi8(static_cast<char>(line_feed));
  const __m128i nuls = _mm_setzero_si128();
  const __m128i eots = _mm_set1_epi8(static_cast<char>(end_of_text));
  chunk.blank = mask_of([&](__m128i x) { return _mm_cmpeq_epi8(x, blanks); });
  chunk.cr = mask_of([&](__m128i x) { return _mm_cmpeq_epi8(x, crs); });
  chunk.lf = mask_of([&](__m128i x) { return _mm_cmpeq_epi8(x, lfs); });
  chunk.other = mask_of(
      [&](__m128i x) { return _mm_or_si128(_mm_cmpeq_epi8(x, nuls), _mm_cmpeq_epi8(x, eots)); });
  return chunk;
}

// The two halves of a quarter as words, the lowest byte first.
inline uint64_t low_word(__m128i x) { return static_cast<uint64_t>(_mm_cvtsi128_si64(x)); }
inline uint64_t high_word(__m128i x) { return low_word(_mm_unpackhi_epi64(x, x)); }

}  // namespace
}  // namespace despacer::line_kernel_parts
