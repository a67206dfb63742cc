// One open DOS handle over the host file it stands for: what DOS makes
// of the host's raw calls, the same on every host. A disk file opened
// for reading is read through a read-ahead of 256 KiB, so that the
// caller's 512-byte reads cost a copy or nothing, not a host call, and a
// move within what is read ahead costs nothing; a disk file is written
// through the write-behind (BufferedFile). A stream is read through a
// read-ahead too where the host has one for it (grow_stream): each host
// read takes what the stream holds, up to the read-ahead's room, and is
// made only when everything before it has been had, so that only a read
// that finds nothing held waits. Handles on the same host file share it:
// bytes written or cut through one drop what the others read ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/buffered_file.h"
#include "platform/host_error.h"
#include "platform/host_files.h"
#include "platform/read_ahead.h"

namespace despacer {

class DosHandle final : public BlockHost {
 public:
  // `read_ahead`: reads go through the read-ahead (a disk file opened
  // for reading only).
  DosHandle(std::unique_ptr<HostFile> host, bool read_ahead);
  ~DosHandle();
  DosHandle(const DosHandle&) = delete;
  DosHandle& operator=(const DosHandle&) = delete;

  const HostFileFacts& facts() const { return host_->facts(); }
  const HostFile& host() const { return *host_; }
  // The gathering of whole blocks in front of the host's writes.
  BufferedFile& write_behind() { return write_behind_; }

  // `got` short of the asked size only at the end of the file; a
  // stream gives what it holds.
  HostError read(std::span<uint8_t> into, size_t& got);
  // The same where the read-ahead holds the bytes, leaving them there
  // (ReadAhead::read_in_place); `data` nullptr, with nothing read, for
  // a file read through none.
  HostError read_in_place(size_t size, const uint8_t*& data, size_t& got);
  // The whole blocks of FileSystem::block_size held read ahead (a
  // stream's all it holds), at most `most` bytes, had as reads of them
  // would have them: none where nothing is read ahead.
  void read_held_blocks(size_t most, const uint8_t*& data, size_t& got);
  // A device stands at 0.
  HostError seek(SeekOrigin origin, int64_t offset, uint64_t& position);
  // A device's write, straight to the host.
  HostError write_to_device(std::span<const uint8_t> bytes, size_t& written);
  HostError close() { return host_->close(); }

  // BlockHost: one write, or the cut of 0 bytes, after the sharers drop
  // what they read ahead; the room ahead is the host's.
  HostError write_through(std::span<const uint8_t> bytes, size_t& written) override;
  Reservation reserve(uint64_t bytes) override { return host_->reserve(bytes); }
  void give_back_reserved() override { host_->give_back_reserved(); }
  uint64_t reserved_ahead() const override { return host_->reserved_ahead(); }
  RoomBounds room_bounds() override { return host_->room_bounds(); }

  // Joins the handles open on the same host file as `other`.
  void share_file_with(DosHandle& other);

 private:
  // The read-ahead of a disk file opened for reading, or of a stream
  // read through one; nullptr otherwise.
  ReadAhead* read_ahead() {
    return read_ahead_ || stream_reading_ == StreamReading::ahead ? &ahead_ : nullptr;
  }
  // A disk file's host reads until `into` is full, the file ends or a
  // read fails.
  HostError read_whole(std::span<uint8_t> into, size_t& got);
  // The host's file goes back to where the caller stands, in front of
  // the bytes read ahead, and they are forgotten.
  void drop_read_ahead();
  // Before a write or a cut: the others open on the same host file
  // drop what they read ahead.
  void drop_sharers_read_ahead();
  // Whether a stream is read through the read-ahead, asked of the host
  // (grow_stream) before its first read.
  bool stream_read_ahead();
  // A stream's read through the read-ahead.
  HostError read_stream_ahead(size_t size, const uint8_t*& data, size_t& got);
  // The read-ahead's host reads: of a whole read-ahead, true where it
  // did not fail; and after a failure, by itself, of just the bytes
  // asked (read_whole), where the failure may lie past the caller's
  // block.
  auto block_reader() {
    return [this](std::span<uint8_t> room, size_t& count) {
      return host_->read(room, count) == HostError::none;
    };
  }
  auto alone_reader() {
    return [this](std::span<uint8_t> rest, size_t& count) { return read_whole(rest, count); };
  }

  std::unique_ptr<HostFile> host_;
  bool read_ahead_;
  enum class StreamReading : uint8_t { not_asked, as_asked, ahead };
  StreamReading stream_reading_ = StreamReading::not_asked;
  ReadAhead ahead_;
  BufferedFile write_behind_;
  // The next handle open on the same host file, in a ring; itself when
  // alone.
  DosHandle* next_sharer_ = this;
};

}  // namespace despacer
