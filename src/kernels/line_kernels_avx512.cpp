// The line kernels sixty-four bytes at a time with AVX-512, where the
// processor has its byte instructions and byte compression (BW, VBMI2):
// one compression closes up the kept bytes of 64, and masked loads and
// stores keep every access within the bytes given and written.
#include "kernels/line_kernel_levels.h"

#if DESPACER_X86_KERNELS

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Everything below, the shared parts included, is built for the
// instruction sets its row names.
#define LEVEL_INSTRUCTION_SETS "avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,lzcnt,popcnt"
DESPACER_KERNEL_TARGET_BEGIN(LEVEL_INSTRUCTION_SETS)

#include "kernels/line_kernel_parts.h"

namespace despacer::line_kernel_parts {
namespace {

// The bytes of [from, from + count) for a count below 64, the rest zero.
inline __m512i load_part(const void* from, size_t count) {
  return _mm512_maskz_loadu_epi8(_bzhi_u64(~uint64_t{0}, static_cast<unsigned>(count)), from);
}

inline const uint8_t* find_line_stop(const uint8_t* from, const uint8_t* end, bool disk_file) {
  const __m512i cr = _mm512_set1_epi8(static_cast<char>(carriage_return));
  const __m512i lf = _mm512_set1_epi8(static_cast<char>(line_feed));
  const __m512i nul = _mm512_setzero_si512();
  const __m512i eot =
      _mm512_set1_epi8(static_cast<char>(disk_file ? end_of_text : carriage_return));
  while (from < end) {
    const auto rest = static_cast<size_t>(end - from);
    const __m512i x = rest >= 64 ? _mm512_loadu_si512(from) : load_part(from, rest);
    uint64_t hits = _mm512_cmpeq_epi8_mask(x, cr) | _mm512_cmpeq_epi8_mask(x, lf) |
                    _mm512_cmpeq_epi8_mask(x, nul) | _mm512_cmpeq_epi8_mask(x, eot);
    if (rest < 64) hits &= _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(rest));
    if (hits != 0) return from + _tzcnt_u64(hits);
    from += 64;
  }
  return end;
}

inline CopyEnds copy_without_blanks(const char* from, size_t length, char* to) {
  const __m512i blank_bytes = _mm512_set1_epi8(static_cast<char>(blank));
  size_t out = 0;
  size_t first = length;
  size_t kept_end = 0;
  for (size_t in = 0; in < length; in += 64) {
    const size_t rest = length - in;
    const uint64_t within = rest >= 64 ? ~uint64_t{0}
                                       : _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(rest));
    const __m512i x = rest >= 64 ? _mm512_loadu_si512(from + in) : load_part(from + in, rest);
    const uint64_t kept_bits = _mm512_cmpneq_epi8_mask(x, blank_bytes) & within;
    if (kept_bits == 0) continue;
    if (first == length) first = in + _tzcnt_u64(kept_bits);
    kept_end = in + 64 - _lzcnt_u64(kept_bits);
    const auto kept = static_cast<unsigned>(_mm_popcnt_u64(kept_bits));
    _mm512_mask_storeu_epi8(to + out, _bzhi_u64(~uint64_t{0}, kept),
                            _mm512_maskz_compress_epi8(kept_bits, x));
    out += kept;
  }
  return copy_ends(first, kept_end, out);
}

}  // namespace
}  // namespace despacer::line_kernel_parts

DESPACER_KERNEL_LEVEL(avx512, LEVEL_INSTRUCTION_SETS);

DESPACER_KERNEL_TARGET_END()

#endif
