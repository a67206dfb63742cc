/*
 * Keeps the names of folders already read: a path seen before is answered without a host call, a
 * new path to a known folder by its identity, and otherwise the folder is read through.
 */
#include "platform/posix/folder_cache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace despacer {

HostFolderCache::HostFolderCache() = default;
HostFolderCache::~HostFolderCache() = default;

// On nullptr `host_error` holds the errno and nothing is cached, so the next call tries again; on
// success it is left untouched.
FolderNames* HostFolderCache::names(const std::string& folder, int& host_error) {
  if (auto known = by_path_.find(folder); known != by_path_.end()) return known->second;

  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    host_error = errno;
    return nullptr;
  }
  struct stat facts {};
  if (fstat(dirfd(dir), &facts) != 0) {
    host_error = errno;
    closedir(dir);
    return nullptr;
  }
  const FileIdentity identity = identity_of(facts);
  if (auto same = by_identity_.find(identity); same != by_identity_.end()) {
    closedir(dir);
    by_path_.emplace(folder, same->second.get());
    return same->second.get();
  }

  std::vector<std::string> host_names;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno tells them apart.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") host_names.emplace_back(name);
  }
  const int read_error = errno;
  closedir(dir);
  if (read_error != 0) {
    host_error = read_error;
    return nullptr;
  }

  FolderNames* names =
      by_identity_.emplace(identity, std::make_unique<FolderNames>(host_names))
          .first->second.get();
  // Borrowed pointer: by_identity_ owns the object.
  by_path_.emplace(folder, names);
  return names;
}

}  // namespace despacer
