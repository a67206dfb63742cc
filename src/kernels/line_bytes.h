// The bytes the line rules turn on: the CR LF that ends a line, the NUL
// that is dropped, the 0x1A that ends the text of a disk file, and the
// blank that is removed. Defined here once, below the kernels that look
// for them and the services and the stripper whose rules they are.
#pragma once

#include <cstdint>

namespace despacer {

inline constexpr uint8_t carriage_return = 0x0D;
inline constexpr uint8_t line_feed = 0x0A;
inline constexpr uint8_t dropped_nul = 0x00;
inline constexpr uint8_t end_of_text = 0x1A;
inline constexpr uint8_t blank = 0x20;

}  // namespace despacer
