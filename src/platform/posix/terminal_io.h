// Small POSIX helpers shared by the host's console and keyboard.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <string_view>

namespace despacer {

// Writes all of `bytes` to `fd`: a write that took only part of them, or
// that a signal interrupted, is followed by one for the rest, and one
// that would block on a non-blocking descriptor waits for room. A
// failure loses the rest without notice.
void write_fully(int fd, std::string_view bytes);

}  // namespace despacer
