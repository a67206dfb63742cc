// One open host file behind a DOS handle: its descriptor, what kind of
// file it is, and for a regular file opened for reading a read-ahead,
// so that the caller's 512-byte reads cost a copy, not a host call.
// Every call answers 0 or the host's error number.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/file_system.h"

namespace despacer {

struct HostFileFacts {
  FileIdentity identity;
  // A regular file (or block device): seekable, read through the
  // read-ahead. Everything else is a stream, a character device to DOS.
  bool regular = false;
  bool terminal = false;
};

// The host's open flags for an access, with close-on-exec and without
// taking a terminal as the controlling one.
int host_open_flags(Access access);

class HostOpenFile {
 public:
  // Takes over `descriptor`; a read-ahead only for a regular file
  // opened with Access::read.
  HostOpenFile(int descriptor, Access access, const HostFileFacts& facts);
  ~HostOpenFile();
  HostOpenFile(const HostOpenFile&) = delete;
  HostOpenFile& operator=(const HostOpenFile&) = delete;

  const HostFileFacts& facts() const { return facts_; }

  // `got` short of the asked size only at the end of the file.
  int read(std::span<uint8_t> into, size_t& got);
  // A full disk is no error: `written` tells how much went. 0 bytes cut
  // a regular file at the current position.
  int write(std::span<const uint8_t> bytes, size_t& written);
  int seek(SeekOrigin origin, int64_t offset, uint64_t& position);
  // Releases the descriptor whatever the answer.
  int close();

 private:
  int read_through(std::span<uint8_t> into, size_t& got);
  int read_ahead(std::span<uint8_t> into, size_t& got);
  int read_stream(std::span<uint8_t> into, size_t& got);
  int cut_here();

  int descriptor_;
  Access access_;
  HostFileFacts facts_;
  bool use_read_ahead_;
  bool stream_nonblocking_ = false;
  bool end_checked_ = false;  // a read of nothing has been waited on once
  std::vector<uint8_t> ahead_;
  size_t ahead_used_ = 0;   // bytes of `ahead_` the caller has had
  size_t ahead_fill_ = 0;   // bytes in `ahead_`
  uint64_t host_position_ = 0;  // where the descriptor stands
};

}  // namespace despacer
