#include "stripper/blank_removal.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cstdint>
#include <cstring>

#include "services/byte_words.h"
#include "services/vector_level.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace despacer {

namespace {

using byte_words::ones;

// How the kept bytes of a word move down over the blanks below them,
// for each pattern of blanks (bit k: byte k is one): in three steps of
// one, two and four bytes, each byte taking the steps that make up the
// number of blanks below it. No byte lands on one that has yet to move.
struct Packing {
  std::array<uint64_t, 3> moving{};
  uint64_t kept_bytes = 0;  // 0xFF in each byte that is not a blank
  uint64_t kept = 0;
};

constexpr std::array<Packing, 256> packings = [] {
  std::array<Packing, 256> table{};
  for (unsigned pattern = 0; pattern < 256; ++pattern) {
    Packing& packing = table[pattern];
    std::array<unsigned, 8> at{};
    std::array<unsigned, 8> below{};
    unsigned blanks = 0;
    for (unsigned k = 0; k < 8; ++k) {
      at[k] = k;
      below[k] = blanks;
      if ((pattern >> k) & 1) {
        ++blanks;
      } else {
        packing.kept_bytes |= uint64_t{0xFF} << (8 * k);
      }
    }
    for (unsigned step = 0; step < 3; ++step) {
      for (unsigned k = 0; k < 8; ++k) {
        if (((pattern >> k) & 1) || ((below[k] >> step) & 1) == 0) continue;
        packing.moving[step] |= uint64_t{0xFF} << (8 * at[k]);
        at[k] -= 1u << step;
      }
    }
    packing.kept = 8 - blanks;
  }
  return table;
}();

struct Packed {
  uint64_t bytes;  // the kept bytes, from the lowest byte up
  size_t count;
};

// The kept bytes of a word whose blanks are the bits of `pattern`.
Packed pack_pattern(uint64_t word, unsigned pattern) {
  const Packing& packing = packings[pattern];
  uint64_t packed = word & packing.kept_bytes;
  for (unsigned step = 0; step < 3; ++step) {
    const uint64_t moving = packed & packing.moving[step];
    packed = (packed ^ moving) | (moving >> (8u << step));
  }
  return {packed, packing.kept};
}

Packed pack(uint64_t word) {
  // 1 in each blank byte, 0 in every other: exact, since no borrow
  // crosses a byte (each has its top bit set before the subtraction).
  const uint64_t x = word ^ (0x20 * ones);
  const uint64_t not_blank = (((x | byte_words::highs) - ones) | x) & byte_words::highs;
  const uint64_t blank_ones = (~not_blank & byte_words::highs) >> 7;
  const Packing& packing = packings[(blank_ones * 0x0102040810204080u) >> 56];
  uint64_t packed = word & packing.kept_bytes;
  for (unsigned step = 0; step < 3; ++step) {
    const uint64_t moving = packed & packing.moving[step];
    packed = (packed ^ moving) | (moving >> (8u << step));
  }
  return {packed, packing.kept};
}

// Bit k set where byte k of `word` is a blank.
unsigned blank_pattern(uint64_t word) {
  const uint64_t x = word ^ (0x20 * ones);
  const uint64_t not_blank = (((x | byte_words::highs) - ones) | x) & byte_words::highs;
  const uint64_t blank_ones = (~not_blank & byte_words::highs) >> 7;
  return static_cast<unsigned>((blank_ones * 0x0102040810204080u) >> 56);
}

// What a copy found, from where its first kept byte and the end of its
// last kept byte were found (`first` is `length` when there is none).
// A line taken whole from a buffer is shorter than 2^32 bytes.
CopyEnds copy_ends(size_t first, size_t kept_end, size_t kept) {
  return {static_cast<uint32_t>(first), static_cast<uint32_t>(kept_end), kept};
}

// Eight bytes at a time; the bytes past the end count as blanks.
CopyEnds copy_without_blanks_scalar(const char* from, size_t length, char* to) {
  size_t out = 0;
  size_t first = length;
  size_t kept_end = 0;
  for (size_t in = 0; in < length; in += 8) {
    const uint64_t word = byte_words::load(from + in);
    unsigned pattern = blank_pattern(word);
    if (const size_t rest = length - in; rest < 8) pattern |= (0xFFu << rest) & 0xFFu;
    if (pattern == 0xFF) continue;
    const unsigned kept_bits = ~pattern & 0xFFu;
    if (first == length) first = in + static_cast<size_t>(std::countr_zero(kept_bits));
    kept_end = in + static_cast<size_t>(std::bit_width(kept_bits));
    const Packed packed = pack_pattern(word, pattern);
    byte_words::store(to + out, packed.bytes);
    out += packed.count;
  }
  return copy_ends(first, kept_end, out);
}

#if defined(__x86_64__)

// For each pattern of blanks in 8 bytes (bit k: byte k is one), the
// positions of the kept bytes in order, as a byte shuffle.
struct Shuffles {
  std::array<uint64_t, 256> order{};
  // The same for the upper 8 of 16 bytes: each kept position plus 8.
  std::array<uint64_t, 256> upper_order{};
  std::array<uint8_t, 256> kept{};
};
constexpr Shuffles shuffles = [] {
  Shuffles table;
  for (unsigned pattern = 0; pattern < 256; ++pattern) {
    uint64_t order = 0;
    unsigned out = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if ((pattern >> k) & 1) continue;
      order |= uint64_t{k} << (8 * out++);
    }
    for (; out < 8; ++out) order |= uint64_t{0x80} << (8 * out);  // zero
    table.order[pattern] = order;
    table.upper_order[pattern] = order + 0x0808080808080808u;  // 0x80 stays a zero
    table.kept[pattern] = static_cast<uint8_t>(8 - std::popcount(pattern));
  }
  return table;
}();


// Sixteen bytes at a time: SSE2 finds the blanks, each half is packed
// as a word; the bytes past the end count as blanks.
CopyEnds copy_without_blanks_sse2(const char* from, size_t length, char* to) {
  const __m128i blank = _mm_set1_epi8(' ');
  size_t out = 0;
  size_t first = length;
  size_t kept_end = 0;
  for (size_t in = 0; in < length; in += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + in));
    auto blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, blank)));
    if (const size_t rest = length - in; rest < 16) blanks |= (0xFFFFu << rest) & 0xFFFFu;
    if (blanks == 0xFFFFu) continue;
    const unsigned kept_bits = ~blanks & 0xFFFFu;
    if (first == length) first = in + static_cast<size_t>(__builtin_ctz(kept_bits));
    kept_end = in + static_cast<size_t>(std::bit_width(kept_bits));
    if (blanks == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + out), x);
      out += 16;
      continue;
    }
    const Packed low = pack_pattern(static_cast<uint64_t>(_mm_cvtsi128_si64(x)), blanks & 0xFF);
    const Packed high =
        pack_pattern(static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(x, 8))), blanks >> 8);
    byte_words::store(to + out, low.bytes);
    byte_words::store(to + out + low.count, high.bytes);
    out += low.count + high.count;
  }
  return copy_ends(first, kept_end, out);
}

// Closes up the kept bytes of `x`, whose blanks are the bits of
// `blanks`, at `to` by the byte shuffle, each half of the 16 found in a
// table; stores 16 bytes at most; gives how many were kept.
__attribute__((target("avx2"))) inline size_t pack16(char* to, __m128i x, unsigned blanks) {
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

// Thirty-two bytes at a time found, sixteen at a time closed up by the
// byte shuffle that comes with AVX2; the bytes past the end count as
// blanks.
__attribute__((target("avx2,bmi,lzcnt"))) CopyEnds copy_without_blanks_avx2(
    const char* from, size_t length, char* to) {
  const __m256i blank = _mm256_set1_epi8(' ');
  size_t out = 0;
  size_t first = length;
  size_t kept_end = 0;
  for (size_t in = 0; in < length; in += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + in));
    auto blanks = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, blank)));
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

#endif

}  // namespace

BlankCopier blank_copier() {
  switch (vector_level()) {
#if defined(__x86_64__)
    case VectorLevel::avx2: return copy_without_blanks_avx2;
    case VectorLevel::sse2: return copy_without_blanks_sse2;
#endif
    default: return copy_without_blanks_scalar;
  }
}

BlankCounts remove_all_blanks(std::string& line) {
  const size_t size = line.size();
  if (line.capacity() < size + blank_room) line.reserve(size + blank_room);
  const StrippedCopy copy = copy_without_blanks(line.data(), size, line.data());
  line.erase(copy.kept);
  return copy.counts;
}

size_t remove_leading_blanks(std::string& line) {
  const size_t first = line.find_first_not_of(' ');
  const size_t count = first == std::string::npos ? line.size() : first;
  line.erase(0, count);
  return count;
}

size_t remove_trailing_blanks(std::string& line) {
  const size_t last = line.find_last_not_of(' ');
  const size_t keep = last == std::string::npos ? 0 : last + 1;
  const size_t count = line.size() - keep;
  line.erase(keep);  // inline, where resize is a library call
  return count;
}

size_t remove_inner_blanks(std::string& line, size_t first_blank) {
  // Size and bytes are held in locals: a store through a char pointer
  // could otherwise be taken to change the string's own size.
  const size_t size = line.size();
  char* const bytes = line.data();
  const size_t rest = size - first_blank;
  size_t out = first_blank;
  if (rest < 8) {
    // Too short for a whole-word store: the few bytes go in one by
    // one, highest first, none past the end of the line; those past the
    // kept bytes are written over or cut off.
    uint64_t word = 0;
    if (size >= 8) {
      word = byte_words::load(bytes + size - 8) >> (8 * (8 - rest));
    } else {
      for (size_t k = 0; k < rest; ++k) {
        word |= uint64_t{static_cast<uint8_t>(bytes[first_blank + k])} << (8 * k);
      }
    }
    const Packed packed = pack(word | (0x20 * ones) << (8 * rest));
    for (size_t k = 8; k-- > 0;) {
      bytes[std::min(out + k, size - 1)] = static_cast<char>(packed.bytes >> (8 * k));
    }
    line.erase(out + packed.count);
    return rest - packed.count;
  }

  // One whole-word store per word, at or before where the word was
  // read, each made after the next word is read: nothing unread is
  // written over, and no read waits on a store that covers only part
  // of it. The first word takes the odd bytes, so that the last one
  // ends where the line does and no store passes its end.
  const size_t odd = (rest - 1) % 8 + 1;
  const uint64_t odd_bytes = ~uint64_t{0} >> (64 - 8 * odd);
  const uint64_t head = byte_words::load(bytes + first_blank);
  Packed packed = pack((head & odd_bytes) | (0x20 * ones & ~odd_bytes));
  for (size_t in = first_blank + odd; in < size; in += 8) {
    const uint64_t word = byte_words::load(bytes + in);
    byte_words::store(bytes + out, packed.bytes);
    out += packed.count;
    packed = pack(word);
  }
  byte_words::store(bytes + out, packed.bytes);
  out += packed.count;
  line.erase(out);
  return size - out;
}

void squeeze_blank_runs(std::string& text) {
  size_t out = 0;
  for (size_t in = 0; in < text.size(); ++in) {
    if (text[in] == ' ' && out > 0 && text[out - 1] == ' ') continue;
    text[out++] = text[in];
  }
  text.resize(out);
}

}  // namespace despacer
