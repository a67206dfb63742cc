#include "stripper/blank_removal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "services/byte_words.h"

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

}  // namespace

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
