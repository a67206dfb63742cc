// Small POSIX helpers shared by the host's console and keyboard.
#pragma once

#include <string_view>

namespace despacer {

// Writes all of `bytes` to `fd`, retrying interrupted writes; a failure
// loses the rest without notice.
void write_fully(int fd, std::string_view bytes);

}  // namespace despacer
