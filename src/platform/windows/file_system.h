// The Windows folders as DOS drives: real drive letters, each drive's
// own current directory, names matched without regard to case, and DOS
// names for every entry (the volume's short names where it has them),
// made once per folder.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/open_file_system.h"

namespace despacer {

class HostFileSystem final : public OpenFileSystem<uint32_t> {
 public:
  // `working_directory`: a folder with a drive letter that stands for
  // the current directory of its drive, that drive being the current
  // one (the process's own when empty).
  explicit HostFileSystem(std::wstring working_directory = {});
  ~HostFileSystem() override;

  char current_drive() override;
  std::optional<std::string> current_directory(char drive) override;
  DosAnswer open(std::string_view path, Access access, Lookup lookup,
                 Handle& handle) override;
  DosAnswer create(std::string_view path, std::string_view spelling,
                   Handle& handle) override;
  DosAnswer find(std::string_view pattern,
                 std::vector<DirectoryEntry>& matches) override;
  DosAnswer remove(std::string_view path) override;

  // The letter current_drive gives when the current directory has no
  // drive letter (a UNC path such as \\server\share): no current
  // directory goes with it, so a name relative to it is refused with
  // 68, as for a drive that is not there.
  static constexpr char no_drive = '@';

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace despacer
