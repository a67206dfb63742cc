// The DOS names of one Windows folder's entries, made once per folder
// for the whole run. An entry the volume gave a short name is found
// under that name; an entry whose own name is a valid DOS name under
// it, letter case aside; every other entry (a volume without short
// names) gets a numbered short name in the NAME~1.EXT manner that never
// takes a name the volume gave. A long entry is also found under its
// shortened form (what typing the long name gives) when no other entry
// shortens to the same one, but only by a lookup that allows it. An
// entry that has a short name and a valid own name is found under both.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace despacer {

struct ListedEntry {
  std::wstring name;        // the entry's own (long) name
  std::wstring short_name;  // the volume's short name; empty when it has none
  uint32_t attributes = 0;  // FILE_ATTRIBUTE_*
};

class FolderTable {
 public:
  struct Entry {
    ListedEntry listed;
    std::string dos_name;
  };

  explicit FolderTable(std::vector<ListedEntry> listed);

  // The entry found under `component` (upper case), or nullptr.
  const Entry* find(std::string_view component, Lookup lookup) const;
  // Whether `component` (upper case) opens a DOS device here: a bare
  // device name always; one with an extension ("NUL.TXT") unless an
  // entry of this folder has that very name.
  bool names_device(std::string_view component) const;
  // The entry whose own or short name is `host_name`, letter case aside.
  const Entry* find_host(std::wstring_view host_name) const;
  // Every entry, in the order the folder listed them; erased ones are
  // left out.
  std::vector<const Entry*> entries() const;

  // After this program made or removed an entry.
  void add(ListedEntry listed);
  void erase(std::wstring_view host_name);

 private:
  void name_entry(size_t index);
  void give_numbered_name(size_t index);

  std::vector<Entry> entries_;
  std::vector<bool> gone_;
  std::map<std::string, size_t, std::less<>> by_dos_;
  // Own names of entries the volume gave a short name as well (wine
  // gives one to "Con.c"): they find the entry too, where free.
  std::map<std::string, size_t, std::less<>> by_own_name_;
  // SIZE_MAX marks a form that several entries shorten to.
  std::map<std::string, size_t, std::less<>> by_shortened_;
  std::map<std::string, unsigned, std::less<>> next_number_;
};

}  // namespace despacer
