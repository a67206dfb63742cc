#include "stripper/blank_removal.h"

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
  char* const begin = line.data();
  char* const end = begin + line.size();
  char* blank = static_cast<char*>(std::memchr(begin, ' ', line.size()));
  if (blank == nullptr) return 0;
  // Move each run of kept bytes down over the blanks before it.
  char* out = blank;
  const char* in = blank;
  while (in < end) {
    while (in < end && *in == ' ') ++in;
    if (in == end) break;
    const void* next = std::memchr(in, ' ', static_cast<size_t>(end - in));
    const char* run_end = next == nullptr ? end : static_cast<const char*>(next);
    const size_t run = static_cast<size_t>(run_end - in);
    std::memmove(out, in, run);
    out += run;
    in = run_end;
  }
  const size_t removed = static_cast<size_t>(end - out);
  line.resize(static_cast<size_t>(out - begin));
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
