// The DOS file system, the same on every host: the walk of a normalised
// name over the host's folders (drive, current directory, each folder on
// the way), the DOS names of every folder read (read once for the whole
// run), the device names, the rules for opening, creating, finding and
// removing, the table of open handles and the extended error of the
// last failure. Beneath it a host gives only its raw calls (HostFiles).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/dos/dos_handle.h"
#include "platform/dos/folder_names.h"
#include "platform/dos/host_failure.h"
#include "platform/host_files.h"

namespace despacer {

class DosFileSystem : public FileSystem {
 public:
  explicit DosFileSystem(std::unique_ptr<HostFiles> host);
  ~DosFileSystem() override;
  DosFileSystem(const DosFileSystem&) = delete;
  DosFileSystem& operator=(const DosFileSystem&) = delete;

  char current_drive() override;
  std::optional<std::string> current_directory(char drive) override;
  DosAnswer open(std::string_view path, Access access, Lookup lookup, Handle& handle) override;
  DosAnswer open_as(std::string_view path, Access access, const FileIdentity& expected,
                    Handle& handle) override;
  DosAnswer create(std::string_view path, std::string_view spelling, Handle& handle) override;
  DosAnswer close(Handle handle) override;
  DosAnswer read(Handle handle, std::span<uint8_t> into, size_t& got) override;
  DosAnswer write(Handle handle, std::span<const uint8_t> bytes, size_t& written) override;
  DosAnswer seek(Handle handle, SeekOrigin origin, int64_t offset, uint64_t& position) override;
  DosAnswer device_info(Handle handle, DeviceInfo& info) override;
  DosAnswer set_raw_mode(Handle handle) override;
  DosAnswer identity(Handle handle, FileIdentity& id) override;
  DosAnswer find(std::string_view pattern, std::vector<DirectoryEntry>& matches) override;
  DosAnswer remove(std::string_view path) override;
  void write_out_gathered() override;
  DosAnswer read_in_place(Handle handle, size_t size, std::span<uint8_t> own, Waiting waiting,
                          BytesInPlace& got) override;
  RoomInPlace output_room(Handle handle) override;
  DosAnswer write_in_place(Handle handle, size_t size, size_t& written) override;
  bool has_extended_errors() override { return true; }
  uint16_t extended_error() override { return last_extended_; }

  // Off: every DOS name comes from the listing of its folder, none is
  // proven by looking up names (what the proofs must always agree
  // with). Every folder read so far is forgotten.
  void prove_names_by_look_up(bool on) {
    forget_folders();
    prove_by_look_up_ = on;
  }

  // What the write-behind of each open disk file holds gathered: `seen`
  // (the host file, the bytes, which belong where it stands) for each
  // that holds any.
  template <typename Seen>
  void each_gathering(Seen seen) const {
    for (const std::unique_ptr<DosHandle>& open_file : files_) {
      if (!open_file) continue;
      const std::span<const uint8_t> pending = open_file->write_behind().pending();
      if (!pending.empty()) seen(open_file->host(), pending);
    }
  }

 protected:
  // For a platform that answers a call itself (a test's injected
  // answer): the extended error that goes with it.
  void set_extended_error(uint16_t extended_code) { last_extended_ = extended_code; }
  // Forgets every folder read: the folders changed behind the run's back.
  void forget_folders();

 private:
  // Where a DOS path ends up: the host folder that holds its last
  // component, that folder's names and the component.
  struct Place {
    std::string folder;
    // Whether the folder was listed; until then its entries are looked
    // up one by one where that proves what the listing would give
    // (entry_by_look_up), and it is listed where it does not.
    bool listed = false;
    // nullptr for a folder not listed, or one that may be passed but
    // not listed: its entries are looked up one by one.
    FolderNames* names = nullptr;
    // Why the folder could not be listed: a host without the memory for
    // it is answered as such, never by looking its entries up instead.
    HostError listing_error = HostError::none;
    std::string pattern;  // the last component, upper case, as written
    std::string last;     // the same as a name to look up
  };

  DosAnswer locate(std::string_view path, Place& place);
  // The answer for a name the place does not hold: `code`, or memory
  // refused where the folder's listing was refused it.
  DosAnswer not_found_in(const Place& place, uint16_t code);
  // Whether the place's last component opens a DOS device.
  bool names_device(Place& place);
  // The place's folder listed, now if not yet; nullptr where it may be
  // passed but not listed (or listing failed since).
  FolderNames* listing(Place& place);
  // Whether entries of `folder` may be looked up instead of listing it:
  // the host allows the proofs and the folder was not listed already.
  bool proofs_apply(const std::string& folder) const;
  // The names of a host folder, read once; nullptr with the host's
  // answer when it cannot be listed.
  FolderNames* names_of(const std::string& folder, HostError& error);
  const std::optional<std::string>& dos_directory(char drive);
  // The DOS name of the entry `part` of `folder` where it is its own DOS
  // name and a few look-ups prove that no entry takes it first; nullopt
  // where only the listing tells.
  std::optional<std::string> proven_own_name(const std::string& folder, std::string_view part);
  // The host name under which `component` is found in the place's
  // folder, or nullopt. In a folder that cannot be listed, the host is
  // asked for the names the component would have on the host.
  std::optional<std::string> entry_in(Place& place, std::string_view component,
                                      Lookup lookup, std::string_view spelling = {});
  // The host name of the entry whose DOS name is `component` (its
  // lookup form) in `folder`, told by looking up its spellings in every
  // letter case, without the listing: the inner nullopt where there is
  // certainly none, the outer where only the listing tells.
  std::optional<std::optional<std::string>> entry_by_look_up(const std::string& folder,
                                                             std::string_view component,
                                                             Lookup lookup);
  std::optional<std::string> look_up_unlisted(const std::string& folder,
                                              std::string_view component,
                                              std::string_view spelling, bool folder_only,
                                              EntryFacts& facts);
  std::string child(const std::string& folder, std::string_view name) const;

  DosAnswer open_device(std::string_view name, Access access, Handle& handle);
  // An opened host file as DOS takes it: a folder or a read-only file
  // refused for writing, a disk file held for writing or found held by
  // another run.
  DosAnswer take_opened(std::unique_ptr<HostFile> opened, Access access, Handle& handle);
  // Whether one of the run's own handles is on this host file.
  bool open_here(const FileIdentity& identity) const;
  DosAnswer adopt(std::unique_ptr<HostFile> file, Access access, Handle& handle);
  DosHandle* file(Handle handle);
  // The file of a handle, with what its write-behind gathered written
  // out first: every operation but a write sees the file as written.
  DosHandle* written_out(Handle handle);
  void write_out_all();

  DosAnswer fail(const DosFailure& failure);
  DosAnswer refuse(uint16_t code, uint16_t extended_code);
  DosAnswer fail_host(HostError error, HostErrorPlace place);
  DosAnswer fail_on(const DosHandle& open_file, HostError error);
  // Success, or the failure of a call on the handle.
  DosAnswer answer_on(const DosHandle& open_file, HostError error);
  DosAnswer answer_to_read(const DosHandle& open_file, HostError error);
  DosAnswer no_handle();

  std::unique_ptr<HostFiles> owned_host_;
  HostFiles& host_;
  uint16_t last_extended_ = extended::none;
  bool prove_by_look_up_ = true;
  std::vector<std::unique_ptr<DosHandle>> files_;

  std::map<std::string, FolderNames*, std::less<>> folders_by_path_;
  std::map<FileIdentity, FolderNames*> folders_by_identity_;
  std::vector<std::unique_ptr<FolderNames>> folders_;
  // Per drive, its current directory in DOS names.
  std::map<char, std::optional<std::string>> dos_current_;
  // What the look-ups of a name's spellings told, by host folder and DOS
  // name, kept for the run as a listing is, and the host folders found
  // to be folders: each is asked once.
  std::map<std::pair<std::string, std::string>, std::optional<std::string>, std::less<>>
      looked_up_;
  std::set<std::string, std::less<>> folders_looked_at_;
  // DOS folder paths met so far ("C:\HOME\USER") and their host folders.
  std::map<std::string, std::string, std::less<>> known_folders_;
};

}  // namespace despacer
