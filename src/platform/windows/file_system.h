// The Windows folders as DOS drives: real drive letters, each drive's
// own current directory, names matched as the volume matches them
// (without regard to case, beyond ASCII too), and the volume's short
// names where it has them: the DOS file system over the Windows host's
// raw calls.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <string>

#include "platform/dos/dos_file_system.h"
#include "platform/host_files.h"

namespace despacer {

// Host names are UTF-8 (unpaired surrogates kept, as WTF-8) on the DOS
// side and UTF-16 for Windows; DOS names are code page 850; both are
// compared as NTFS compares names (CompareStringOrdinal, case ignored).
const HostNaming& windows_naming();

class HostFileSystem final : public DosFileSystem {
 public:
  // `working_directory`: a folder with a drive letter that stands for
  // the current directory of its drive, that drive being the current
  // one (the process's own when empty).
  explicit HostFileSystem(std::wstring working_directory = {});

  // The letter current_drive gives when the current directory has no
  // drive letter (a UNC path such as \\server\share): no current
  // directory goes with it, so a name relative to it is refused with
  // 68, as for a drive that is not there.
  static constexpr char no_drive = '@';
};

}  // namespace despacer
