// The in-memory file system, with the break key pressed at the n-th read
// of a file: the run breaks at the statement check that follows.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "testing/memory_file_system.h"
#include "testing/memory_keyboard.h"

namespace despacer::testing {

// Passes each call straight on to the MemoryFileSystem it wraps. Only read and read_in_place do
// more: they share one running count of reads, and the key goes into the keyboard when that count
// reaches break_at_read.
class BreakAtRead final : public FileSystem {
 public:
  BreakAtRead(MemoryFileSystem& files, MemoryKeyboard& keyboard)
      : files_(files), keyboard_(keyboard) {}
  // Counted from 1 over the life of the object, across all handles. A number the count has already
  // passed presses nothing and no longer limits read_in_place.
  int break_at_read = 0;  // 0: never

  char current_drive() override { return files_.current_drive(); }
  std::optional<std::string> current_directory(char drive) override {
    return files_.current_directory(drive);
  }
  DosAnswer open(std::string_view path, Access access, Lookup lookup,
                 Handle& handle) override {
    return files_.open(path, access, lookup, handle);
  }
  DosAnswer open_as(std::string_view path, Access access, const FileIdentity& expected,
                    Handle& handle) override {
    return files_.open_as(path, access, expected, handle);
  }
  DosAnswer create(std::string_view path, std::string_view spelling,
                   Handle& handle) override {
    return files_.create(path, spelling, handle);
  }
  DosAnswer close(Handle handle) override { return files_.close(handle); }
  DosAnswer read(Handle handle, std::span<uint8_t> into, size_t& got) override {
    // The count goes up before the comparison, so the first read is number 1 and a setting of 0
    // never matches. The key is pressed before the read is passed on, so that read still takes
    // place.
    if (++reads_ == break_at_read) keyboard_.press({KeyKind::break_key});
    return files_.read(handle, into, got);
  }
  DosAnswer write(Handle handle, std::span<const uint8_t> bytes, size_t& written) override {
    return files_.write(handle, bytes, written);
  }
  DosAnswer seek(Handle handle, SeekOrigin origin, int64_t offset,
                 uint64_t& position) override {
    return files_.seek(handle, origin, offset, position);
  }
  DosAnswer device_info(Handle handle, DeviceInfo& info) override {
    return files_.device_info(handle, info);
  }
  DosAnswer set_raw_mode(Handle handle) override { return files_.set_raw_mode(handle); }
  DosAnswer identity(Handle handle, FileIdentity& id) override {
    return files_.identity(handle, id);
  }
  DosAnswer find(std::string_view pattern, std::vector<DirectoryEntry>& matches) override {
    return files_.find(pattern, matches);
  }
  DosAnswer remove(std::string_view path) override { return files_.remove(path); }
  // A read of k blocks at once is k reads: it stops before the one the
  // key is pressed at.
  DosAnswer read_in_place(Handle handle, size_t size, std::span<uint8_t> own, Waiting waiting,
                          BytesInPlace& got) override {
    // A read that may wait counts as one, whatever its size, and can itself be the one that
    // presses the key.
    if (waiting == Waiting::allowed) {
      if (++reads_ == break_at_read) keyboard_.press({KeyKind::break_key});
      return files_.read_in_place(handle, size, own, waiting, got);
    }
    // This way never presses the key, so it must leave the chosen read to a later call. With
    // break_at_read 5 and 2 reads counted, free is 2: the size is cut to the bytes of two blocks,
    // reads 3 and 4. With 4 counted, free is 0 and nothing is asked for. Once the count has
    // reached the number, the size passes uncut.
    if (break_at_read != 0 && reads_ < break_at_read) {
      const int free = break_at_read - reads_ - 1;
      size = free <= 0 ? 0 : std::min(size, bytes_for(static_cast<size_t>(free)));
    }
    const DosAnswer answer = files_.read_in_place(handle, size, own, waiting, got);
    // Counts by what was delivered, not by what was asked for, so a short answer moves the count
    // on only by the reads it stands for.
    reads_ += static_cast<int>(calls_for(got.size));
    return answer;
  }
  RoomInPlace output_room(Handle handle) override { return files_.output_room(handle); }
  DosAnswer write_in_place(Handle handle, size_t size, size_t& written) override {
    return files_.write_in_place(handle, size, written);
  }
  void write_out_gathered() override { files_.write_out_gathered(); }
  bool has_extended_errors() override { return files_.has_extended_errors(); }
  uint16_t extended_error() override { return files_.extended_error(); }

 private:
  // Both are borrowed and must outlive this object.
  MemoryFileSystem& files_;
  MemoryKeyboard& keyboard_;
  int reads_ = 0;
};

}  // namespace despacer::testing
