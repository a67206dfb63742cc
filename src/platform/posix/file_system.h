// The host's folders as a DOS drive C: (the host's root folder): the
// DOS file system over the POSIX host's raw calls.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <string>

#include "platform/dos/dos_file_system.h"

namespace despacer {

class HostFileSystem final : public DosFileSystem {
 public:
  // `working_directory`: the host folder that is the current directory
  // of drive C: (the process's own when empty).
  explicit HostFileSystem(std::string working_directory = {});
};

}  // namespace despacer
