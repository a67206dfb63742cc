#include "stripper/blank_removal.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace despacer {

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
  line.resize(keep);
  return count;
}

size_t remove_inner_blanks(std::string& line) {
  // Size and bytes are held in locals: a store through a char pointer
  // could otherwise be taken to change the string's own size.
  const size_t size = line.size();
  char* const bytes = line.data();
  const void* blank = std::memchr(bytes, ' ', size);
  if (blank == nullptr) return 0;
  // Every byte is stored and the write position moves on only for a
  // kept one: no branch per byte and no call per word.
  size_t out = static_cast<size_t>(static_cast<const char*>(blank) - bytes);
  size_t in = out;
  // Eight bytes per load; the stores stay one a byte. Stores never pass
  // the loads, since `out` never passes `in`.
  for (; in + 8 <= size; in += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + in, sizeof word);
    for (int k = 0; k < 8; ++k) {
      const int shift = std::endian::native == std::endian::little ? 8 * k : 56 - 8 * k;
      const auto c = static_cast<char>(word >> shift);
      bytes[out] = c;
      out += static_cast<size_t>(c != ' ');
    }
  }
  for (; in < size; ++in) {
    const char c = bytes[in];
    bytes[out] = c;
    out += static_cast<size_t>(c != ' ');
  }
  line.resize(out);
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
