#include "platform/posix/terminal_io.h"

#include <poll.h>
#include <unistd.h>

#include "platform/posix/interrupted.h"

namespace despacer {

void write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = retry_interrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor that another program made non-blocking: the bytes
      // wait for room as they would on a blocking one.
      pollfd room{fd, POLLOUT, 0};
      if (retry_interrupted([&] { return ::poll(&room, 1, -1); }) < 0) return;
      continue;
    }
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace despacer
