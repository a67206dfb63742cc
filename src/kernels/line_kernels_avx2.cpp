// The line kernels thirty-two bytes at a time with AVX2, where the
// processor has it: the blanks found 32 bytes at a time, the kept bytes
// closed up 16 at a time by a byte shuffle from a table; the run of
// whole lines 64 bytes at a time by masks.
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
#define LEVEL_INSTRUCTION_SETS "avx2,bmi,bmi2,lzcnt,popcnt"
DESPACER_KERNEL_TARGET_BEGIN(LEVEL_INSTRUCTION_SETS)

#include "kernels/line_kernel_parts.h"

namespace despacer::line_kernel_parts {
namespace {

inline const uint8_t* find_line_stop(const uint8_t* from, const uint8_t* end, bool disk_file) {
  const __m256i cr = _mm256_set1_epi8(static_cast<char>(carriage_return));
  const __m256i lf = _mm256_set1_epi8(static_cast<char>(line_feed));
  const __m256i nul = _mm256_setzero_si256();
  const __m256i eot =
      _mm256_set1_epi8(static_cast<char>(disk_file ? end_of_text : carriage_return));
  for (; from < end; from += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __m256i hits =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, cr), _mm256_cmpeq_epi8(x, lf)),
                        _mm256_or_si256(_mm256_cmpeq_epi8(x, nul), _mm256_cmpeq_epi8(x, eot)));
    if (const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(hits)); mask != 0) {
      const uint8_t* stop = from + _tzcnt_u32(mask);
      return stop < end ? stop : end;
    }
  }
  return end;
}

// Closes up the kept bytes of `x`, whose blanks are the bits of
// `blanks`, at `to`, each half of the 16 found in a table; stores 16
// bytes at most; gives how many were kept.
inline size_t pack16(char* to, __m128i x, unsigned blanks) {
  const unsigned low = blanks & 0xFFu;
  const unsigned high = blanks >> 8;
  const __m128i order = _mm_set_epi64x(static_cast<long long>(shuffles.upper_order[high]),
                                       static_cast<long long>(shuffles.order[low]));
  const __m128i packed = _mm_shuffle_epi8(x, order);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), packed);
  const size_t low_kept = shuffles.kept[low];
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to + low_kept), _mm_srli_si128(packed, 8));
  return low_kept + shuffles.kept[high];
}

// The bytes past the end count as blanks.
inline CopyEnds copy_without_blanks(const char* from, size_t length, char* to) {
  const __m256i blank_bytes = _mm256_set1_epi8(static_cast<char>(blank));
  size_t out = 0;
  size_t first = length;
  size_t kept_end = 0;
  for (size_t in = 0; in < length; in += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + in));
    auto blanks = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, blank_bytes)));
    if (const size_t rest = length - in; rest < 32) blanks |= ~uint32_t{0} << rest;
    if (blanks == 0xFFFFFFFFu) continue;
    const uint32_t kept_bits = ~blanks;
    if (first == length) first = in + _tzcnt_u32(kept_bits);
    kept_end = in + 32 - _lzcnt_u32(kept_bits);
    if (blanks == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + out), x);
      out += 32;
      continue;
    }
    out += pack16(to + out, _mm256_castsi256_si128(x), blanks & 0xFFFFu);
    if (const unsigned upper = blanks >> 16; upper != 0xFFFFu) {
      out += pack16(to + out, _mm256_extracti128_si256(x, 1), upper);
    }
  }
  return copy_ends(first, kept_end, out);
}

// 64 bytes of a run of lines as two halves of 32 and their masks; the
// kept bytes closed up 16 at a time by the table's shuffles. A chunk of
// 32 bytes or fewer reads only its lower half, within the read room.
struct LineChunks {
  static uint64_t bits_below(uint64_t bits, size_t count) {
    return _bzhi_u64(bits, static_cast<unsigned>(count));
  }
  struct Chunk {
    __m256i low, high;
    uint64_t blank, cr, lf, other;
  };
  static uint64_t mask_of(__m256i low, __m256i high, __m256i byte) {
    const auto low_bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, byte)));
    const auto high_bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, byte)));
    return uint64_t{low_bits} | (uint64_t{high_bits} << 32);
  }
  // NUL and 0x1A together.
  static uint64_t others_of(__m256i low, __m256i high) {
    const __m256i nul = _mm256_setzero_si256();
    const __m256i eot = _mm256_set1_epi8(static_cast<char>(end_of_text));
    const auto low_bits = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(low, nul), _mm256_cmpeq_epi8(low, eot))));
    const auto high_bits = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(high, nul), _mm256_cmpeq_epi8(high, eot))));
    return uint64_t{low_bits} | (uint64_t{high_bits} << 32);
  }
  static Chunk load(const char* at, size_t count) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i high = count > 32 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32))
                                    : _mm256_set1_epi8('x');
    return {low,
            high,
            mask_of(low, high, _mm256_set1_epi8(static_cast<char>(blank))),
            mask_of(low, high, _mm256_set1_epi8(static_cast<char>(carriage_return))),
            mask_of(low, high, _mm256_set1_epi8(static_cast<char>(line_feed))),
            others_of(low, high)};
  }
  // The LFs of the 64 bytes at `at`, and the bytes there that stop a
  // run of lines: a NUL or 0x1A, an LF after a byte that is not a CR,
  // a byte that is not an LF after a CR. Reads the byte before `at`.
  static LineEnds line_ends_at(const char* at) {
    const __m256i lf = _mm256_set1_epi8(static_cast<char>(line_feed));
    const __m256i cr = _mm256_set1_epi8(static_cast<char>(carriage_return));
    // NUL and 0x1A by one look up of the low half of each byte: a byte
    // is one of them where it equals what its low half finds (a byte
    // from 0x80 up finds 0, the others no byte below 0x80 of their own).
    const __m256i nul_or_eot = _mm256_setr_epi8(
        0, -127, -126, -125, -124, -123, -122, -121, -120, -119, end_of_text, -117, -116, -115,
        -114, -113, 0, -127, -126, -125, -124, -123, -122, -121, -120, -119, end_of_text, -117,
        -116, -115, -114, -113);
    const auto half = [&](const char* from, uint64_t& lfs, uint64_t& stops) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
      const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from - 1));
      const __m256i lf_bytes = _mm256_cmpeq_epi8(x, lf);
      const __m256i odd =
          _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(nul_or_eot, x), x),
                          _mm256_xor_si256(lf_bytes, _mm256_cmpeq_epi8(before, cr)));
      lfs = static_cast<uint32_t>(_mm256_movemask_epi8(lf_bytes));
      stops = static_cast<uint32_t>(_mm256_movemask_epi8(odd));
    };
    uint64_t low_lfs, low_stops, high_lfs, high_stops;
    half(at, low_lfs, low_stops);
    half(at + 32, high_lfs, high_stops);
    return {low_lfs | (high_lfs << 32), low_stops | (high_stops << 32)};
  }
  // The upper 8 bytes of `x` at `to`, at any address. (A store of the
  // upper half as such, one instruction less, left the run slower by a
  // fifth in most runs of the bench.)
  static void store_upper(char* to, __m128i x) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_unpackhi_epi64(x, x));
  }
  // The kept bytes of 32, each 8 closed up by one shuffle of the 32 with
  // four table rows, put with 8-byte stores.
  static char* put_half(char* to, __m256i x, uint32_t dropped) {
    const unsigned g0 = dropped & 0xFFu;
    const unsigned g1 = (dropped >> 8) & 0xFFu;
    const unsigned g2 = (dropped >> 16) & 0xFFu;
    const unsigned g3 = dropped >> 24;
    const __m256i order = _mm256_set_epi64x(static_cast<long long>(shuffles.upper_order[g3]),
                                            static_cast<long long>(shuffles.order[g2]),
                                            static_cast<long long>(shuffles.upper_order[g1]),
                                            static_cast<long long>(shuffles.order[g0]));
    const __m256i packed = _mm256_shuffle_epi8(x, order);
    const __m128i low = _mm256_castsi256_si128(packed);
    const __m128i high = _mm256_extracti128_si256(packed, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), low);
    to += shuffles.kept[g0];
    store_upper(to, low);
    to += shuffles.kept[g1];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), high);
    to += shuffles.kept[g2];
    store_upper(to, high);
    return to + shuffles.kept[g3];
  }
  static char* put_kept(char* to, const Chunk& chunk, uint64_t keep) {
    const uint64_t dropped = ~keep;
    to = put_half(to, chunk.low, static_cast<uint32_t>(dropped));
    return put_half(to, chunk.high, static_cast<uint32_t>(dropped >> 32));
  }

};

}  // namespace
}  // namespace despacer::line_kernel_parts

DESPACER_MASKED_KERNEL_LEVEL(avx2, LEVEL_INSTRUCTION_SETS);

DESPACER_KERNEL_TARGET_END()

#endif
