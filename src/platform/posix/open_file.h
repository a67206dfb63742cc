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
#include <vector>

#include "platform/buffered_file.h"
#include "platform/file_system.h"

namespace despacer {

struct HostFileFacts {
  FileIdentity identity;
  // A regular file (or block device): seekable, read through the
  // read-ahead. Everything else is a stream, a character device to DOS.
  bool regular = false;
  bool terminal = false;
  // A pipe, FIFO or socket: read ahead by what each read holds.
  bool stream = false;
};

// The host's open flags for an access, with close-on-exec and without
// taking a terminal as the controlling one.
int host_open_flags(Access access);

class HostOpenFile final : public BlockHost {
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
  // The gathering of whole blocks in front of write().
  BufferedFile& write_behind() { return write_behind_; }
  // The host error of the last write_through, 0 when none.
  int last_write_error() const { return last_write_error_; }

  // BlockHost
  DosAnswer write_through(std::span<const uint8_t> bytes, size_t& written) override;
  bool reserve(uint64_t bytes) override;
  void give_back_reserved() override;
  int seek(SeekOrigin origin, int64_t offset, uint64_t& position);
  // Releases the descriptor whatever the answer.
  int close();

  // Joins the handles open on the same host file as `other`: bytes
  // written or cut through one of them drop what the others read ahead,
  // so that their next read sees the file as it is now.
  void share_file_with(HostOpenFile& other);

 private:
  int read_through(std::span<uint8_t> into, size_t& got);
  int read_ahead(std::span<uint8_t> into, size_t& got);
  int read_stream(std::span<uint8_t> into, size_t& got);
  int read_stream_ahead(std::span<uint8_t> into, size_t& got);
  int cut_here();
  void drop_sharers_read_ahead();
  void drop_read_ahead();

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
  BufferedFile write_behind_;
  int last_write_error_ = 0;
  uint64_t reserved_end_ = 0;  // room reserved up to here
  // The next handle on the same host file, in a ring; itself when alone.
  HostOpenFile* next_sharer_ = this;
};

}  // namespace despacer
