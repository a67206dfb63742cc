// What the SSE2 and SSSE3 levels share, each with its own way of
// closing up the kept bytes of 16 (`put16(to, x, dropped)`: the bytes of
// `x` whose bits are clear in `dropped` put in order at `to`, at most 16
// bytes stored; gives the end of them): the line-stop search and the
// blank-free copy 16 bytes at a time, and the 64 bytes of a run of lines
// (line_kernel_parts.h: strip_lines_by_masks) as four quarters of 16,
// their masks made by four 16-byte compares each. Only their kernel
// files include it, after line_kernel_parts.h.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "kernels/line_bytes.h"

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

// The two halves of 16 bytes, each closed up already, put one behind the
// other at `to`: the low half's kept bytes from the pattern of its
// dropped ones (`low`), then the high half's (`high`); gives their end.
inline char* put_closed_halves(char* to, __m128i packed, unsigned low, unsigned high) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), packed);
  to += shuffles.kept[low];
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_unpackhi_epi64(packed, packed));
  return to + shuffles.kept[high];
}

// The bytes past the end count as blanks.
template <char* (*put16)(char*, __m128i, unsigned)>
inline CopyEnds copy_16_without_blanks(const char* from, size_t length, char* to) {
  const __m128i blank_bytes = _mm_set1_epi8(static_cast<char>(blank));
  char* out = to;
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
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
      out += 16;
      continue;
    }
    out = put16(out, x, blanks);
  }
  return copy_ends(first, kept_end, static_cast<size_t>(out - to));
}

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
    chunk.quarter[k] = count > 16 * k
                           ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k))
                           : unread;
  }
  const auto mask_of = [&chunk](auto hits) {
    uint64_t mask = 0;
    for (unsigned k = 0; k < 4; ++k) {
      const auto bits = static_cast<uint16_t>(_mm_movemask_epi8(hits(chunk.quarter[k])));
      mask |= uint64_t{bits} << (16 * k);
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

// The run of lines' chunks, the kept bytes closed up by `put16`.
template <char* (*put16)(char*, __m128i, unsigned)>
struct QuarterChunks {
  using Chunk = QuarterChunk;
  static Chunk load(const char* at, size_t count) { return load_quarters(at, count); }
  static char* put_kept(char* to, const Chunk& chunk, uint64_t keep) {
    const uint64_t dropped = ~keep;
    for (unsigned k = 0; k < 4; ++k) {
      to = put16(to, chunk.quarter[k], static_cast<unsigned>(dropped >> (16 * k)) & 0xFFFFu);
    }
    return to;
  }
};

}  // namespace
}  // namespace despacer::line_kernel_parts
