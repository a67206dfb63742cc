// One open Windows file behind a DOS handle: its handle, what kind of
// file it is, for a disk file opened for reading a read-ahead, so that
// the caller's 512-byte reads cost a copy, not a host call, and for a
// disk file a write-behind. Every call answers 0 or the Windows error
// code.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/buffered_file.h"
#include "platform/file_system.h"

namespace despacer {

struct HostFileFacts {
  FileIdentity identity;
  // A disk file: seekable, read through the read-ahead. Everything else
  // (a pipe, the console, a port) is a character device to DOS.
  bool disk = false;
  bool console = false;
  // A pipe: a read takes what it holds.
  bool stream = false;
};

// The identity of an open Windows file: the volume serial number and the
// file id of FILE_ID_INFO, or of BY_HANDLE_FILE_INFORMATION where the
// volume does not give the first. A 128-bit id is folded into the two
// 64-bit halves; on NTFS its upper half is 0 and nothing is lost.
bool identity_of(HANDLE handle, FileIdentity& id);

class HostOpenFile final : public BlockHost {
 public:
  // Takes over `handle`.
  HostOpenFile(HANDLE handle, Access access, const HostFileFacts& facts);
  ~HostOpenFile();
  HostOpenFile(const HostOpenFile&) = delete;
  HostOpenFile& operator=(const HostOpenFile&) = delete;

  const HostFileFacts& facts() const { return facts_; }
  HANDLE handle() const { return handle_; }

  // `got` short of the asked size only at the end of the file. A read
  // of the console that waits is given up when the run is roused:
  // ERROR_OPERATION_ABORTED, and the caller reads again.
  uint32_t read(std::span<uint8_t> into, size_t& got);
  // A full disk is no error: `written` tells how much went. 0 bytes cut
  // a disk file at the current position.
  uint32_t write(std::span<const uint8_t> bytes, size_t& written);
  // The gathering of whole blocks in front of write().
  BufferedFile& write_behind() { return write_behind_; }
  // The Windows error of the last write_through, 0 when none.
  uint32_t last_write_error() const { return last_write_error_; }

  // BlockHost
  DosAnswer write_through(std::span<const uint8_t> bytes, size_t& written) override;
  bool reserve(uint64_t bytes) override;
  void give_back_reserved() override;
  uint32_t seek(SeekOrigin origin, int64_t offset, uint64_t& position);
  // Releases the handle whatever the answer.
  uint32_t close();

  // Joins the handles open on the same Windows file as `other`: bytes
  // written or cut through one of them drop what the others read ahead,
  // so that their next read sees the file as it is now.
  void share_file_with(HostOpenFile& other);

 private:
  uint32_t read_through(std::span<uint8_t> into, size_t& got);
  uint32_t read_ahead(std::span<uint8_t> into, size_t& got);
  uint32_t move_to(uint64_t target);
  void drop_sharers_read_ahead();

  HANDLE handle_;
  Access access_;
  HostFileFacts facts_;
  bool use_read_ahead_;
  std::vector<uint8_t> ahead_;
  size_t ahead_used_ = 0;
  size_t ahead_fill_ = 0;
  uint64_t host_position_ = 0;  // where the Windows handle stands
  BufferedFile write_behind_;
  uint32_t last_write_error_ = 0;
  uint64_t reserved_end_ = 0;  // room kept on the disk up to here
  // The next handle on the same Windows file, in a ring; itself when
  // alone.
  HostOpenFile* next_sharer_ = this;
};

}  // namespace despacer
