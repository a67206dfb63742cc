// What the program does before anything else of its own, static
// initialisation included: the end signals are held until their
// handlers are in place, closed standard descriptors are opened on the
// null device so that no file or pipe of the run takes their number,
// and a file-size limit reaches the program as a full disk. The
// descriptors the program was started with are noted before any other
// is opened.
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/early_start.h"
#include "platform/posix/end_signals.h"
#include "platform/posix/started_with.h"

namespace despacer {
namespace {

void start_early(int, char**, char**) {
  end_signals::hold();
  note_inherited_descriptors();
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one that is closed.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace

// Runs before the constructors of every static object.
__attribute__((section(".preinit_array"), used))
void (*const early_start_entry)(int, char**, char**) = start_early;

void link_early_start() {}

}  // namespace despacer
