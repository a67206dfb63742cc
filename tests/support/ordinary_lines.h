// Ordinary text made from a seed: lines of words and blanks, some
// indented, some with trailing blanks, some empty or blanks only, each
// ended by CR LF, until `size` bytes are reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace despacer::testing {

struct LineShape {
  uint32_t most_words = 6;    // words on a line: 0 to this
  uint32_t longest_word = 9;  // letters in a word: 1 to this
};

inline std::string ordinary_lines(uint32_t seed, size_t size, LineShape shape = {}) {
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  std::string bytes;
  while (bytes.size() < size) {
    std::string line(next() % 4 == 0 ? next() % 6 : 0, ' ');
    for (uint32_t words = next() % (shape.most_words + 1); words > 0; --words) {
      line.append(1 + next() % shape.longest_word, static_cast<char>('a' + next() % 26));
      line.append(next() % 3, ' ');
    }
    bytes += line + "\r\n";
  }
  return bytes;
}

}  // namespace despacer::testing
