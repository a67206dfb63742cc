// The line rules of the text-file service read plainly, a byte at a
// time: the one reference that the service's reading (at every vector
// level, across every block, on files and streams) and the stripping
// fuzz target are held to, and which the table of line-reading cases
// holds in turn.
//
//  - CR ends a line; an LF right after it goes with it.
//  - LF stays in the line, and so does a CR right behind one or more
//    LFs. A NUL between them is dropped and does not part them; any
//    other byte does, and so does the CR taken in.
//  - NUL is dropped: a NUL alone still makes an empty line.
//  - On a disk file 0x1A ends the text; on a stream it is an ordinary
//    byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace despacer::testing {

inline std::vector<std::string> plain_lines(std::string_view bytes, bool disk_file = true) {
  const size_t end = disk_file ? std::min(bytes.find('\x1a'), bytes.size()) : bytes.size();
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < end) {
    std::string line;
    bool after_line_feed = false;
    while (at < end) {
      const char byte = bytes[at++];
      if (byte == '\0') continue;
      if (byte == '\n' || (byte == '\r' && after_line_feed)) {
        line += byte;
        after_line_feed = byte == '\n';
      } else if (byte == '\r') {
        if (at < end && bytes[at] == '\n') ++at;
        break;
      } else {
        line += byte;
        after_line_feed = false;
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace despacer::testing
