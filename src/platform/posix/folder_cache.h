// The DOS names of host folders' entries, made once per folder for the
// whole run, so that a name means the same file from the first open to
// the last delete.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace despacer {

// One folder's names. An entry whose own name is a valid DOS name is
// found under it, letter case aside; where several collide that way the
// first in byte order keeps it. Every other entry gets a numbered short
// name (NAME~1.EXT), unique in the folder. A long entry is also found
// under its shortened form when no other entry shortens to the same
// one, but only by a lookup that allows it.
class FolderNames {
 public:
  using Entries = std::map<std::string, std::string, std::less<>>;

  explicit FolderNames(const std::vector<std::string>& host_names);

  // The host name found under `component` (upper case), or nullptr.
  const std::string* find(std::string_view component, Lookup lookup) const;
  // The DOS name of a host entry, or nullptr.
  const std::string* dos_name_of(std::string_view host_name) const;
  // Host name to DOS name, in byte order of the host names.
  const Entries& entries() const { return by_host_; }

  // After this program made or removed an entry.
  void add(const std::string& host_name);
  void erase(std::string_view host_name);

 private:
  void give_numbered_name(const std::string& host_name);

  Entries by_host_;
  Entries by_dos_;
  // An empty host name marks a form that several entries shorten to.
  Entries by_shortened_;
  std::map<std::string, unsigned, std::less<>> next_number_;
};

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
  std::map<std::pair<uint64_t, uint64_t>, std::unique_ptr<FolderNames>> by_identity_;
  std::map<std::string, FolderNames*, std::less<>> by_path_;
};

}  // namespace despacer
