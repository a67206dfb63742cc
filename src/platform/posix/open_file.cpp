// Sizes and positions are 64 bits even on a 32-bit host.
#define _FILE_OFFSET_BITS 64

#include "platform/posix/open_file.h"

#include "platform/posix/end_signals.h"
#include "platform/posix/typed_keys.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/posix/error_map.h"
#include "platform/posix/interrupted.h"

namespace despacer {
namespace {

// The file-size limit of the process: gathered blocks must not pass it,
// so that the block that meets it is the one told. Asked again at each
// reservation.
uint64_t file_size_limit() {
  rlimit limits{};
  if (getrlimit(RLIMIT_FSIZE, &limits) != 0 || limits.rlim_cur == RLIM_INFINITY) {
    return UINT64_MAX;
  }
  return static_cast<uint64_t>(limits.rlim_cur);
}

}  // namespace

int host_open_flags(Access access) {
  const int flags = O_CLOEXEC | O_NOCTTY;
  switch (access) {
    case Access::read: return flags | O_RDONLY;
    case Access::write: return flags | O_WRONLY;
    case Access::read_write: return flags | O_RDWR;
  }
  return flags | O_RDONLY;
}

HostError hold_whole_file(int descriptor, short kind) {
  struct flock whole {};
  whole.l_type = kind;
  whole.l_whence = SEEK_SET;
  if (::fcntl(descriptor, F_OFD_SETLK, &whole) == 0) return HostError::none;
  // Held by another (EAGAIN, or EACCES as POSIX allows); any other
  // answer is a file system or kernel without such locks.
  return errno == EAGAIN || errno == EACCES ? HostError::lock_violation : HostError::none;
}

HostError adopt_descriptor(int descriptor, Access access, std::unique_ptr<HostFile>& file,
                           bool shared) {
  struct stat facts {};
  if (fstat(descriptor, &facts) != 0) {
    const int host_error = errno;
    ::close(descriptor);
    return host_error_of(host_error);
  }
  HostFileFacts host_facts;
  host_facts.identity = identity_of(facts);
  // A block device is seekable too: a disk file to DOS.
  host_facts.disk = S_ISREG(facts.st_mode) || S_ISBLK(facts.st_mode);
  host_facts.console = !host_facts.disk && isatty(descriptor) == 1;
  host_facts.stream = S_ISFIFO(facts.st_mode) || S_ISSOCK(facts.st_mode);
  host_facts.folder = S_ISDIR(facts.st_mode);
  host_facts.read_only = S_ISREG(facts.st_mode) && is_read_only(facts);
  file = std::make_unique<HostOpenFile>(descriptor, access, host_facts, shared);
  return HostError::none;
}

HostOpenFile::HostOpenFile(int descriptor, Access access, const HostFileFacts& facts,
                           bool shared)
    : HostFile(facts),
      descriptor_(descriptor),
      access_(access),
      shared_(shared) {}

HostOpenFile::~HostOpenFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

// A pipe grown for the run goes back to its size at the close: after
// an early end its writer and a reader after the run may keep it, and
// it then holds no more of the user's pipe budget than before. One
// that holds more than that keeps its size.
HostError HostOpenFile::close() {
#if defined(F_SETPIPE_SZ)
  if (size_before_growing_ > 0 && descriptor_ >= 0) {
    ::fcntl(descriptor_, F_SETPIPE_SZ, size_before_growing_);
  }
#endif
  const int descriptor = descriptor_;
  descriptor_ = -1;
  return host_error_of(close_once(descriptor));
}

HostError HostOpenFile::hold_for_writing() {
  if (!facts().disk || access_ == Access::read) return HostError::none;
  return hold_whole_file(descriptor_, F_WRLCK);
}

HostError HostOpenFile::check_not_held() {
  if (!facts().disk) return HostError::none;
  struct flock whole {};
  whole.l_type = F_RDLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(descriptor_, F_OFD_GETLK, &whole) != 0) return HostError::none;
  return whole.l_type == F_UNLCK ? HostError::none : HostError::lock_violation;
}

HostError HostOpenFile::read(std::span<uint8_t> into, size_t& got) {
  const int error = facts().stream ? read_stream(into, got) : read_through(into, got);
  return error == wait_abandoned ? HostError::interrupted : host_error_of(error);
}

// A pipe opened here for reading alone is grown, so that a writer
// faster than the run fills more of it before it wakes the run
// (docs/decisions.md says what that costs). A pipe as large already is
// left as it is; one whose growing is refused (the user's pipe budget
// spent, a size above the host's largest) keeps its size, and a socket,
// which tells none, counts as 64 KiB.
size_t HostOpenFile::grow_stream(size_t wanted) {
#if defined(F_SETPIPE_SZ) && defined(F_GETPIPE_SZ)
  const int size = ::fcntl(descriptor_, F_GETPIPE_SZ);
  if (size <= 0) return ReadAhead::default_pipe_size;
  if (static_cast<size_t>(size) < wanted && access_ == Access::read && !shared_) {
    const int grown = ::fcntl(descriptor_, F_SETPIPE_SZ, static_cast<int>(wanted));
    if (grown > size) {
      size_before_growing_ = size;
      return static_cast<size_t>(grown);
    }
  }
  return static_cast<size_t>(size);
#else
  (void)wanted;
  return ReadAhead::default_pipe_size;
#endif
}

// A stream is waited on together with the wake channel: a break or a
// termination signal abandons the wait, whatever the stream is.
// The terminal that the keyboard watch reads gives the keys it passed.
int HostOpenFile::read_through(std::span<uint8_t> into, size_t& got) {
  got = 0;
  if (facts().console && typed_keys().serves(descriptor_)) {
    typed_keys().carry_input();
    const uint64_t seen = end_signals::rousings_for_input();
    got = typed_keys().take_bytes(into);
    if (got > 0 || typed_keys().terminal_gone()) return 0;
    if (end_signals::wait_for(-1, seen) == end_signals::Wait::failed) return EIO;
    got = typed_keys().take_bytes(into);
    return got > 0 ? 0 : wait_abandoned;
  }
  if (!facts().disk) return read_stream(into, got);
  // One read: the DOS layer reads on where it brings less than asked.
  const ssize_t n = retry_interrupted([&] { return ::read(descriptor_, into.data(), into.size()); });
  if (n < 0) return errno;
  got = static_cast<size_t>(n);
  host_position_ += static_cast<uint64_t>(n);
  return 0;
}

// A stream gives what it has. Its reads do not block (the description
// is the run's own: opened here, so no other process shares the flag);
// only when nothing is there does it wait, together with the wake
// channel.
int HostOpenFile::read_stream(std::span<uint8_t> into, size_t& got) {
  // Writes to a description opened for both would not wait either, nor
  // would the other processes that share an inherited one: such a
  // stream is waited on before every read.
  if (access_ == Access::read && !shared_ && !stream_nonblocking_) {
    const int status = ::fcntl(descriptor_, F_GETFL);
    stream_nonblocking_ =
        status >= 0 && ::fcntl(descriptor_, F_SETFL, status | O_NONBLOCK) == 0;
  }
  while (true) {
    // Taken before the read: a rousing after it ends the wait at once.
    const uint64_t seen = end_signals::rousings_for_input();
    if (!stream_nonblocking_) {
      const end_signals::Wait waited = end_signals::wait_for(descriptor_, seen);
      if (waited == end_signals::Wait::roused) return wait_abandoned;
      if (waited == end_signals::Wait::failed) return EIO;
    }
    const ssize_t n =
        retry_interrupted([&] { return ::read(descriptor_, into.data(), into.size()); });
    if (n > 0) {
      got = static_cast<size_t>(n);
      end_checked_ = false;
      return 0;
    }
    // Nothing more, or (a FIFO) no writer yet: only a wait tells which,
    // since it ends at once at the end and lasts until a writer comes.
    if (n == 0 && stream_nonblocking_ && !end_checked_) {
      const end_signals::Wait waited = end_signals::wait_for(descriptor_, seen);
      if (waited == end_signals::Wait::roused) return wait_abandoned;
      if (waited == end_signals::Wait::failed) return EIO;
      end_checked_ = true;
      continue;
    }
    if (n == 0) return 0;
    if (!failed_for_now(n)) return errno;
    const end_signals::Wait waited = end_signals::wait_for(descriptor_, seen);
    if (waited == end_signals::Wait::roused) return wait_abandoned;
    if (waited == end_signals::Wait::failed) return EIO;
  }
}

HostError HostOpenFile::write(std::span<const uint8_t> bytes, size_t& written) {
  return host_error_of(write_all(bytes, written));
}

int HostOpenFile::write_all(std::span<const uint8_t> bytes, size_t& written) {
  written = 0;
  if (access_ == Access::read) return EBADF;
  while (written < bytes.size()) {
    const ssize_t n = retry_interrupted(
        [&] { return ::write(descriptor_, bytes.data() + written, bytes.size() - written); });
    if (n < 0) {
      // A full disk keeps what went before and tells it by the count.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return 0;
      return errno;
    }
    if (n == 0) return 0;
    written += static_cast<size_t>(n);
    host_position_ += static_cast<uint64_t>(n);
  }
  return 0;
}

// Room on the disk, kept past the file's end without changing its size:
// the gathered blocks then cannot meet a full disk.
Reservation HostOpenFile::reserve(uint64_t bytes) {
  if (!facts().disk) return Reservation::not_possible;
  const uint64_t end = host_position_ + bytes;
  if (end < host_position_ || end > file_size_limit()) return Reservation::not_possible;
  if (end <= reserved_end_) return Reservation::made;
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  asked_end_ = std::max(asked_end_, end);
  const int result = retry_interrupted([&] {
    return fallocate(descriptor_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(host_position_),
                     static_cast<off_t>(bytes));
  });
  if (result != 0) {
    return errno == ENOSPC || errno == EDQUOT ? Reservation::no_room : Reservation::not_possible;
  }
  reserved_end_ = end;
  return Reservation::made;
#else
  return Reservation::not_possible;
#endif
}

// The room an ordinary user may still take on the file's file system.
RoomBounds HostOpenFile::room_bounds() {
  RoomBounds bounds;
  struct statvfs room {};
  if (fstatvfs(descriptor_, &room) == 0) {
    bounds.free = static_cast<uint64_t>(room.f_bavail) * room.f_frsize;
  }
  const uint64_t limit = file_size_limit();
  bounds.below_limit = limit == UINT64_MAX         ? UINT64_MAX
                       : limit > host_position_ ? limit - host_position_
                                                : 0;
  return bounds;
}

// Cutting the file at its own length drops what is allocated past its
// end on ext4, XFS, btrfs and tmpfs alike; a hole punched past the end
// is ignored by ext4. The punch stays for a file system that refuses
// the cut.
void HostOpenFile::give_back_reserved() {
  struct stat on_disk {};
  const uint64_t reserved_end = std::max(reserved_end_, asked_end_);
  reserved_end_ = asked_end_ = 0;
  if (reserved_end == 0 || fstat(descriptor_, &on_disk) != 0) return;
  if (retry_interrupted([&] { return ftruncate(descriptor_, on_disk.st_size); }) == 0) return;
#if defined(__linux__) && defined(FALLOC_FL_PUNCH_HOLE)
  const auto size = static_cast<uint64_t>(on_disk.st_size);
  if (reserved_end > size) {
    fallocate(descriptor_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
              static_cast<off_t>(size), static_cast<off_t>(reserved_end - size));
  }
#endif
}

HostError HostOpenFile::truncate_here() {
  if (access_ == Access::read) return HostError::access_denied;
  const off_t here = lseek(descriptor_, 0, SEEK_CUR);
  if (here < 0) return host_error_of(errno);
  reserved_end_ = asked_end_ = 0;  // a cut gives back what was reserved past it
  if (retry_interrupted([&] { return ftruncate(descriptor_, here); }) != 0) {
    return host_error_of(errno);
  }
  return HostError::none;
}

HostError HostOpenFile::seek(SeekOrigin origin, int64_t offset, uint64_t& position) {
  const int whence = origin == SeekOrigin::start     ? SEEK_SET
                     : origin == SeekOrigin::current ? SEEK_CUR
                                                     : SEEK_END;
  const off_t at = lseek(descriptor_, static_cast<off_t>(offset), whence);
  if (at < 0) return host_error_of(errno);
  host_position_ = position = static_cast<uint64_t>(at);
  return HostError::none;
}

}  // namespace despacer
