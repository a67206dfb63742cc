/*
 * Removes or squeezes blanks in a string in place; the removals by vector copy first reserve slack
 * past the end, the others need none.
 */
#include "stripper/blank_removal.h"

namespace despacer {

namespace {

// Gives `line` the room past its end that the copy writes over.
void give_copy_room(std::string& line) {
  if (line.capacity() < line.size() + kernel_slack) line.reserve(line.size() + kernel_slack);
}

}  // namespace

BlankCounts remove_all_blanks(std::string& line) {
  give_copy_room(line);
  // Source and target are the same bytes, and data() is read only after the reserve, which may
  // move them.
  const StrippedCopy copy = copy_without_blanks(line.data(), line.size(), line.data());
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
  // An empty or all-blank line keeps nothing.
  const size_t keep = last == std::string::npos ? 0 : last + 1;
  const size_t count = line.size() - keep;
  line.erase(keep);  // inline, where resize is a library call
  return count;
}

// `first_blank` must not exceed the line's size, or `rest` wraps. With "ab c d" and 2, `rest` is
// 4, `kept` 2, and "abcd" remains.
size_t remove_inner_blanks(std::string& line, size_t first_blank) {
  give_copy_room(line);
  const size_t rest = line.size() - first_blank;
  char* const from = line.data() + first_blank;
  const size_t kept = line_kernels().copy_without_blanks(from, rest, from).kept;
  line.erase(first_blank + kept);
  return rest - kept;
}

void squeeze_blank_runs(std::string& text) {
  size_t out = 0;
  for (size_t in = 0; in < text.size(); ++in) {
    // Compares with the last byte kept, so a leading run also leaves one blank.
    if (text[in] == ' ' && out > 0 && text[out - 1] == ' ') continue;
    text[out++] = text[in];
  }
  text.resize(out);
}

}  // namespace despacer
