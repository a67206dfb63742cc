// One open host file behind a DOS handle: its descriptor, what kind of
// file it is, a read-ahead for a regular file opened for reading and for
// a pipe, FIFO or socket, so that the caller's reads cost a copy, not a
// host call, and a write-behind for a regular file.
// Every call answers 0 or the host's error number.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/file_system.h"
#include "platform/open_file_system.h"
#include "platform/read_ahead.h"

namespace despacer {

// The host's open flags for an access, with close-on-exec and without
// taking a terminal as the controlling one.
int host_open_flags(Access access);

class HostOpenFile final : public HostFile<int> {
 public:
  // Takes over `descriptor`; a read-ahead only for a disk file opened
  // with Access::read, and for a stream.
  HostOpenFile(int descriptor, Access access, const HostFileFacts& facts);
  ~HostOpenFile() override;

  int read(std::span<uint8_t> into, size_t& got) override;
  int write(std::span<const uint8_t> bytes, size_t& written) override;
  int seek(SeekOrigin origin, int64_t offset, uint64_t& position) override;
  int close() override;

  // BlockHost
  Reservation reserve(uint64_t bytes) override;
  void give_back_reserved() override;

 private:
  int read_through(std::span<uint8_t> into, size_t& got);
  int read_ahead(std::span<uint8_t> into, size_t& got);
  int read_stream(std::span<uint8_t> into, size_t& got);
  int read_stream_ahead(std::span<uint8_t> into, size_t& got);
  int cut_here();
  void drop_read_ahead() override;

  int descriptor_;
  Access access_;
  bool use_read_ahead_;
  bool stream_nonblocking_ = false;
  bool end_checked_ = false;  // a read of nothing has been waited on once
  ReadAhead ahead_;
  uint64_t host_position_ = 0;  // where the descriptor stands
  uint64_t reserved_end_ = 0;  // room reserved up to here
};

}  // namespace despacer
