// The DOS file services that the text-file service relies on, abstract
// so that the services can run against the host's folders or against an
// in-memory file system in tests.
//
// Every path handed in is a normalised DOS name ("C:\WORK\X.TXT", with
// "\" or "/" as written); how it maps onto the host is the
// implementation's business.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_answer.h"

namespace despacer {

using Handle = int32_t;

enum class Access : uint8_t { read, write, read_write };

// Whether a long host name may also be found under its shortened 8.3
// form. Only reading and folders on the way allow it, so nothing is
// ever written over or deleted under a name the user did not type.
enum class Lookup : uint8_t { exact, allow_shortened };

enum class SeekOrigin : uint8_t { start, current, end };

// Which host file a handle or directory entry is, whatever its name.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t node = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

struct DeviceInfo {
  bool character_device = false;
  bool console_input = false;
  bool console_output = false;
  // A pipe, FIFO or socket: a read takes what it holds, as many bytes
  // as asked for, and waits only when it holds none.
  bool stream = false;
};

struct DirectoryEntry {
  std::string dos_name;  // last component only, e.g. "X.TXT"
  FileIdentity identity;
  bool read_only = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The current drive letter, upper case.
  virtual char current_drive() = 0;
  // The current directory of a drive, without drive and leading "\"
  // ("" for the root, "WORK\SUB" otherwise); nullopt when there is no
  // such drive.
  virtual std::optional<std::string> current_directory(char drive) = 0;

  // Opens an existing file (compatibility sharing mode). A read-only
  // file (one that no one may write, whoever asks) is refused for
  // Access::write and Access::read_write, a folder for every access. A
  // DOS device name (NUL, CON, AUX, ...) opens the device in every
  // folder that exists; with an extension only where the folder holds
  // no entry of that name.
  //
  // A disk file opened for writing is held as a run's output while the
  // handle lasts: another run's open of it, for any access, and its
  // removal answer access denied with a lock or sharing conflict
  // (extended 33 or 32). The run's own handles never hold it from each
  // other.
  virtual DosAnswer open(std::string_view path, Access access, Lookup lookup,
                         Handle& handle) = 0;
  // Opens the existing file at `path` only where it is the host file
  // `expected` (identity() of an earlier handle), held as open holds
  // it. Anything else found there (another file, a device, nothing)
  // answers file not found and is left as it is: nothing is written,
  // and no FIFO or terminal is waited on or taken as the controlling
  // terminal.
  virtual DosAnswer open_as(std::string_view path, Access access, const FileIdentity& expected,
                            Handle& handle) = 0;
  // Creates a file with normal attributes and length 0 and hands it out
  // for writing only. It replaces nothing: a name that is there already
  // answers access denied (the caller only creates after open answered
  // "not found"). `spelling` is how the last component should be
  // written on a host that keeps letter case (empty: as in `path`).
  virtual DosAnswer create(std::string_view path, std::string_view spelling,
                           Handle& handle) = 0;
  virtual DosAnswer close(Handle handle) = 0;
  virtual DosAnswer read(Handle handle, std::span<uint8_t> into,
                         size_t& got) = 0;
  // A write of 0 bytes cuts the file at the current position. Whole
  // 512-byte blocks of a disk file may be gathered (buffered_file.h):
  // a full disk is still told at the block that meets it.
  virtual DosAnswer write(Handle handle, std::span<const uint8_t> bytes,
                          size_t& written) = 0;
  virtual DosAnswer seek(Handle handle, SeekOrigin origin, int64_t offset,
                         uint64_t& position) = 0;
  virtual DosAnswer device_info(Handle handle, DeviceInfo& info) = 0;
  virtual DosAnswer set_raw_mode(Handle handle) = 0;
  virtual DosAnswer identity(Handle handle, FileIdentity& id) = 0;

  // Find first / find next over normal files (read-only ones included;
  // hidden, system and folders not) whose name matches the last
  // component of `pattern` ("*" and "?" as DOS matches them). All
  // matches in the order the directory gives them; no match answers
  // dos::no_more_files.
  virtual DosAnswer find(std::string_view pattern,
                         std::vector<DirectoryEntry>& matches) = 0;
  // Deletes a file by its exact name; a read-only file, a folder or a
  // device answers access denied, and so does a file another run holds
  // as its output (with a lock or sharing conflict).
  virtual DosAnswer remove(std::string_view path) = 0;

  // The transfers in place: a handle's bytes lie in one buffer of the
  // file system's per direction (the read-ahead of a disk file opened
  // for reading or of a stream, the write-behind of a disk file opened
  // for writing), and the caller reads and writes them there instead of
  // in a buffer of its own. Each is the same as the transfer it stands
  // for, call for call: a transfer of k blocks of 512 bytes at once is
  // k transfers of one block, in turn, and a failure, a full disk or a
  // file-size limit is met at the block it hits.
  static constexpr size_t block_size = 512;
  // The one-block calls a transfer of `bytes` stands for, and the most a
  // transfer of `calls` of them moves.
  static constexpr size_t calls_for(size_t bytes) { return (bytes + block_size - 1) / block_size; }
  static constexpr size_t bytes_for(size_t calls) {
    return calls > SIZE_MAX / block_size ? SIZE_MAX : calls * block_size;
  }
  // The most a handle gathers before it writes out: blocks written
  // since the last write-out may yet be refused by it, so many at most.
  static constexpr size_t most_gathered = 256 * 1024;
  // How far past the bytes given in place, or the room, the caller may
  // read (and in the room write); nothing there counts.
  static constexpr size_t in_place_slack = 64;
  struct BytesInPlace {
    const uint8_t* data = nullptr;
    size_t size = 0;
  };
  enum class Waiting : uint8_t { allowed, never };
  // Reads `size` bytes as read() does, and leaves them where they lie:
  // at `got.data`, until the next operation on the handle. Where the
  // handle has no such buffer (a device, a file opened for writing),
  // they are read into `own` (room for `size` bytes at least) instead.
  // Waiting::never: only what the next reads of one block each would
  // give without a host call, in turn, up to `size` bytes: whole blocks
  // of a disk file, what a stream holds; nothing where there is no such
  // buffer. They lie right behind the bytes the handle's last read in
  // place gave, and a block whose read would fail is left to the next
  // read, which meets the failure.
  virtual DosAnswer read_in_place(Handle handle, size_t size, std::span<uint8_t> own,
                                  Waiting waiting, BytesInPlace& got) {
    got = {};
    if (waiting == Waiting::never) return DosAnswer::success();
    got.data = own.data();
    return read(handle, own.first(size), got.size);
  }
  struct RoomInPlace {
    uint8_t* data = nullptr;
    size_t size = 0;
    // Whole blocks from `data` on that write_in_place only gathers: no
    // full disk, size limit or failure can meet them there.
    size_t blocks_free = 0;
  };
  // Where the next bytes written to a disk file opened for writing go:
  // bytes put there are the caller's until write_in_place takes them,
  // and stay where they are until then (an ordinary write of a block
  // goes through the room). Empty for any other handle, or where the
  // file system keeps no room: write() is the way then.
  virtual RoomInPlace output_room(Handle /*handle*/) { return {}; }
  // Writes the first `size` bytes put at output_room(handle), as write()
  // of those bytes would. After whole blocks that went the room lies
  // right behind them, what was put past them still at its start.
  virtual DosAnswer write_in_place(Handle /*handle*/, size_t /*size*/, size_t& written) {
    written = 0;
    return DosAnswer::error(dos::invalid_function);
  }

  // Writes out what the write-behind of every open file has gathered
  // (the run pauses). Every operation on a file does so for that file.
  virtual void write_out_gathered() {}

  // The extended error of the last failed call (DOS 3 and later).
  virtual bool has_extended_errors() = 0;
  virtual uint16_t extended_error() = 0;
};

}  // namespace despacer
