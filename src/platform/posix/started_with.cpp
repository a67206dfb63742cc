#include "platform/posix/started_with.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace despacer {
namespace {

// The descriptors that were open at start, in increasing order, and
// which file each named then. Room for a few hundred is kept in place;
// a process started with more gets a larger table from the host's
// pages (no allocator runs this early).
struct Inherited {
  int descriptor;
  dev_t device;
  ino_t node;
};
constexpr size_t kept_in_place = 256;
Inherited in_place[kept_in_place];
Inherited* inherited = in_place;
size_t inherited_count = 0;
size_t inherited_room = kept_in_place;

bool make_room() {
  if (inherited_count < inherited_room) return true;
  const size_t room = inherited_room * 2;
  void* pages = ::mmap(nullptr, room * sizeof(Inherited), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return false;
  auto* larger = static_cast<Inherited*>(pages);
  std::memcpy(larger, inherited, inherited_count * sizeof(Inherited));
  if (inherited != in_place) ::munmap(inherited, inherited_room * sizeof(Inherited));
  inherited = larger;
  inherited_room = room;
  return true;
}

// Kept in order whatever order the numbers come in; in order, each
// costs nothing to place.
void note(int descriptor) {
  struct stat facts {};
  if (::fstat(descriptor, &facts) != 0 || !make_room()) return;
  size_t at = inherited_count;
  while (at > 0 && inherited[at - 1].descriptor > descriptor) {
    inherited[at] = inherited[at - 1];
    --at;
  }
  if (at > 0 && inherited[at - 1].descriptor == descriptor) return;
  inherited[at] = {descriptor, facts.st_dev, facts.st_ino};
  ++inherited_count;
}

// The host's list of the process's open descriptors, read in one go
// with a buffer on the stack; false where there is no such list.
bool note_listed_descriptors() {
#if defined(__linux__) && defined(SYS_getdents64)
  const int folder = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  alignas(8) char entries[4096];
  bool listed = true;
  while (true) {
    const long got = ::syscall(SYS_getdents64, folder, entries, sizeof entries);
    if (got < 0) {
      listed = false;
      break;
    }
    if (got == 0) break;
    for (long at = 0; at < got;) {
      // An entry: 8 bytes inode, 8 bytes offset, 2 bytes length, 1 byte
      // type, then the name ended by a zero byte.
      unsigned short length = 0;
      std::memcpy(&length, entries + at + 16, sizeof length);
      const char* name = entries + at + 19;
      at += length;
      if (length == 0) break;
      if (*name < '0' || *name > '9') continue;
      long number = 0;
      for (const char* digit = name; *digit >= '0' && *digit <= '9'; ++digit) {
        number = number * 10 + (*digit - '0');
        if (number > INT_MAX) break;
      }
      if (number > INT_MAX || number == folder) continue;
      note(static_cast<int>(number));
    }
  }
  ::close(folder);
  if (!listed) inherited_count = 0;
  return listed;
#else
  return false;
#endif
}

constexpr int poll_batch = 1024;

// The descriptor limit: no descriptor is open at or above it.
int descriptor_limit() {
  rlimit limits{};
  if (getrlimit(RLIMIT_NOFILE, &limits) != 0) return poll_batch;
  if (limits.rlim_cur == RLIM_INFINITY || limits.rlim_cur > static_cast<rlim_t>(INT_MAX)) {
    return INT_MAX;
  }
  return static_cast<int>(limits.rlim_cur);
}

// Every number below `end`, a poll over a thousand of them at a time (a
// closed number answers POLLNVAL).
void note_polled_descriptors(int end) {
  static pollfd probes[poll_batch];
  for (int first = 0, count = 0; first < end; first += count) {
    count = end - first < poll_batch ? end - first : poll_batch;
    for (int i = 0; i < count; ++i) probes[i] = {first + i, 0, 0};
    const bool polled = ::poll(probes, static_cast<nfds_t>(count), 0) >= 0;
    for (int i = 0; i < count; ++i) {
      if (polled && (probes[i].revents & POLLNVAL) != 0) continue;
      note(probes[i].fd);
    }
  }
}

const Inherited* find_inherited(int descriptor) {
  size_t low = 0;
  size_t high = inherited_count;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (inherited[middle].descriptor < descriptor) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < inherited_count && inherited[low].descriptor == descriptor ? &inherited[low]
                                                                          : nullptr;
}

// The run's own pipes, while they are open, and which pipe each is.
constexpr size_t private_room = 8;
Inherited private_descriptors[private_room] = {};
size_t private_count = 0;

}  // namespace

// Up to a thousand numbers, one poll is the cheapest look (a fresh
// process reads the host's list more slowly); above, the list tells
// them all at the cost of the open ones alone.
void note_inherited_descriptors() {
  inherited_count = 0;
  const int limit = descriptor_limit();
  if (limit <= poll_batch || !note_listed_descriptors()) note_polled_descriptors(limit);
}

bool started_with(int descriptor) {
  const Inherited* const noted = descriptor >= 0 ? find_inherited(descriptor) : nullptr;
  if (noted == nullptr) return false;
  struct stat facts {};
  return ::fstat(descriptor, &facts) == 0 && facts.st_dev == noted->device &&
         facts.st_ino == noted->node;
}

void note_private_descriptor(int descriptor) {
  struct stat facts {};
  if (private_count == private_room || descriptor < 0 || ::fstat(descriptor, &facts) != 0) return;
  private_descriptors[private_count++] = {descriptor, facts.st_dev, facts.st_ino};
}

void forget_private_descriptor(int descriptor) {
  for (size_t i = 0; i < private_count;) {
    if (private_descriptors[i].descriptor == descriptor) {
      private_descriptors[i] = private_descriptors[--private_count];
    } else {
      ++i;
    }
  }
}

bool is_private_file(const struct stat& facts) {
  for (size_t i = 0; i < private_count; ++i) {
    if (private_descriptors[i].device == facts.st_dev &&
        private_descriptors[i].node == facts.st_ino) {
      return true;
    }
  }
  return false;
}

}  // namespace despacer
