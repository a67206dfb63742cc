// The DOS names of one folder's host entries: which entries keep their
// own name, the numbered short names of the rest and the shortened forms
// a long name is also found under. Pure: the host reads the folder and
// hands its entries in.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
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
  // Whether `component` (upper case) opens a DOS device here: a bare
  // device name always; one with an extension ("NUL.TXT") unless an
  // entry of this folder has that very name, in any letter case.
  bool names_device(std::string_view component) const;
  // The DOS name of a host entry, or nullptr.
  const std::string* dos_name_of(std::string_view host_name) const;
  // Host name to DOS name, in byte order of the host names.
  const Entries& entries() const { return by_host_; }

  // After this program made or removed an entry.
  void add(const std::string& host_name);
  void erase(std::string_view host_name);

 private:
  // Gives an entry its own name when it has one that is still free.
  bool take_own_name(const std::string& host_name);
  void give_numbered_name(const std::string& host_name);

  Entries by_host_;
  Entries by_dos_;
  // An empty host name marks a form that several entries shorten to.
  Entries by_shortened_;
  std::map<std::string, unsigned, std::less<>> next_number_;
};

}  // namespace despacer
