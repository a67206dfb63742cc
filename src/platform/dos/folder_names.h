// The DOS names of one folder's host entries, made once per folder for
// the whole run. An entry the volume gave a short name is found under
// that name; an entry whose own name is a valid DOS name under it
// (letter case aside, padding blanks and a trailing dot aside), where
// several collide that way the first in byte order of the host names;
// every other entry gets a numbered short name (NAME~1.EXT), unique in
// the folder, that never takes a name the volume gave or a file's own.
// A long entry is also found under its shortened form (what typing the
// long name gives) when no other entry shortens to the same one, but
// only by a lookup that allows it. Names are compared as the host's
// folders compare them (HostNaming).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/host_files.h"

namespace despacer {

class FolderNames {
 public:
  struct Entry {
    ListedEntry listed;
    std::string dos_name;
    // The entry's own name where the volume's short name is its DOS
    // name and the own name finds it too; empty otherwise.
    std::string own_name;
  };

  // `listed` in the order a find gives them.
  explicit FolderNames(std::vector<ListedEntry> listed,
                       const HostNaming& naming = byte_naming());
  FolderNames(const FolderNames&) = delete;
  FolderNames& operator=(const FolderNames&) = delete;

  // The entry found under `component` (its lookup form), or nullptr.
  const Entry* find(std::string_view component, Lookup lookup) const;
  // Whether `component` (its lookup form) opens a DOS device here: a
  // bare device name always; one with an extension ("NUL.TXT") unless
  // an entry of this folder has that very name.
  bool names_device(std::string_view component) const;
  // The entry whose host name or short name is `host_name`, as the host
  // compares host names, or nullptr.
  const Entry* find_host(std::string_view host_name) const;
  // Every entry in the order listed, those made since at the end,
  // erased ones left out.
  std::vector<const Entry*> entries() const;

  // After this program made or removed an entry.
  void add(ListedEntry listed);
  void erase(std::string_view host_name);

  // The host names that would take `host_name`'s own DOS name from it
  // where names are bytes told apart byte for byte (byte_naming) and the
  // volume gives no short names: its spellings in other letter case (a
  // to z only) that come before it in byte order. An entry of a folder
  // whose own name is a DOS name has that name unless an entry of one
  // of these spellings is there too, whatever else the folder holds.
  // Empty for a name without lower-case letters; nullopt where there
  // would be more than `most`.
  static std::optional<std::vector<std::string>> earlier_case_spellings(
      std::string_view host_name, size_t most);

 private:
  struct Order {
    using is_transparent = void;
    int (*compare)(std::string_view, std::string_view);
    bool operator()(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }
  };
  using Index = std::map<std::string, size_t, Order>;

  bool take_short_name(size_t index);
  bool take_own_name(size_t index);
  void give_numbered_name(size_t index);
  // The entry's host name as DOS bytes, nullopt where some character
  // has none.
  std::optional<std::string> dos_bytes(size_t index) const;

  HostNaming naming_;
  std::vector<Entry> entries_;
  std::vector<bool> gone_;
  Index by_dos_;
  // Own names of entries the volume gave a short name as well (wine
  // gives one to "Con.c"): they find the entry too, where free.
  Index by_own_name_;
  // SIZE_MAX marks a form that several entries shorten to.
  Index by_shortened_;
  Index by_host_;
  std::map<std::string, unsigned, Order> next_number_;
};

}  // namespace despacer
