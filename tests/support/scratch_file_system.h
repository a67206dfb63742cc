// A file system whose current directory is a fresh, empty scratch
// folder, with the few set-up steps the file-system contract needs, so
// that one suite runs on every implementation: the in-memory one and
// the host's. Each host's tests provide make_host_scratch_file_system.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace despacer::testing {

class ScratchFileSystem {
 public:
  virtual ~ScratchFileSystem() = default;

  virtual FileSystem& files() = 0;
  // A file system over the same folders whose current directory is the
  // folder `name` below the scratch folder (host names, "/" between
  // them); with `every_folder_listed`, every DOS name comes from the
  // listing of its folder, none is proven by looking up names. Valid
  // until the next call.
  virtual FileSystem& files_in(std::string_view name, bool every_folder_listed) = 0;

  // Set-up and inspection by host names below the scratch folder, "/"
  // between folders ("Documents/notes.markdown"). Set-up comes before
  // the file system first looks into a folder: a host reads each folder
  // once for the whole run.
  virtual void make_folder(std::string_view name) = 0;
  // A read-only file is one that no one may write.
  virtual void make_file(std::string_view name, std::string_view bytes,
                         bool read_only = false) = 0;
  // A second name for an existing file (a hard link); false where the
  // host has none.
  virtual bool make_link(std::string_view name, std::string_view existing) = 0;
  // A new file with these bytes put in the place of the file `name`: made
  // beside it and renamed over it, so that it is another file.
  virtual void replace_file(std::string_view name, std::string_view bytes) = 0;
  // A second name of `existing` put in the place of the file `name` (a
  // hard link renamed over it); false where the host has no links.
  virtual bool replace_with_link(std::string_view name, std::string_view existing) = 0;
  // Another run's file system over the same folders and files: handles
  // and files held as an output of its own. It must not outlive this.
  virtual std::unique_ptr<FileSystem> another_run() = 0;
  virtual std::optional<std::string> contents(std::string_view name) = 0;
  // The host names in a folder ("" for the scratch folder), in byte order.
  virtual std::vector<std::string> host_names(std::string_view folder) = 0;
  // A folder on a disk of its own with about `bytes` of room; false
  // where this file system cannot have one here.
  virtual bool make_small_disk(std::string_view name, uint64_t bytes) = 0;
  // Makes the folder `name`, with all it holds already, one that may
  // be passed but not listed (mode 311 to an ordinary user); false
  // where no listing is refused here (root passes every right, wine
  // shows no traverse right).
  virtual bool make_unlistable(std::string_view /*name*/) { return false; }

  // Runs `step` on this file system as a run without any console meets
  // it, started detached with every standard stream redirected: on the
  // POSIX host a session of its own with no controlling terminal (what
  // setsid makes), on Windows a process with no console, in memory a
  // machine without a CON device. Gives what `step` gave back, nullopt
  // where no such run can be had here. `step` tells what it found only
  // by what it gives back: it may run in a process of its own.
  virtual std::optional<std::string> without_console(
      const std::function<std::string(FileSystem&)>& step) = 0;

  // The DOS name the volume itself gives the long host name `name` (its
  // short name), or `numbered` where the volume gives none and the
  // numbered mapping names the entry.
  virtual std::string short_name(std::string_view /*name*/, std::string_view numbered) {
    return std::string(numbered);
  }
  // The DOS bytes a name typed in UTF-8 is on this host (code page 850
  // on Windows, the bytes as they are elsewhere).
  virtual std::string dos_bytes(std::string_view typed) { return std::string(typed); }
  // Whether the host's folders take letters beyond ASCII without regard
  // to case (NTFS does; the POSIX hosts tell them apart byte for byte).
  virtual bool matches_case_beyond_ascii() { return false; }
  // Whether a file open for writing may be opened for writing once more
  // at the same time; false where a writer keeps every other writer out
  // (Windows share modes), which then meets a sharing conflict.
  virtual bool second_writer_allowed() { return true; }
};

// The host's file system in a fresh scratch folder of the host's own.
std::unique_ptr<ScratchFileSystem> make_host_scratch_file_system();

// The in-memory file system with the scratch folder C:\SCRATCH and the
// device NUL.
std::unique_ptr<ScratchFileSystem> make_memory_scratch_file_system();

}  // namespace despacer::testing
