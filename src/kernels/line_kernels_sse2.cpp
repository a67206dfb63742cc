// The line kernels sixteen bytes at a time with SSE2, which every
// x86-64 processor has; the run of whole lines 64 bytes at a time by
// masks, the kept bytes closed up 8 at a time in a word, with no byte
// shuffle (SSE2 has none).
#include "kernels/line_kernel_levels.h"

#if DESPACER_X86_KERNELS

#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstdint>

#include "kernels/line_kernel_parts.h"
#include "kernels/line_chunks_sse2.h"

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
// steps, both halves of a quarter at once as the two 64-bit lanes of
// one vector; each half put with one 8-byte store.
struct LineChunks {
  static constexpr bool long_lines_apart = true;
  using Chunk = QuarterChunk;
  static Chunk load(const char* at, size_t count) { return load_quarters(at, count); }
  static char* put_quarter(char* to, __m128i x, unsigned dropped) {
    const unsigned low = dropped & 0xFFu;
    const unsigned high = (dropped >> 8) & 0xFFu;
    const auto row = [low, high](size_t word) {
      const __m128i low_half =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lane_rows[low].words[word]));
      return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(low_half),
                                           reinterpret_cast<const double*>(&lane_rows[high].words[word])));
    };
    __m128i packed = _mm_and_si128(x, row(0));
    __m128i moving = _mm_and_si128(packed, row(1));
    packed = _mm_or_si128(_mm_xor_si128(packed, moving), _mm_srli_epi64(moving, 8));
    moving = _mm_and_si128(packed, row(2));
    packed = _mm_or_si128(_mm_xor_si128(packed, moving), _mm_srli_epi64(moving, 16));
    moving = _mm_and_si128(packed, row(3));
    packed = _mm_or_si128(_mm_xor_si128(packed, moving), _mm_srli_epi64(moving, 32));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), packed);
    to += shuffles.kept[low];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_unpackhi_epi64(packed, packed));
    return to + shuffles.kept[high];
  }
  static char* put_kept(char* to, const Chunk& chunk, uint64_t keep) {
    const uint64_t dropped = ~keep;
    for (unsigned k = 0; k < 4; ++k) {
      to = put_quarter(to, chunk.quarter[k], static_cast<unsigned>(dropped >> (16 * k)));
    }
    return to;
  }
};

}  // namespace
}  // namespace despacer::line_kernel_parts

DESPACER_MASKED_KERNEL_LEVEL(sse2, "sse2");

#endif
