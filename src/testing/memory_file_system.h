// An in-memory file system for tests: one drive C:, folders and files,
// character devices, a disk that can run full, any DOS answer or
// extended error injected at any call, and faults of the host's own
// calls beneath the read-ahead and the write-behind.
//
// It is the program's own DOS file system (dos_file_system.h) over an
// in-memory host, so the DOS rules are the ones the real hosts get:
// entries have host names (long ones, any letter case) that are told
// apart byte for byte; create never replaces a file and hands it out
// for writing only; read-only files refuse writing and deleting.
#pragma once

#ifndef DESPACER_TESTING_LAYER
#error "the in-memory platform is for tests only"
#endif

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_file_system.h"

namespace despacer {

class MemoryHost;

class MemoryFileSystem final : public DosFileSystem {
 public:
  enum class Call : uint8_t {
    open, create, close, read, write, seek, device_info, set_raw_mode,
    identity, find, remove,
  };

  MemoryFileSystem();
  ~MemoryFileSystem() override;

  // Set-up. Paths are full paths from the root ("C:\WORK\X.TXT") whose
  // components are host names ("C:\WORK\notes.markdown"); an existing
  // folder on the way is matched without regard to case, and "/" is the
  // same as "\". A host name that differs from another only in letter
  // case is an entry of its own, as on a host that keeps case.
  // Inspection takes these paths or DOS names.
  void set_current_directory(std::string_view directory);  // "WORK\SUB"
  void add_folder(std::string_view path);  // parents are made as needed
  void add_file(std::string_view path, std::string_view bytes,
                bool read_only = false);
  // A second name for the file at `existing`, as a host's hard link.
  void add_link(std::string_view path, std::string_view existing);
  // A character device under this DOS device name ("NUL"), in every
  // folder, with any extension where the folder holds no entry of that
  // name; a device name with no device added is a unit that is not
  // there. It reads the bytes given by set_device_input (none at first),
  // as many as asked for, and keeps what is written to it. A stream is a
  // pipe to those who read it.
  void add_device(std::string_view name, bool console = false, bool stream = false);
  // A folder that may be passed but not listed, as a folder of mode 311
  // is to an ordinary user.
  void refuse_listing(std::string_view path);
  // A folder whose listing the host has no memory for (ENOMEM).
  void refuse_memory_to_listing(std::string_view path);
  void set_device_input(std::string_view name, std::string_view bytes);
  // Each read of the device brings at most the next of `sizes` bytes, in
  // turn, as a pipe brings what its writer has put in it so far.
  void set_device_read_sizes(std::string_view name, std::vector<size_t> sizes);
  // The stream's pipe is never grown, as when the user's pipe budget is
  // spent; its reads then take 64 KiB at most.
  void refuse_pipe_growth(std::string_view name);
  // `action` runs at each host read of the stream, the read that would
  // wait for its writer.
  void before_each_stream_read(std::string_view name, std::function<void()> action);
  // How much the stream's pipe holds at most.
  size_t pipe_size(std::string_view name) const;
  // Makes the file `size` bytes long without storing them: the bytes
  // past its stored ones read as zeros (a cheap file above 4 GiB).
  void set_sparse_size(std::string_view path, uint64_t size);
  // Bytes the disk can still take; a write beyond stores fewer bytes.
  void set_free_space(uint64_t bytes);
  // Room is promised to every reservation and not kept: the writes into
  // it then meet the full disk, as on a copy-on-write file system that
  // runs out of room for its own records.
  void break_reservations();
  // The disk tells `bytes` more room free than it takes, as a file
  // system that keeps room back for its own records, or one whose room
  // another writer takes at once: a reservation sized by what it tells
  // may find no room.
  void overstate_free_space(uint64_t bytes);
  void set_extended_errors(bool available);
  // Faults beneath the read-ahead and the write-behind, made by the
  // host's own calls, where nothing of the run looks: the batches of
  // whole lines go on as ever.
  // Each host read of the file brings at most the next of `sizes` bytes,
  // in turn, as a host may bring less than asked before the end.
  void set_host_read_sizes(std::string_view path, std::vector<size_t> sizes);
  // The host reads of the file fail at its byte `offset` (a device or
  // medium failure, as EIO), `times` times, -1 for every time: a read
  // that would take that byte brings the bytes before it and fails.
  void fail_host_reads(std::string_view path, uint64_t offset, int times);
  // A file-size limit, as one set on the running process: once
  // `after_host_reads` more host reads of files have been made, no
  // write stores a byte past `bytes` of its file and no room past it is
  // reserved; room reserved before stays promised, and the blocks
  // gathered into it meet the limit when they go out.
  void limit_file_size(uint64_t bytes, int after_host_reads = 0);
  // Every host write of a file (not a cut) fails, as with EIO, once
  // `after_host_writes` more have been made.
  void fail_host_writes(int after_host_writes);
  // The call of this kind that comes after `skip` further calls of it
  // answers `answer` once, without doing anything, and extended_error()
  // then gives `extended`. An answer with a critical notice models the
  // critical-error notice; a close answered so still gives up the handle.
  void inject(Call call, DosAnswer answer, uint16_t extended = 0,
              int skip = 0);
  // Runs `step` just before the call of this kind that comes after
  // `skip` further calls of it: the folders and files change behind the
  // run's back at that very moment (a file put in the place of the one
  // a check measured). An open_as counts as an open.
  void before_call(Call call, std::function<void()> step, int skip = 0);
  // The same disk as another run sees it: a file system of its own (its
  // handles, the folders it read, the files it holds as its output)
  // over these folders and files. It must not outlive this one.
  std::unique_ptr<FileSystem> another_run();

  // Inspection.
  // A file's bytes as its writers have written them, those still
  // gathered by a handle's write-behind included.
  std::optional<std::string> contents(std::string_view path) const;
  // What is on the disk: the bytes beneath any write-behind.
  std::optional<std::string> stored_contents(std::string_view path) const;
  // What has been written to a device, in order.
  std::string device_output(std::string_view name) const;
  bool exists(std::string_view path) const;
  // The host names in a folder, in byte order.
  std::vector<std::string> host_names(std::string_view folder) const;
  int calls(Call call) const;
  // The room of each reservation that the room the file held did not
  // cover, in order, those a file-size limit refused included.
  const std::vector<uint64_t>& reservations() const;
  // How the last component was spelled at each create, in order.
  const std::vector<std::string>& created_spellings() const;
  int open_handles() const;

  // FileSystem: each call counted, an injected answer given instead of
  // the call.
  DosAnswer open(std::string_view path, Access access, Lookup lookup,
                 Handle& handle) override;
  DosAnswer open_as(std::string_view path, Access access, const FileIdentity& expected,
                    Handle& handle) override;
  DosAnswer create(std::string_view path, std::string_view spelling,
                   Handle& handle) override;
  DosAnswer close(Handle handle) override;
  DosAnswer read(Handle handle, std::span<uint8_t> into, size_t& got) override;
  DosAnswer write(Handle handle, std::span<const uint8_t> bytes,
                  size_t& written) override;
  DosAnswer seek(Handle handle, SeekOrigin origin, int64_t offset,
                 uint64_t& position) override;
  DosAnswer device_info(Handle handle, DeviceInfo& info) override;
  DosAnswer set_raw_mode(Handle handle) override;
  DosAnswer identity(Handle handle, FileIdentity& id) override;
  DosAnswer find(std::string_view pattern,
                 std::vector<DirectoryEntry>& matches) override;
  DosAnswer remove(std::string_view path) override;
  // The transfers in place count a call a block, and those of many
  // blocks stop before the call an answer is injected for or a step
  // runs at: that one meets it as ever.
  DosAnswer read_in_place(Handle handle, size_t size, std::span<uint8_t> own, Waiting waiting,
                          BytesInPlace& got) override;
  RoomInPlace output_room(Handle handle) override;
  DosAnswer write_in_place(Handle handle, size_t size, size_t& written) override;
  bool has_extended_errors() override;

 private:
  // Counts the call and gives the answer injected for it, if any.
  bool injected(Call call, DosAnswer& answer);
  // How many calls of this kind may come before one that an answer is
  // injected for or a step runs at.
  size_t calls_free(Call call) const;
  // A change of the folders made by a test, which the run must see.
  void changed();

  explicit MemoryFileSystem(MemoryHost* host);
  MemoryHost& host_;
  struct Injection {
    Call call;
    int at_call;
    DosAnswer answer;
    uint16_t extended;
  };
  std::vector<Injection> injections_;
  struct Step {
    Call call;
    int at_call;
    std::function<void()> step;
  };
  std::vector<Step> steps_;
  std::vector<int> call_counts_;
  std::vector<std::string> spellings_;
  uint16_t injected_extended_ = 0;
  bool extended_errors_ = true;
};

}  // namespace despacer
