// The open modes of the text-file service and what each asks of DOS.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/file_system.h"

namespace despacer {

// "R" (records) and "B" (bytes) are accepted and opened as "A" opens,
// read and write, created when missing, but from the start of the file
// and never cut; of the line operations only file_length and the close
// serve them.
enum class OpenMode : uint8_t { input, output, append, records, bytes };

// The mode named by the first byte of a mode text, in either case.
inline std::optional<OpenMode> mode_from_text(std::string_view text) {
  if (text.empty()) return std::nullopt;
  switch (text.front()) {
    case 'I': case 'i': return OpenMode::input;
    case 'O': case 'o': return OpenMode::output;
    case 'A': case 'a': return OpenMode::append;
    case 'R': case 'r': return OpenMode::records;
    case 'B': case 'b': return OpenMode::bytes;
    default: return std::nullopt;
  }
}

inline Access access_for(OpenMode mode) {
  switch (mode) {
    case OpenMode::input: return Access::read;
    case OpenMode::output: return Access::write;
    default: return Access::read_write;
  }
}

inline bool writes_lines(OpenMode mode) {
  return mode == OpenMode::output || mode == OpenMode::append;
}

}  // namespace despacer
