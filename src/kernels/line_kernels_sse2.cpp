// The line kernels sixteen bytes at a time with SSE2, which every
// x86-64 processor has.
#include "kernels/line_kernel_levels.h"

#if DESPACER_X86_KERNELS

#include <emmintrin.h>

#include <bit>

#include "kernels/line_kernel_parts.h"

namespace despacer::line_kernel_parts {
namespace {

inline const uint8_t* find_line_stop(const uint8_t* from, const uint8_t* end, bool disk_file) {
  const __m128i cr = _mm_set1_epi8(static_cast<char>(carriage_return));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(line_feed));
  const __m128i nul = _mm_setzero_si128();
  // On a character device 0x1A is ordinary: look for CR twice instead.
  const __m128i eot = _mm_set1_epi8(static_cast<char>(disk_file ? end_of_text : carriage_return));
  for (; from < end; from += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)),
                                      _mm_or_si128(_mm_cmpeq_epi8(x, nul), _mm_cmpeq_epi8(x, eot)));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0) {
      const uint8_t* stop = from + std::countr_zero(mask);
      return stop < end ? stop : end;
    }
  }
  return end;
}

// Each half of 16 bytes packed as a word; the bytes past the end count
// as blanks.
inline CopyEnds copy_without_blanks(const char* from, size_t length, char* to) {
  const __m128i blank_bytes = _mm_set1_epi8(static_cast<char>(blank));
  size_t out = 0;
  size_t first = length;
  size_t kept_end = 0;
  for (size_t in = 0; in < length; in += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + in));
    auto blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, blank_bytes)));
    if (const size_t rest = length - in; rest < 16) blanks |= (0xFFFFu << rest) & 0xFFFFu;
    if (blanks == 0xFFFFu) continue;
    const unsigned kept_bits = ~blanks & 0xFFFFu;
    if (first == length) first = in + static_cast<size_t>(std::countr_zero(kept_bits));
    kept_end = in + static_cast<size_t>(std::bit_width(kept_bits));
    if (blanks == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + out), x);
      out += 16;
      continue;
    }
    const Packed low = pack_pattern(static_cast<uint64_t>(_mm_cvtsi128_si64(x)), blanks & 0xFF);
    const Packed high =
        pack_pattern(static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(x, 8))), blanks >> 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + out), _mm_cvtsi64_si128(static_cast<long long>(low.bytes)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + out + low.count),
                     _mm_cvtsi64_si128(static_cast<long long>(high.bytes)));
    out += low.count + high.count;
  }
  return copy_ends(first, kept_end, out);
}

}  // namespace
}  // namespace despacer::line_kernel_parts

DESPACER_KERNEL_LEVEL(sse2, "sse2");

#endif
