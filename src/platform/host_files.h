// The narrow interface below the DOS file system (dos_file_system.h):
// only what differs between hosts. A host lists a folder, looks up one
// entry, opens, creates and removes files, opens the host devices that
// stand for the DOS device names, and tells its facts (drives, current
// folders, how its folders match names). An open host file makes the
// raw calls of one handle. Every failure is told as a HostError, the
// host's own error numbers sorted once by the host; what DOS answers
// for each is the DOS file system's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/buffered_file.h"
#include "platform/host_error.h"
#include "platform/dos/dos_name_rules.h"
#include "platform/file_system.h"
#include "platform/read_ahead.h"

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
  // A folder, which DOS never opens as a file.
  bool folder = false;
  // No one may write it, whoever asks (the DOS read-only attribute).
  bool read_only = false;
};

// One open host file behind a DOS handle: its facts and the host's raw
// calls on it, each answering a HostError. What DOS makes of them (the
// read-ahead, the write-behind, the files open twice) is the DOS layer's
// (dos/dos_handle.h).
class HostFile {
 public:
  explicit HostFile(const HostFileFacts& facts) : facts_(facts) {}
  virtual ~HostFile() = default;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  const HostFileFacts& facts() const { return facts_; }

  // Reads as much as fits, up to the end of a file (a host may bring
  // less before it: the next read goes on from there); a stream or a
  // device gives what it has, waiting only when it has nothing. A
  // failure may come after some bytes, told in `got`.
  virtual HostError read(std::span<uint8_t> into, size_t& got) = 0;
  // A full disk is no error: `written` tells how much went. Never
  // called with 0 bytes for a disk file: that is truncate_here.
  virtual HostError write(std::span<const uint8_t> bytes, size_t& written) = 0;
  // Cuts a disk file at its position, with any room reserved past it.
  virtual HostError truncate_here() = 0;
  // Moves a disk file's position.
  virtual HostError seek(SeekOrigin origin, int64_t offset, uint64_t& position) = 0;
  // Where the host's file stands.
  virtual uint64_t position() const = 0;
  // Releases the host's file whatever the answer, and any lock held.
  virtual HostError close() = 0;
  // Marks the disk file as one a run writes, for as long as this open
  // lasts: another run's open of it, for any access, and its removal
  // are then refused. lock_violation or sharing_violation where another
  // open holds it so already; none where the host's file system keeps
  // no such locks (nothing is held then).
  virtual HostError hold_for_writing() = 0;
  // Whether another open holds the disk file for writing
  // (hold_for_writing): lock_violation or sharing_violation when it does.
  virtual HostError check_not_held() = 0;
  // Asked once, before a stream's first read: the host grows its pipe
  // towards `wanted` bytes where it can (never shrinking it), so that a
  // writer faster than the run fills more before it wakes the run, and
  // answers how much the stream holds then (64 KiB where it cannot
  // tell); 0 where the host reads a stream as asked, with no read-ahead.
  virtual size_t grow_stream(size_t /*wanted*/) { return 0; }

  // Room on the disk ahead of the file's position (BlockHost's
  // reserve, give_back_reserved, reserved_ahead and room_bounds).
  virtual Reservation reserve(uint64_t bytes) = 0;
  virtual void give_back_reserved() = 0;
  virtual uint64_t reserved_ahead() const { return 0; }
  virtual RoomBounds room_bounds() { return {}; }

 private:
  HostFileFacts facts_;
};

// One entry of a folder as the host lists it.
struct ListedEntry {
  std::string name;        // the host name
  std::string short_name;  // the volume's own short name; empty when none
};

// What the host tells of one entry without opening it.
struct EntryFacts {
  bool folder = false;
  // A regular file (not a folder, device or anything else).
  bool normal_file = false;
  // What the host hides from a listing (a dot-file, a hidden or system
  // file): find passes it by.
  bool hidden = false;
  bool read_only = false;
  FileIdentity identity;
};

// How a host's folders match names, and how its names are DOS bytes.
// Plain functions: the folder names use them for every comparison.
struct HostNaming {
  // The DOS bytes (code page 850) of a host name; false where some
  // character has none, `bytes` then holding "_" in its place.
  bool (*to_dos)(std::string_view host_name, std::string& bytes);
  // The host name made of DOS bytes.
  std::string (*from_dos)(std::string_view dos_bytes);
  // Orders two DOS names (a to z already upper case) as the host's
  // folders tell names apart: 0 where they take them for one.
  int (*compare_dos)(std::string_view a, std::string_view b);
  // The same for two host names.
  int (*compare_host)(std::string_view a, std::string_view b);
};

// Names that are bytes and are told apart byte for byte.
const HostNaming& byte_naming();

class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // Facts.
  // The current drive letter, upper case; one outside A to Z where the
  // current folder has no drive.
  virtual char current_drive() = 0;
  // The host folder that is the root of a drive ("/", "C:\"); nullopt
  // when there is no such drive.
  virtual std::optional<std::string> root_folder(char drive) = 0;
  // The drive's current folder: its root followed by the host names of
  // the folders on the way, each ended or begun by separator(); nullopt
  // where the drive has none.
  virtual std::optional<std::string> current_folder(char drive) = 0;
  // What joins a folder and a name in a host path.
  virtual char separator() const = 0;
  virtual const HostNaming& naming() const = 0;

  // Folders and entries, by host path.
  // All entries but "." and "..", in the order a find gives them, and
  // the folder's identity where the host has one.
  virtual HostError list_folder(const std::string& folder, std::vector<ListedEntry>& entries,
                                std::optional<FileIdentity>& identity) = 0;
  // One entry, found by its host name alone, without listing its folder.
  virtual HostError look_up(const std::string& path, EntryFacts& facts) = 0;
  // Whether the folders' names are bytes told apart byte for byte
  // (byte_naming) on a volume that gives no short names, so that the
  // DOS name of an entry may be proven by looking up a few names instead
  // of listing its folder (DosFileSystem::proven_own_name and
  // entry_by_look_up). false: every folder is listed.
  virtual bool names_provable_by_look_up() const { return false; }
  // Whether a folder holds an entry of this very name, a link that
  // leads nowhere included; unknown where the host cannot tell.
  enum class Presence : uint8_t { absent, present, unknown };
  virtual Presence entry_presence(const std::string& /*path*/) { return Presence::unknown; }
  // The entries of `folder` that list_folder would give whose host names
  // are `name` in some letter case (a to z only), in any order: a read
  // of the whole folder that keeps nothing else.
  virtual HostError list_spellings(const std::string& folder, std::string_view name,
                                   std::vector<std::string>& spellings);

  // Files. Opens an existing file or device node (compatibility
  // sharing: the host's own rules for who else may open it).
  // Never waits in the open (a FIFO without its other end, a line
  // without carrier) and never takes a terminal as the controlling one.
  virtual HostError open(const std::string& path, Access access,
                         std::unique_ptr<HostFile>& file) = 0;
  // Creates a file with normal attributes, for writing only; an entry of
  // that name answers HostError::exists.
  virtual HostError create(const std::string& path, std::unique_ptr<HostFile>& file) = 0;
  // Opens the host device that stands for a DOS device name; no_unit
  // where the host has none.
  virtual HostError open_device(dos_names::DosDevice device, Access access,
                                std::unique_ptr<HostFile>& file) = 0;
  // Removes the entry; a file that another open holds for writing
  // (HostFile::hold_for_writing) is refused with lock_violation or
  // sharing_violation, and no run can take it meanwhile.
  virtual HostError remove(const std::string& path) = 0;
};

}  // namespace despacer
