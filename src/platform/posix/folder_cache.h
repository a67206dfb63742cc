// The host folders read so far, each read once for the whole run, so
// that a name means the same file from the first open to the last
// delete.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/folder_names.h"

namespace despacer {

// Which file a host's facts about it name, whatever its name.
inline FileIdentity identity_of(const struct stat& facts) {
  return {static_cast<uint64_t>(facts.st_dev), static_cast<uint64_t>(facts.st_ino)};
}

// The folders read so far, by host path and by identity (one folder
// reached by two paths shares its names).
class HostFolderCache {
 public:
  HostFolderCache();
  ~HostFolderCache();
  HostFolderCache(const HostFolderCache&) = delete;
  HostFolderCache& operator=(const HostFolderCache&) = delete;

  // The names of the folder at the absolute host path `folder`; nullptr
  // with the host's error number in `host_error` when it cannot be read.
  FolderNames* names(const std::string& folder, int& host_error);

 private:
  std::map<FileIdentity, std::unique_ptr<FolderNames>> by_identity_;
  std::map<std::string, FolderNames*, std::less<>> by_path_;
};

}  // namespace despacer
