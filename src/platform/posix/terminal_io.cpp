#include "platform/posix/terminal_io.h"

#include <unistd.h>

#include "platform/posix/interrupted.h"

namespace despacer {

void write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = retry_interrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace despacer
