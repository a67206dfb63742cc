// Removing the blanks (0x20, nothing else) from a line in place, in one
// linear pass each, with the counts of what went where.
#pragma once

#include <cstddef>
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
// Removes every blank in one pass, with the widest vectors the
// processor has (vector_level.h): the same bytes and counts as the three
// removals above one after the other.
BlankCounts remove_all_blanks(std::string& line);
// The same one pass at the vector level in use, chosen once. It writes
// over `blank_room` bytes past the line's end, within its capacity (a
// line without that room is given it).
inline constexpr size_t blank_room = 32;
using BlankRemover = BlankCounts (*)(std::string& line);
BlankRemover blank_remover();

// Leaves a single blank of every run of blanks.
void squeeze_blank_runs(std::string& text);

}  // namespace despacer
