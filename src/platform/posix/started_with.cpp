#include "platform/posix/started_with.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace despacer {
namespace {

// The descriptors below this number that were open at start, and which
// file each named then.
constexpr int noted_descriptors = 1024;
struct Inherited {
  bool open;
  dev_t device;
  ino_t node;
};
Inherited inherited[noted_descriptors];

}  // namespace

void note_inherited_descriptors() {
  rlimit limits{};
  int end = noted_descriptors;
  if (getrlimit(RLIMIT_NOFILE, &limits) == 0 && limits.rlim_cur < static_cast<rlim_t>(end)) {
    end = static_cast<int>(limits.rlim_cur);
  }
  // One poll finds the open ones (a closed number answers POLLNVAL), so
  // that a short run makes no system call for each closed number.
  static pollfd probes[noted_descriptors];
  for (int fd = 0; fd < end; ++fd) probes[fd] = {fd, 0, 0};
  const bool polled = ::poll(probes, static_cast<nfds_t>(end), 0) >= 0;
  for (int fd = 0; fd < end; ++fd) {
    if (polled && (probes[fd].revents & POLLNVAL) != 0) continue;
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) continue;
    inherited[fd] = {true, facts.st_dev, facts.st_ino};
  }
}

bool started_with(int descriptor) {
  if (descriptor < 0 || descriptor >= noted_descriptors || !inherited[descriptor].open) {
    return false;
  }
  struct stat facts {};
  return ::fstat(descriptor, &facts) == 0 && facts.st_dev == inherited[descriptor].device &&
         facts.st_ino == inherited[descriptor].node;
}

}  // namespace despacer
