#include "platform/windows/open_file.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>

#include "platform/windows/error_map.h"
#include "platform/windows/typed_keys.h"
#include "platform/windows/wake.h"

namespace despacer {
namespace {

constexpr DWORD largest_call = 1u << 30;

}  // namespace

DWORD host_desired_access(Access access) {
  switch (access) {
    case Access::read: return GENERIC_READ;
    case Access::write: return GENERIC_WRITE;
    case Access::read_write: return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ;
}

bool identity_of(HANDLE handle, FileIdentity& id) {
  FILE_ID_INFO info{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof info)) {
    uint64_t low = 0;
    uint64_t high = 0;
    static_assert(sizeof info.FileId.Identifier == 16);
    std::memcpy(&low, info.FileId.Identifier, 8);
    std::memcpy(&high, info.FileId.Identifier + 8, 8);
    if (low != 0 || high != 0) {
      id = {info.VolumeSerialNumber ^ high, low};
      return true;
    }
  }
  BY_HANDLE_FILE_INFORMATION facts{};
  if (!GetFileInformationByHandle(handle, &facts)) return false;
  id = {facts.dwVolumeSerialNumber,
        (uint64_t{facts.nFileIndexHigh} << 32) | facts.nFileIndexLow};
  return true;
}

HostOpenFile::HostOpenFile(HANDLE handle, Access access, const HostFileFacts& facts)
    : HostFile(facts), handle_(handle), access_(access) {}

HostOpenFile::~HostOpenFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

HostError HostOpenFile::close() {
  const HANDLE handle = handle_;
  handle_ = INVALID_HANDLE_VALUE;
  return CloseHandle(handle) ? HostError::none : host_error_of(GetLastError());
}

// A second open of the same file that lets no one else write fails
// while any other handle on it may write.
HostError HostOpenFile::check_not_held() {
  if (!facts().disk) return HostError::none;
  const HANDLE probe = ReOpenFile(handle_, GENERIC_READ, FILE_SHARE_READ, 0);
  if (probe == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_SHARING_VIOLATION ? HostError::sharing_violation
                                                     : HostError::none;
  }
  CloseHandle(probe);
  return HostError::none;
}

HostError HostOpenFile::read(std::span<uint8_t> into, size_t& got) {
  const uint32_t error = read_through(into, got);
  return error == ERROR_OPERATION_ABORTED ? HostError::interrupted : host_error_of(error);
}

uint32_t HostOpenFile::read_through(std::span<uint8_t> into, size_t& got) {
  got = 0;
  // The console's input, which the keyboard watch reads: the keys it
  // passed on, unechoed, as DOS's raw mode gave them. A wait for them is
  // given up when a key or a request rouses the run (the caller takes
  // the requests and reads again); it never ends the text.
  if (facts().console && access_ == Access::read && !into.empty() && typed_keys().serving()) {
    typed_keys().carry_input();
    const uint64_t seen = wake::rousings();
    got = typed_keys().take_bytes(into);
    if (got > 0) return 0;
    wake::wait_roused(seen, 100);
    got = typed_keys().take_bytes(into);
    return got > 0 ? 0 : ERROR_OPERATION_ABORTED;
  }
  while (got < into.size()) {
    DWORD n = 0;
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(into.size() - got, largest_call));
    if (!ReadFile(handle_, into.data() + got, ask, &n, nullptr)) {
      const DWORD error = GetLastError();
      if (means_end_of_stream(error)) break;
      return error;
    }
    if (n == 0) break;
    got += n;
    host_position_ += n;
    // A stream gives what it has; only a file's short read is its end.
    if (!facts().disk) break;
  }
  return 0;
}

HostError HostOpenFile::write(std::span<const uint8_t> bytes, size_t& written) {
  written = 0;
  if (access_ == Access::read) return HostError::access_denied;
  while (written < bytes.size()) {
    DWORD n = 0;
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, largest_call));
    if (!WriteFile(handle_, bytes.data() + written, ask, &n, nullptr)) {
      const DWORD error = GetLastError();
      // A full disk keeps what went before and tells it by the count.
      if (means_full_medium(error)) return HostError::none;
      return host_error_of(error);
    }
    if (n == 0) return HostError::none;
    written += n;
    host_position_ += n;
  }
  return HostError::none;
}

HostError HostOpenFile::truncate_here() {
  if (access_ == Access::read) return HostError::access_denied;
  reserved_end_ = 0;  // a cut gives back what was reserved past it
  return SetEndOfFile(handle_) ? HostError::none : host_error_of(GetLastError());
}

// Room on the disk, allocated past the file's end without changing its
// size: the gathered blocks then cannot meet a full disk.
Reservation HostOpenFile::reserve(uint64_t bytes) {
  if (!facts().disk) return Reservation::not_possible;
  const uint64_t end = host_position_ + bytes;
  if (end < host_position_) return Reservation::not_possible;
  if (end <= reserved_end_) return Reservation::made;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) return Reservation::not_possible;
  FILE_ALLOCATION_INFO room{};
  room.AllocationSize.QuadPart = static_cast<LONGLONG>(std::max<uint64_t>(end, static_cast<uint64_t>(size.QuadPart)));
  if (!SetFileInformationByHandle(handle_, FileAllocationInfo, &room, sizeof room)) {
    return means_full_medium(GetLastError()) ? Reservation::no_room : Reservation::not_possible;
  }
  reserved_end_ = end;
  return Reservation::made;
}

// The room the caller may still take on the file's volume; a file has
// no size limit of its own here.
// The volume is looked up once, at the first reservation far ahead; its
// free room at each.
RoomBounds HostOpenFile::room_bounds() {
  RoomBounds bounds;
  if (volume_.empty()) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle_, path.data(),
                                             static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    if (length >= path.size()) {
      path.resize(length + 1);
      length = GetFinalPathNameByHandleW(handle_, path.data(), static_cast<DWORD>(path.size()),
                                         VOLUME_NAME_DOS);
    }
    if (length == 0 || length >= path.size()) return bounds;
    std::wstring volume(length + 1, L'\0');
    if (!GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
      return bounds;
    }
    volume.resize(wcslen(volume.c_str()));
    volume_ = std::move(volume);
  }
  ULARGE_INTEGER available{};
  if (GetDiskFreeSpaceExW(volume_.c_str(), &available, nullptr, nullptr)) {
    bounds.free = available.QuadPart;
  }
  return bounds;
}

void HostOpenFile::give_back_reserved() {
  if (reserved_end_ == 0) return;
  reserved_end_ = 0;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) return;
  FILE_ALLOCATION_INFO room{};
  room.AllocationSize = size;
  SetFileInformationByHandle(handle_, FileAllocationInfo, &room, sizeof room);
}

HostError HostOpenFile::seek(SeekOrigin origin, int64_t offset, uint64_t& position) {
  const DWORD method = origin == SeekOrigin::start     ? FILE_BEGIN
                       : origin == SeekOrigin::current ? FILE_CURRENT
                                                       : FILE_END;
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  LARGE_INTEGER at{};
  if (!SetFilePointerEx(handle_, to, &at, method)) return host_error_of(GetLastError());
  host_position_ = position = static_cast<uint64_t>(at.QuadPart);
  return HostError::none;
}

}  // namespace despacer
