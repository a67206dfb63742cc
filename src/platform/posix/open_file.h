// One open host file behind a DOS handle: its descriptor, what kind of
// file it is, and the raw calls on it; a pipe, FIFO or socket is read
// through the host file's read-ahead, each host read taking all the
// stream holds, a pipe of the run's own grown first.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <cstddef>
#include <cstdint>
#include <span>

#include <sys/stat.h>

#include <memory>

#include "platform/file_system.h"
#include "platform/host_files.h"
#include "platform/read_ahead.h"

namespace despacer {

// The host's open flags for an access, with close-on-exec and without
// taking a terminal as the controlling one.
int host_open_flags(Access access);

// Takes an advisory lock of the whole file for the open file
// description of `descriptor` (F_RDLCK or F_WRLCK; an OFD lock, which
// another open of the file meets, in this process too, and which goes
// with the description's last close): lock_violation where another
// holds a lock that conflicts, none where it is taken or where the file
// system keeps no such locks.
HostError hold_whole_file(int descriptor, short kind);

// Which file a host's facts about it name, whatever its name.
inline FileIdentity identity_of(const struct stat& facts) {
  return {static_cast<uint64_t>(facts.st_dev), static_cast<uint64_t>(facts.st_ino)};
}

// The DOS read-only attribute: the mode gives no one write permission.
// The caller's own rights do not count: root may write such a file, DOS
// would not.
inline bool is_read_only(const struct stat& facts) {
  return (facts.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Takes over the open `descriptor` as a host file: what kind of file
// it is comes from the descriptor itself. The descriptor is closed when
// that cannot be told. `shared`: its open file description is shared
// with other processes (a copy of a descriptor the program was started
// with), whose flags are then left alone.
HostError adopt_descriptor(int descriptor, Access access, std::unique_ptr<HostFile>& file,
                           bool shared = false);

class HostOpenFile final : public HostFile {
 public:
  // Takes over `descriptor`; a stream is read through a read-ahead of
  // its own, each host read taking all the stream holds.
  HostOpenFile(int descriptor, Access access, const HostFileFacts& facts, bool shared);
  ~HostOpenFile() override;

  HostError write(std::span<const uint8_t> bytes, size_t& written) override;
  HostError truncate_here() override;
  HostError close() override;
  HostError hold_for_writing() override;
  HostError check_not_held() override;

  // The room ahead.
  Reservation reserve(uint64_t bytes) override;
  void give_back_reserved() override;
  uint64_t reserved_ahead() const override {
    return reserved_end_ > host_position_ ? reserved_end_ - host_position_ : 0;
  }
  RoomBounds room_bounds() override;

  HostError read(std::span<uint8_t> into, size_t& got) override;
  HostError seek(SeekOrigin origin, int64_t offset, uint64_t& position) override;
  uint64_t position() const override { return host_position_; }
  size_t grow_stream(size_t wanted) override;

 private:
  int read_through(std::span<uint8_t> into, size_t& got);
  int read_stream(std::span<uint8_t> into, size_t& got);
  int write_all(std::span<const uint8_t> bytes, size_t& written);

  int descriptor_;
  Access access_;
  bool shared_;  // the description is others' too: its flags stay
  bool stream_nonblocking_ = false;
  bool end_checked_ = false;  // a read of nothing has been waited on once
  int size_before_growing_ = 0;  // a pipe grown here: its size before
  uint64_t host_position_ = 0;  // where the descriptor stands
  uint64_t reserved_end_ = 0;  // room reserved up to here
  // The furthest end a reservation asked for, made or refused: a refused
  // one may have kept part of its room.
  uint64_t asked_end_ = 0;
};

}  // namespace despacer
