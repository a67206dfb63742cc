// The floor: the least any blank stripper can cost on this machine. It
// maps a file (reads anything else 128 KiB at a time), writes 128 KiB at
// a time, takes the blanks out 64 bytes at a
// time with byte compression (AVX-512 VBMI2; byte shuffles from a table
// with SSSE3 or AVX2; a plain loop elsewhere; the level is chosen once
// at the start), and then drops the lines left empty (a CR LF right
// after an LF or at the very start) the same way, 64 bytes at a time.
// It knows no rule at all: no lines as such, no Ctrl-Z, no NUL, no lone
// CR or LF, no store, no counts. On the bench's corpora (CR LF lines,
// the last one ended, no blank between CR and LF) its output is
// despacer's, byte for byte; bench/run checks that at every level.
//
//   despacer_floor_strip INPUT OUTPUT
//   FLOOR_LEVEL=avx512|avx2|ssse3|scalar   a lower level than the best
#include <fcntl.h>
#include <immintrin.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

constexpr size_t block = 128 * 1024;
constexpr size_t slack = 128;  // read and written past the end by whole vectors

uint64_t valid_bits(size_t count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

// For each pattern of kept bytes in 8 (bit k: byte k is kept), their
// positions in order as a byte shuffle, the upper half's 8 higher.
struct Shuffles {
  std::array<uint64_t, 256> low{};
  std::array<uint64_t, 256> high{};
};
constexpr Shuffles shuffles = [] {
  Shuffles table;
  for (unsigned pattern = 0; pattern < 256; ++pattern) {
    uint64_t order = 0;
    unsigned out = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if (((pattern >> k) & 1) != 0) order |= uint64_t{k} << (8 * out++);
    }
    for (; out < 8; ++out) order |= uint64_t{0x80} << (8 * out);
    table.low[pattern] = order;
    table.high[pattern] = order + 0x0808080808080808u;
  }
  return table;
}();

// The levels: where a byte lies in 64 (a bit mask), and the kept bytes
// of 64 written in order (64 bytes written, the count kept returned).
struct Avx512 {
  __attribute__((target("avx512bw,avx512vbmi2,popcnt"))) static uint64_t equal(const char* at,
                                                                              char byte) {
    return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at), _mm512_set1_epi8(byte));
  }
  // The register form: the store form is slow on some processors.
  __attribute__((target("avx512bw,avx512vbmi2,popcnt"))) static size_t compress(const char* at,
                                                                               uint64_t keep,
                                                                               char* to) {
    _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(keep, _mm512_loadu_si512(at)));
    return static_cast<size_t>(std::popcount(keep));
  }
};

__attribute__((target("ssse3,popcnt"))) inline size_t pack16(char* to, __m128i x, unsigned keep) {
  const unsigned low = keep & 0xFFu;
  const unsigned high = keep >> 8;
  const __m128i order = _mm_set_epi64x(static_cast<long long>(shuffles.high[high]),
                                       static_cast<long long>(shuffles.low[low]));
  const __m128i packed = _mm_shuffle_epi8(x, order);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), packed);
  const auto low_kept = static_cast<size_t>(std::popcount(low));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to + low_kept), _mm_srli_si128(packed, 8));
  return low_kept + static_cast<size_t>(std::popcount(high));
}

__attribute__((target("ssse3,popcnt"))) inline size_t compress_by_shuffles(const char* at,
                                                                           uint64_t keep,
                                                                           char* to) {
  if (keep == ~uint64_t{0}) {
    std::memcpy(to, at, 64);
    return 64;
  }
  size_t out = 0;
  for (unsigned part = 0; part < 4; ++part, keep >>= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
    const auto bits = static_cast<unsigned>(keep & 0xFFFFu);
    if (bits == 0xFFFFu) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + out), x);
      out += 16;
    } else {
      out += pack16(to + out, x, bits);
    }
  }
  return out;
}

struct Avx2 {
  __attribute__((target("avx2,popcnt"))) static uint64_t equal(const char* at, char byte) {
    const __m256i wanted = _mm256_set1_epi8(byte);
    const auto low = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), wanted)));
    const auto high = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)), wanted)));
    return uint64_t{low} | (uint64_t{high} << 32);
  }
  __attribute__((target("avx2,popcnt"))) static size_t compress(const char* at, uint64_t keep,
                                                                char* to) {
    return compress_by_shuffles(at, keep, to);
  }
};

struct Ssse3 {
  __attribute__((target("ssse3,popcnt"))) static uint64_t equal(const char* at, char byte) {
    const __m128i wanted = _mm_set1_epi8(byte);
    uint64_t bits = 0;
    for (unsigned part = 0; part < 4; ++part) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
      bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, wanted)))}
              << (16 * part);
    }
    return bits;
  }
  __attribute__((target("ssse3,popcnt"))) static size_t compress(const char* at, uint64_t keep,
                                                                 char* to) {
    return compress_by_shuffles(at, keep, to);
  }
};

struct Scalar {
  static uint64_t equal(const char* at, char byte) {
    uint64_t bits = 0;
    for (unsigned k = 0; k < 64; ++k) bits |= uint64_t{at[k] == byte} << k;
    return bits;
  }
  static size_t compress(const char* at, uint64_t keep, char* to) {
    size_t out = 0;
    for (unsigned k = 0; k < 64; ++k) {
      to[out] = at[k];
      out += (keep >> k) & 1;
    }
    return out;
  }
};

// What is carried from one block to the next: the last stripped byte,
// held back, since the byte after it tells whether it goes; the one
// before it; whether it is the LF of an empty line.
struct Carry {
  char before = '\n';  // the start: the first line starts there
  char held = 0;
  bool holding = false;
  bool drop_held = false;
};

// One block of input, `count` bytes (0 at the end): its blanks out into
// `middle` (room for the block and two bytes before it, and the vectors
// written past it), then the empty lines out into `to`; gives the bytes
// put at `to`.
template <typename Level>
inline __attribute__((always_inline)) size_t strip_block(const char* in, size_t count,
                                                          char* middle_room, char* to,
                                                          Carry& carry) {
  char* const middle = middle_room + 1;
  middle[-1] = carry.before;
  size_t fill = 0;
  if (carry.holding) middle[fill++] = carry.held;
  for (size_t at = 0; at < count; at += 64) {
    const uint64_t keep = ~Level::equal(in + at, ' ') & valid_bits(count - at);
    fill += Level::compress(in + at, keep, middle + fill);
  }
  // An empty line is a CR LF right after an LF: both bytes go. The last
  // byte waits for the next block, which tells what follows it.
  const bool at_end = count == 0;
  const size_t ready = at_end || fill == 0 ? fill : fill - 1;
  middle[fill] = 0;
  size_t out = 0;
  bool drop_first = carry.drop_held;
  uint64_t lf_before_word = middle[-1] == '\n' ? 1 : 0;
  for (size_t at = 0; at < ready; at += 64) {
    const char* word = middle + at;
    const uint64_t valid = valid_bits(ready - at);
    // Most words hold no CR right after an LF: the look at the bytes
    // after is spared.
    const uint64_t lf = Level::equal(word, '\n');
    uint64_t empty = ((lf << 1) | lf_before_word) & Level::equal(word, '\r') & valid;
    lf_before_word = lf >> 63;
    if (empty != 0) empty &= (lf >> 1) | (uint64_t{word[64] == '\n'} << 63);
    const uint64_t keep = ~(empty | (empty << 1) | uint64_t{drop_first}) & valid;
    // The byte after the last one: the next word's first, or the held one.
    drop_first = ((empty >> (std::min<size_t>(ready - at, 64) - 1)) & 1) != 0;
    out += Level::compress(word, keep, to + out);
  }
  carry.drop_held = drop_first;
  carry.holding = fill > ready;
  if (carry.holding) {
    carry.before = ready > 0 ? middle[ready - 1] : middle[-1];
    carry.held = middle[ready];
  }
  return out;
}

// Each level's block whole, with its vector helpers inlined into it.
__attribute__((target("avx512bw,avx512vbmi2,popcnt"), flatten)) size_t strip_avx512(
    const char* in, size_t count, char* middle, char* to, Carry& carry) {
  return strip_block<Avx512>(in, count, middle, to, carry);
}
__attribute__((target("avx2,popcnt"), flatten)) size_t strip_avx2(const char* in, size_t count,
                                                                  char* middle, char* to,
                                                                  Carry& carry) {
  return strip_block<Avx2>(in, count, middle, to, carry);
}
__attribute__((target("ssse3,popcnt"), flatten)) size_t strip_ssse3(const char* in, size_t count,
                                                                    char* middle, char* to,
                                                                    Carry& carry) {
  return strip_block<Ssse3>(in, count, middle, to, carry);
}
size_t strip_scalar(const char* in, size_t count, char* middle, char* to, Carry& carry) {
  return strip_block<Scalar>(in, count, middle, to, carry);
}

using StripBlock = size_t (*)(const char*, size_t, char*, char*, Carry&);

StripBlock choose_level() {
  __builtin_cpu_init();
  const char* asked = std::getenv("FLOOR_LEVEL");
  const std::string_view wanted = asked != nullptr ? asked : "";
  const bool popcnt = __builtin_cpu_supports("popcnt");
  const bool avx512 = popcnt && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vbmi2");
  const bool avx2 = popcnt && __builtin_cpu_supports("avx2");
  const bool ssse3 = popcnt && __builtin_cpu_supports("ssse3");
  if (avx512 && (wanted.empty() || wanted == "avx512")) return strip_avx512;
  if (avx2 && (wanted.empty() || wanted == "avx512" || wanted == "avx2")) return strip_avx2;
  if (ssse3 && wanted != "scalar") return strip_ssse3;
  return strip_scalar;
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
    std::fprintf(stderr, "usage: despacer_floor_strip INPUT OUTPUT\n");
    return 2;
  }
  const StripBlock strip = choose_level();
  const int in = open(argv[1], O_RDONLY);
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0) {
    std::perror("despacer_floor_strip");
    return 1;
  }
  const auto input = std::make_unique_for_overwrite<char[]>(block + slack);
  const auto middle = std::make_unique_for_overwrite<char[]>(block + 2 + slack);
  // Whole blocks are written; less waits for the next.
  const auto output = std::make_unique_for_overwrite<char[]>(2 * block + slack);
  size_t out_fill = 0;
  Carry carry;
  const auto take = [&](const char* bytes, size_t count) {
    out_fill += strip(bytes, count, middle.get(), output.get() + out_fill, carry);
    const size_t whole = count == 0 ? out_fill : out_fill / block * block;
    if (!write_all(out, output.get(), whole)) return false;
    std::memmove(output.get(), output.get() + whole, out_fill - whole);
    out_fill -= whole;
    return true;
  };
  // A file is read where the system holds it, mapped, not copied: only
  // its last bytes, which the vectors would read past, are copied out.
  struct stat facts {};
  size_t mapped_size = 0;
  void* mapped = MAP_FAILED;
  if (fstat(in, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size > 0) {
    mapped_size = static_cast<size_t>(facts.st_size);
    mapped = mmap(nullptr, mapped_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, 0);
  }
  bool fine = true;
  if (mapped != MAP_FAILED) {
    const char* bytes = static_cast<const char*>(mapped);
    size_t at = 0;
    for (; fine && mapped_size - at >= block + slack; at += block) fine = take(bytes + at, block);
    while (fine && at < mapped_size) {
      const size_t count = std::min(block, mapped_size - at);
      std::memcpy(input.get(), bytes + at, count);
      fine = take(input.get(), count);
      at += count;
    }
    fine = fine && take(input.get(), 0);
  } else {
    for (;;) {
      const ssize_t got = read(in, input.get(), block);
      if (got < 0) {
        fine = false;
        break;
      }
      fine = take(input.get(), static_cast<size_t>(got));
      if (!fine || got == 0) break;
    }
  }
  if (!fine) {
    std::perror("despacer_floor_strip");
    return 1;
  }
  if (close(out) != 0) {
    std::perror("despacer_floor_strip");
    return 1;
  }
  return 0;
}
