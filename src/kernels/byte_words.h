// Eight bytes at a time, in the order they lie in memory: the byte at
// the lowest address is the lowest of the word on every machine.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace despacer::byte_words {

inline constexpr uint64_t ones = 0x0101010101010101u;
inline constexpr uint64_t highs = 0x8080808080808080u;

constexpr uint64_t byte_swapped(uint64_t word) {
  uint64_t swapped = 0;
  for (int k = 0; k < 8; ++k) swapped = (swapped << 8) | ((word >> (8 * k)) & 0xFF);
  return swapped;
}

constexpr uint64_t in_memory_order(uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    return word;
  } else {
    return byte_swapped(word);
  }
}

inline uint64_t load(const void* from) {
  uint64_t word;
  std::memcpy(&word, from, sizeof word);
  return in_memory_order(word);
}

inline void store(void* to, uint64_t word) {
  word = in_memory_order(word);
  std::memcpy(to, &word, sizeof word);
}

// The top bit of every byte below `limit` (at most 0x80), and maybe of
// bytes after such a byte: the first one marked is always right.
constexpr uint64_t below_marks(uint64_t word, uint8_t limit) {
  return (word - limit * ones) & ~word & highs;
}

// Which byte, counted from the lowest address, bears the first mark.
constexpr unsigned first_marked(uint64_t marks) {
  return static_cast<unsigned>(std::countr_zero(marks)) / 8;
}

}  // namespace despacer::byte_words
