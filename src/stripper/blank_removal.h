// Removing the blanks (0x20, nothing else) from a line, in one linear
// pass each, with the counts of what went where. The byte work is the
// line kernels' (platform/line_kernels.h), at the level picked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernels/line_kernels.h"

namespace despacer {

// Removes the blanks at the start; gives how many there were.
size_t remove_leading_blanks(std::string& line);
// Removes the blanks at the end; gives how many there were.
size_t remove_trailing_blanks(std::string& line);
// Removes every blank from `first_blank` (an index where a blank is)
// on, by the copy below made in place; gives how many there were.
size_t remove_inner_blanks(std::string& line, size_t first_blank);
// Where the blanks of a line were: before its first kept byte, between
// its kept bytes, after its last kept byte. A line of blanks only has
// them all before.
struct BlankCounts {
  size_t leading = 0;
  size_t inner = 0;
  size_t trailing = 0;
};
// Removes every blank in one pass: the copy below, made in place. It
// writes over `kernel_slack` bytes past the line's end, within its
// capacity (a line without that room is given it).
BlankCounts remove_all_blanks(std::string& line);
// Copies the bytes of [from, from + length) but the blanks to `to`, in
// one pass, with the counts of where its blanks were (as the three
// removals above one after the other give them); `kept` is how many
// bytes were copied. `to` is either `from` itself (the copy is then
// made in place) or clear of the bytes read. It reads up to
// `kernel_slack` - 1 bytes past the end of `from`'s bytes (what lies
// there counts for nothing) and writes up to `kernel_slack` bytes past
// `to` + `kept`.
struct StrippedCopy {
  BlankCounts counts;
  size_t kept = 0;
};
inline StrippedCopy copy_counts(size_t length, CopyEnds ends) {
  StrippedCopy copy;
  copy.kept = ends.kept;
  if (ends.first == length) {
    copy.counts.leading = length;
    return copy;
  }
  copy.counts.leading = ends.first;
  copy.counts.trailing = length - ends.kept_end;
  copy.counts.inner = length - ends.kept - ends.first - copy.counts.trailing;
  return copy;
}
inline StrippedCopy copy_without_blanks(const char* from, size_t length, char* to) {
  return copy_counts(length, line_kernels().copy_without_blanks(from, length, to));
}

// Leaves a single blank of every run of blanks.
void squeeze_blank_runs(std::string& text);

}  // namespace despacer
