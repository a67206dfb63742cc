// The yardstick: the least a line-at-a-time blank stripper must do, and
// nothing more. It reads and writes 64 KiB at a time, finds each line's
// LF with AVX2, copies the line without its blanks by a byte shuffle
// from a table, and drops a line left empty. It knows no rules: no
// Ctrl-Z, no NUL, no lone CR or LF, no store, no statements, no counts.
// On the bench's corpora (CR LF lines, the last one ended) its output is
// despacer's, byte for byte; bench/run checks that.
//
//   despacer_line_strip INPUT OUTPUT
#include <fcntl.h>
#include <immintrin.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t block = 65536;
constexpr size_t room = 64;  // read and written past the end by whole vectors

// For each pattern of blanks in 8 bytes (bit k: byte k is one), the
// positions of the kept bytes in order, as a byte shuffle; the upper
// half's positions are 8 higher.
struct Shuffles {
  std::array<uint64_t, 256> low{};
  std::array<uint64_t, 256> high{};
  std::array<uint8_t, 256> kept{};
};
constexpr Shuffles shuffles = [] {
  Shuffles table;
  for (unsigned pattern = 0; pattern < 256; ++pattern) {
    uint64_t order = 0;
    unsigned out = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if (((pattern >> k) & 1) == 0) order |= uint64_t{k} << (8 * out++);
    }
    for (; out < 8; ++out) order |= uint64_t{0x80} << (8 * out);
    table.low[pattern] = order;
    table.high[pattern] = order + 0x0808080808080808u;
    table.kept[pattern] = static_cast<uint8_t>(8 - std::popcount(pattern));
  }
  return table;
}();

__attribute__((target("avx2"))) inline size_t pack16(char* to, __m128i x, unsigned blanks) {
  const unsigned low = blanks & 0xFFu;
  const unsigned high = blanks >> 8;
  const __m128i order = _mm_set_epi64x(static_cast<long long>(shuffles.high[high]),
                                       static_cast<long long>(shuffles.low[low]));
  const __m128i packed = _mm_shuffle_epi8(x, order);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), packed);
  const size_t low_kept = shuffles.kept[low];
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to + low_kept), _mm_srli_si128(packed, 8));
  return low_kept + shuffles.kept[high];
}

// The first LF in [from, end), or end.
__attribute__((target("avx2"))) inline const char* find_line_feed(const char* from,
                                                                  const char* end) {
  const __m256i lf = _mm256_set1_epi8('\n');
  for (; from < end; from += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const auto hits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, lf)));
    if (hits != 0) {
      const char* at = from + std::countr_zero(hits);
      return at < end ? at : end;
    }
  }
  return end;
}

// Copies [from, from + length) without its blanks to `to`; gives how
// many bytes were kept.
__attribute__((target("avx2"))) inline size_t copy_without_blanks(const char* from,
                                                                   size_t length, char* to) {
  const __m256i blank = _mm256_set1_epi8(' ');
  size_t out = 0;
  for (size_t in = 0; in < length; in += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + in));
    auto blanks = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, blank)));
    if (const size_t rest = length - in; rest < 32) blanks |= ~uint32_t{0} << rest;
    if (blanks == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + out), x);
      out += 32;
      continue;
    }
    out += pack16(to + out, _mm256_castsi256_si128(x), blanks & 0xFFFFu);
    out += pack16(to + out, _mm256_extracti128_si256(x, 1), blanks >> 16);
  }
  return out;
}

bool write_all(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: despacer_line_strip INPUT OUTPUT\n");
    return 2;
  }
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2")) {
    std::fprintf(stderr, "despacer_line_strip: this processor has no AVX2\n");
    return 2;
  }
  const int in = open(argv[1], O_RDONLY);
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0) {
    std::perror("despacer_line_strip");
    return 1;
  }
  // The input: a line that crosses the end of a block is moved to the
  // front before the next block is read after it; a line longer than the
  // buffer makes it grow.
  std::vector<char> input(2 * block + room);
  // The output: less than a block waits, and a whole line and the
  // vectors written past it fit after that.
  std::vector<char> output(block + input.size() + room);
  size_t held = 0;  // bytes of an unfinished line at the front of `input`
  size_t out_fill = 0;
  bool at_end = false;
  while (!at_end) {
    if (input.size() < held + block + room) {
      input.resize(2 * (held + block) + room);
      output.resize(block + input.size() + room);
    }
    const ssize_t got = read(in, input.data() + held, block);
    if (got < 0) {
      std::perror("despacer_line_strip");
      return 1;
    }
    at_end = got == 0;
    const char* line = input.data();
    const char* const end = input.data() + held + static_cast<size_t>(got);
    while (line < end) {
      const char* lf = find_line_feed(line, end);
      if (lf == end && !at_end) break;  // the rest of the line comes with the next block
      const char* text_end = lf;
      if (text_end > line && text_end[-1] == '\r') --text_end;
      const size_t kept =
          copy_without_blanks(line, static_cast<size_t>(text_end - line), output.data() + out_fill);
      if (kept != 0) {
        out_fill += kept;
        output[out_fill++] = '\r';
        output[out_fill++] = '\n';
        if (out_fill >= block) {
          if (!write_all(out, output.data(), block)) {
            std::perror("despacer_line_strip");
            return 1;
          }
          out_fill -= block;
          std::memcpy(output.data(), output.data() + block, out_fill);
        }
      }
      line = lf == end ? end : lf + 1;
    }
    held = static_cast<size_t>(end - line);
    std::memmove(input.data(), line, held);
  }
  if (!write_all(out, output.data(), out_fill) || close(out) != 0) {
    std::perror("despacer_line_strip");
    return 1;
  }
  return 0;
}
