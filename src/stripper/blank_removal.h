// Removing the blanks (0x20, nothing else) from a line in place, in one
// linear pass each, with the counts of what went where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace despacer {

// Removes the blanks at the start; gives how many there were.
size_t remove_leading_blanks(std::string& line);
// Removes the blanks at the end; gives how many there were.
size_t remove_trailing_blanks(std::string& line);
// Removes every blank from `first_blank` (an index where a blank is)
// on; gives how many there were.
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
// writes over `blank_room` bytes past the line's end, within its
// capacity (a line without that room is given it).
BlankCounts remove_all_blanks(std::string& line);
// Copies the bytes of [from, from + length) but the blanks to `to`, in
// one pass, with the counts of where its blanks were (as the three
// removals above one after the other give them); `kept` is how many
// bytes were copied. `to` is either `from` itself (the copy is
// then made in place: every store lands at or before the bytes it was
// read from, after they were read) or clear of the bytes read. It reads up
// to `copy_room` - 1 bytes past the end of `from`'s bytes (what lies
// there counts for nothing) and writes up to `copy_room` bytes past
// `to` + `kept`.
inline constexpr size_t copy_room = 32;
inline constexpr size_t blank_room = copy_room;
struct StrippedCopy {
  BlankCounts counts;
  size_t kept = 0;
};
// What one pass of the copy finds, small enough to come back in two
// registers: where the first kept byte was (`length` when there was
// none), one past the last, and how many bytes were kept.
struct CopyEnds {
  uint32_t first = 0;
  uint32_t kept_end = 0;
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
using BlankCopier = CopyEnds (*)(const char* from, size_t length, char* to);
// The copy at the vector level in use, chosen once.
BlankCopier blank_copier();
inline StrippedCopy copy_without_blanks(const char* from, size_t length, char* to) {
  return copy_counts(length, blank_copier()(from, length, to));
}

// Leaves a single blank of every run of blanks.
void squeeze_blank_runs(std::string& text);

}  // namespace despacer
