#include "stripper/blank_removal.h"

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
  const size_t first = line.find(' ');
  if (first == std::string::npos) return 0;
  // Every byte is stored and the write position moves on only for a
  // kept one: no branch per byte and no call per word.
  char* const bytes = line.data();
  size_t out = first;
  for (size_t in = first; in < line.size(); ++in) {
    const char c = bytes[in];
    bytes[out] = c;
    out += static_cast<size_t>(c != ' ');
  }
  const size_t removed = line.size() - out;
  line.resize(out);
  return removed;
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
