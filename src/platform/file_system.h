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

  // What a disk file opened for reading, or a stream, holds read
  // ahead: its last block read ahead whole (`taken` bytes of it had by
  // reads already), and the room of the buffer it lies in. A disk
  // file's reads take whole blocks across the ends of what is held; a
  // stream's take what is held, up to the size asked, and a read past
  // it waits. Empty where nothing is read ahead for the handle.
  struct HeldBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t taken = 0;
    size_t room = 0;
  };
  virtual HeldBytes read_ahead_held(Handle) { return {}; }
  // Reads have had the held bytes up to `taken` (read_ahead_held's
  // offsets): the same as reads of that many more bytes.
  virtual void take_read_ahead(Handle, size_t /*taken*/) {}
  // Where whole 512-byte blocks written to a disk file would only be
  // copied into its write-behind's gathering (buffered_file.h:
  // room_for_blocks): the room from `gathered` to `size`. Empty
  // otherwise.
  struct GatheringRoom {
    uint8_t* data = nullptr;
    size_t gathered = 0;
    size_t size = 0;
  };
  virtual GatheringRoom gathering_room(Handle) { return {}; }
  // `blocks` whole blocks were put at gathering_room's `gathered`: the
  // same as that many writes of one block each.
  virtual void blocks_gathered(Handle, size_t /*blocks*/) {}

  // Writes out what the write-behind of every open file has gathered
  // (the run pauses). Every operation on a file does so for that file.
  virtual void write_out_gathered() {}

  // The extended error of the last failed call (DOS 3 and later).
  virtual bool has_extended_errors() = 0;
  virtual uint16_t extended_error() = 0;
};

}  // namespace despacer
