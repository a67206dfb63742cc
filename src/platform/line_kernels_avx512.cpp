// The line kernels sixty-four bytes at a time with AVX-512, where the
// processor has its byte instructions and byte compression (BW, VBMI2):
// one compression closes up the kept bytes of 64, masked loads keep
// every read within the bytes given, and masked stores every write
// within the bytes written (for the run of whole lines by masks, plain
// stores within the write room).
#include "platform/line_kernel_levels.h"

#if DESPACER_X86_KERNELS

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Everything below, the shared parts included, is built for the
// instruction sets its row names.
#define LEVEL_INSTRUCTION_SETS "avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,lzcnt,popcnt"
DESPACER_KERNEL_TARGET_BEGIN(LEVEL_INSTRUCTION_SETS)

#include "platform/line_kernel_parts.h"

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
  const __m512i blank = _mm512_set1_epi8(' ');
  size_t out = 0;
  size_t first = length;
  size_t kept_end = 0;
  for (size_t in = 0; in < length; in += 64) {
    const size_t rest = length - in;
    const uint64_t within = rest >= 64 ? ~uint64_t{0}
                                       : _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(rest));
    const __m512i x = rest >= 64 ? _mm512_loadu_si512(from + in) : load_part(from + in, rest);
    const uint64_t kept_bits = _mm512_cmpneq_epi8_mask(x, blank) & within;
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

// 64 bytes of a run of lines and their masks; the kept bytes closed up
// by one compression into a register and put with two plain stores of
// 32 (the upper half first, where the lower half lands when it is not
// wanted), never a compressing store.
struct LineChunks {
  struct Chunk {
    __m512i bytes;
    uint64_t blank, cr, lf, other;
  };
  static Chunk load(const char* at, size_t count) {
    const __m512i x = _mm512_maskz_loadu_epi8(low_bits(count), at);
    return {x, _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(' ')),
            _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(carriage_return))),
            _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(line_feed))),
            _mm512_cmpeq_epi8_mask(x, _mm512_setzero_si512()) |
                _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(end_of_text)))};
  }
  static void put_kept(char* to, const Chunk& chunk, uint64_t keep) {
    const __m512i packed = _mm512_maskz_compress_epi8(keep, chunk.bytes);
    const size_t upper = _mm_popcnt_u64(keep) > 32 ? 32 : 0;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + upper),
                        _mm512_maskz_extracti64x4_epi64(0xFF, packed, 1));
    __m256i lower;  // the cast intrinsic warns in some compilers; this is the same move
    std::memcpy(&lower, &packed, sizeof lower);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), lower);
  }
};

}  // namespace
}  // namespace despacer::line_kernel_parts

DESPACER_MASKED_KERNEL_LEVEL(avx512, LEVEL_INSTRUCTION_SETS);

DESPACER_KERNEL_TARGET_END()

#endif
