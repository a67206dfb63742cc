// The host's folders as a DOS drive C: (the host's root folder), with
// DOS names made for every entry, once per folder.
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

class HostFileSystem final : public OpenFileSystem<int> {
 public:
  // `working_directory`: the host folder that is the current directory
  // of drive C: (the process's own when empty).
  explicit HostFileSystem(std::string working_directory = {});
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

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace despacer
