// The handle side of a host's file system: the table of open files
// behind the DOS handles and what each handle operation does with an
// open file, the same on every host. A host gives an open file as a
// HostFile, which makes the host's own calls, and its table from host
// errors to DOS answers; it keeps the operations by name for itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/buffered_file.h"
#include "platform/file_system.h"
#include "platform/host_failure.h"

namespace despacer {

struct HostFileFacts {
  FileIdentity identity;
  // A disk file: seekable, written through the write-behind.
  // Everything else (a pipe, a terminal or console, a port) is a
  // character device to DOS.
  bool disk = false;
  // The terminal or console.
  bool console = false;
  // A pipe, FIFO or socket: a read takes what it holds.
  bool stream = false;
};

// One open host file. Every call answers 0 or the host's error `Error`.
template <typename Error>
class HostFile : public BlockHost {
 public:
  explicit HostFile(const HostFileFacts& facts) : facts_(facts) {}
  virtual ~HostFile() {
    HostFile* before = next_sharer_;
    while (before->next_sharer_ != this) before = before->next_sharer_;
    before->next_sharer_ = next_sharer_;
  }
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  const HostFileFacts& facts() const { return facts_; }
  // The gathering of whole blocks in front of write().
  BufferedFile& write_behind() { return write_behind_; }
  // The host error of the last write_through, 0 when none.
  Error last_write_error() const { return last_write_error_; }

  // `got` short of the asked size only at the end of the file.
  virtual Error read(std::span<uint8_t> into, size_t& got) = 0;
  // A full disk is no error: `written` tells how much went. 0 bytes cut
  // a disk file at the current position.
  virtual Error write(std::span<const uint8_t> bytes, size_t& written) = 0;
  // A device stands at 0.
  virtual Error seek(SeekOrigin origin, int64_t offset, uint64_t& position) = 0;
  // Releases the host's file whatever the answer.
  virtual Error close() = 0;

  // BlockHost
  DosAnswer write_through(std::span<const uint8_t> bytes, size_t& written) final {
    last_write_error_ = write(bytes, written);
    return last_write_error_ == 0 ? DosAnswer::success() : DosAnswer::error(dos::access_denied);
  }

  // Joins the files open on the same host file as `other`: bytes
  // written or cut through one of them drop what the others read ahead,
  // so that their next read sees the file as it is now.
  void share_file_with(HostFile& other) {
    next_sharer_ = other.next_sharer_;
    other.next_sharer_ = this;
  }

 protected:
  // Before a write or a cut: the others open on the same host file
  // drop what they read ahead.
  void drop_sharers_read_ahead() {
    for (HostFile* other = next_sharer_; other != this; other = other->next_sharer_) {
      other->drop_read_ahead();
    }
  }

 private:
  // The host's file goes back to where the caller stands, in front of
  // the bytes read ahead, and they are forgotten.
  virtual void drop_read_ahead() = 0;

  HostFileFacts facts_;
  BufferedFile write_behind_;
  Error last_write_error_{};
  // The next file open on the same host file, in a ring; itself when
  // alone.
  HostFile* next_sharer_ = this;
};

template <typename Error>
class OpenFileSystem : public FileSystem {
 public:
  using File = HostFile<Error>;
  // The host's table of its errors.
  using ErrorTable = DosFailure (*)(Error, HostErrorPlace);

  DosAnswer close(Handle handle) override {
    File* open_file = file(handle);
    if (open_file == nullptr) return no_handle();
    const DosAnswer finished = open_file->write_behind().finish(*open_file);
    const Error write_error = open_file->last_write_error();
    const Error host_error = open_file->close();
    const bool device = !open_file->facts().disk;
    files_[static_cast<size_t>(handle - first_handle)].reset();
    if (!finished.ok()) {
      if (finished.notice != CriticalNotice::none) return finished;
      return fail_host(write_error, {dos::file_not_found, device});
    }
    if (host_error != 0) return fail_host(host_error, {dos::file_not_found, device});
    return DosAnswer::success();
  }

  DosAnswer read(Handle handle, std::span<uint8_t> into, size_t& got) override {
    got = 0;
    File* open_file = written_out(handle);
    if (open_file == nullptr) return no_handle();
    const Error host_error = open_file->read(into, got);
    if (host_error == interrupted_) return DosAnswer::error(dos::interrupted);
    return host_error == 0 ? DosAnswer::success() : fail_on(*open_file, host_error);
  }

  DosAnswer write(Handle handle, std::span<const uint8_t> bytes, size_t& written) override {
    written = 0;
    File* open_file = file(handle);
    if (open_file == nullptr) return no_handle();
    if (!open_file->facts().disk) {
      const Error host_error = open_file->write(bytes, written);
      return host_error == 0 ? DosAnswer::success() : fail_on(*open_file, host_error);
    }
    const DosAnswer answer = open_file->write_behind().write(*open_file, bytes, written);
    return answer.ok() ? answer : fail_on(*open_file, open_file->last_write_error());
  }

  DosAnswer seek(Handle handle, SeekOrigin origin, int64_t offset,
                 uint64_t& position) override {
    File* open_file = written_out(handle);
    if (open_file == nullptr) return no_handle();
    const Error host_error = open_file->seek(origin, offset, position);
    return host_error == 0 ? DosAnswer::success() : fail_on(*open_file, host_error);
  }

  DosAnswer device_info(Handle handle, DeviceInfo& info) override {
    File* open_file = written_out(handle);
    if (open_file == nullptr) return no_handle();
    const HostFileFacts& facts = open_file->facts();
    info.character_device = !facts.disk;
    info.console_input = info.console_output = facts.console;
    info.stream = facts.stream;
    return DosAnswer::success();
  }

  // Raw means no translation, and nothing here translates.
  DosAnswer set_raw_mode(Handle handle) override {
    if (file(handle) == nullptr) return no_handle();
    return DosAnswer::success();
  }

  DosAnswer identity(Handle handle, FileIdentity& id) override {
    File* open_file = written_out(handle);
    if (open_file == nullptr) return no_handle();
    id = open_file->facts().identity;
    return DosAnswer::success();
  }

  void write_out_gathered() override { write_out_all(); }
  bool has_extended_errors() override { return true; }
  uint16_t extended_error() override { return last_extended_; }

 protected:
  // `interrupted`: the host error of a read that a break or a rousing
  // gave up, answered as such and not as a failure.
  OpenFileSystem(ErrorTable errors, Error interrupted)
      : errors_(errors), interrupted_(interrupted) {}
  ~OpenFileSystem() override = default;

  // Answers a failure and keeps its extended error for extended_error.
  DosAnswer fail(const DosFailure& failure) {
    last_extended_ = failure.extended;
    return failure.answer;
  }
  DosAnswer refuse(uint16_t code, uint16_t extended_code) {
    return fail(refused(code, extended_code));
  }
  DosAnswer fail_host(Error host_error, HostErrorPlace place) {
    return fail(errors_(host_error, place));
  }

  // Takes over an opened file: the lowest free handle. A disk file
  // already open through another handle shares the host file with it.
  Handle adopt(std::unique_ptr<File> open_file) {
    const HostFileFacts& facts = open_file->facts();
    if (facts.disk) {
      const auto sharer = std::find_if(files_.begin(), files_.end(), [&](const auto& other) {
        return other && other->facts().disk && other->facts().identity == facts.identity;
      });
      if (sharer != files_.end()) open_file->share_file_with(**sharer);
    }
    size_t index = 0;
    while (index < files_.size() && files_[index] != nullptr) ++index;
    if (index == files_.size()) {
      files_.push_back(std::move(open_file));
    } else {
      files_[index] = std::move(open_file);
    }
    return static_cast<Handle>(static_cast<size_t>(first_handle) + index);
  }

  // Before an operation by name, which may meet a file being written.
  void write_out_all() {
    for (const auto& open_file : files_) {
      if (open_file) open_file->write_behind().write_out(*open_file);
    }
  }

 private:
  // DOS gives 0 to 4 to the standard handles; ours follow them.
  static constexpr Handle first_handle = 5;

  File* file(Handle handle) {
    const int64_t index = int64_t{handle} - first_handle;
    if (index < 0 || index >= static_cast<int64_t>(files_.size())) return nullptr;
    return files_[static_cast<size_t>(index)].get();
  }
  // The file of a handle, with what its write-behind gathered written
  // out first: every operation but a write sees the file as written.
  File* written_out(Handle handle) {
    File* open_file = file(handle);
    if (open_file != nullptr) open_file->write_behind().write_out(*open_file);
    return open_file;
  }
  DosAnswer no_handle() { return refuse(dos::invalid_handle, dos::invalid_handle); }
  DosAnswer fail_on(const File& open_file, Error host_error) {
    return fail_host(host_error, {dos::file_not_found, !open_file.facts().disk});
  }

  ErrorTable errors_;
  Error interrupted_;
  std::vector<std::unique_ptr<File>> files_;
  uint16_t last_extended_ = extended::none;
};

}  // namespace despacer
