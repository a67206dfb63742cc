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
// Leaves a single blank of every run of blanks.
void squeeze_blank_runs(std::string& text);

}  // namespace despacer
