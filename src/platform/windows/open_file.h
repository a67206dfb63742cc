// One open Windows file behind a DOS handle: its handle, what kind of
// file it is, and the raw calls on it.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/file_system.h"
#include "platform/host_files.h"

namespace despacer {

// The access rights CreateFileW is asked for an access.
DWORD host_desired_access(Access access);

// The identity of an open Windows file: the volume serial number and the
// file id of FILE_ID_INFO, or of BY_HANDLE_FILE_INFORMATION where the
// volume does not give the first. A 128-bit id is folded into the two
// 64-bit halves; on NTFS its upper half is 0 and nothing is lost.
bool identity_of(HANDLE handle, FileIdentity& id);

class HostOpenFile final : public HostFile {
 public:
  // Takes over `handle`.
  HostOpenFile(HANDLE handle, Access access, const HostFileFacts& facts);
  ~HostOpenFile() override;

  HANDLE handle() const { return handle_; }

  HostError write(std::span<const uint8_t> bytes, size_t& written) override;
  HostError truncate_here() override;
  HostError close() override;
  // The share mode of a file opened for writing keeps every other
  // writer and every deleter out already: nothing more is held.
  HostError hold_for_writing() override { return HostError::none; }
  HostError check_not_held() override;

  // The room ahead.
  Reservation reserve(uint64_t bytes) override;
  void give_back_reserved() override;
  uint64_t reserved_ahead() const override {
    return reserved_end_ > host_position_ ? reserved_end_ - host_position_ : 0;
  }
  RoomBounds room_bounds() override;

  // A read of the console that waits is given up when the run is
  // roused: HostError::interrupted, and the caller reads again.
  HostError read(std::span<uint8_t> into, size_t& got) override;
  HostError seek(SeekOrigin origin, int64_t offset, uint64_t& position) override;
  uint64_t position() const override { return host_position_; }

 private:
  uint32_t read_through(std::span<uint8_t> into, size_t& got);

  HANDLE handle_;
  Access access_;
  uint64_t host_position_ = 0;  // where the Windows handle stands
  uint64_t reserved_end_ = 0;  // room kept on the disk up to here
  // The volume the file lies on, as its free room is asked by
  // (room_bounds); empty until then.
  std::wstring volume_;
};

}  // namespace despacer
