/*
 * Finds the first byte that stops a line, testing 16 or 32 bytes at once where vector_level()
 * allows it. Each vector kernel compares a block with the stop bytes and takes the lowest hit from
 * a bit mask. Whole vectors are loaded even for a short tail, so up to 31 bytes past the end must
 * be readable.
 */
#include "services/text_file_lines.h"

#include "services/vector_level.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace despacer {

#if defined(__x86_64__)
namespace {

const uint8_t* line_stop_sse2(const uint8_t* from, const uint8_t* end, bool disk_file) {
  const __m128i cr = _mm_set1_epi8(static_cast<char>(carriage_return));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(line_feed));
  const __m128i nul = _mm_setzero_si128();
  // On a character device 0x1A is ordinary: look for CR twice instead.
  const __m128i eot = _mm_set1_epi8(static_cast<char>(disk_file ? end_of_text : carriage_return));
  for (; from < end; from += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)),
                                      _mm_or_si128(_mm_cmpeq_epi8(x, nul), _mm_cmpeq_epi8(x, eot)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) {
      // Bit i of the mask stands for byte i: a first CR at offset 2 gives 2 trailing zeros, so
      // from + 2. The count is undefined for 0, hence the test before it.
      const uint8_t* stop = from + __builtin_ctz(mask);
      // With 5 bytes left, a stray LF at offset 9 lies past the end and must not count.
      return stop < end ? stop : end;
    }
  }
  return end;
}

// The attribute allows AVX2 code in this function alone, so it may be called only on a processor
// that has it.
__attribute__((target("avx2"))) const uint8_t* line_stop_avx2(const uint8_t* from,
                                                              const uint8_t* end,
                                                              bool disk_file) {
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
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
    if (mask != 0) {
      const uint8_t* stop = from + __builtin_ctz(mask);
      return stop < end ? stop : end;
    }
  }
  // The last step may have carried from past the end, so from itself would be wrong here.
  return end;
}

}  // namespace
#endif

const uint8_t* find_far_line_stop(const uint8_t* from, const uint8_t* end, bool disk_file) {
  switch (vector_level()) {
#if defined(__x86_64__)
    case VectorLevel::avx2: return line_stop_avx2(from, end, disk_file);
    case VectorLevel::sse2: return line_stop_sse2(from, end, disk_file);
#endif
    default: return ordinary_run_end(from, end, disk_file);
  }
}

}  // namespace despacer
