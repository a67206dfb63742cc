/*
 * Gives every entry of a listed folder one DOS name and finds entries by DOS or Windows name. The
 * maps hold indexes into entries_, so nothing is ever taken out of that vector: erase only marks
 * the entry in gone_ and drops its map entries. The constructor names the whole list in passes,
 * strongest claim first; add does the same for a single newcomer. by_dos_ decides which names are
 * taken, and the other maps only offer further ways to an entry.
 */
#include "platform/windows/folder_table.h"

#include <windows.h>

#include "platform/ascii_case.h"
#include "platform/dos_name_rules.h"
#include "platform/windows/code_page.h"

namespace despacer {
namespace {

// No entry can have this index, so erase, which looks for an index, leaves such marks alone.
constexpr size_t ambiguous = SIZE_MAX;

// The entry's long name as DOS bytes; "_" stands for a character code
// page 850 lacks, which the numbered names turn into "_" anyway.
Cp850Text dos_bytes(const ListedEntry& listed) { return to_cp850(listed.name, '_'); }

bool same_host_name(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

FolderTable::FolderTable(std::vector<ListedEntry> listed) {
  entries_.reserve(listed.size());
  for (ListedEntry& entry : listed) entries_.push_back({std::move(entry), {}});
  gone_.assign(entries_.size(), false);

  // The volume's own short names first, then the own names: a numbered
  // name must never hide a file that is called that way.
  std::vector<size_t> without_name;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const ListedEntry& entry = entries_[i].listed;
    if (entry.short_name.empty()) continue;
    const Cp850Text short_bytes = to_cp850(entry.short_name, '_');
    std::string dos = upper_ascii(short_bytes.bytes);
    // The first entry to claim a name keeps it. One whose short name is already taken, or has a
    // character code page 850 lacks, keeps an empty dos_name and is dealt with by the next pass.
    if (!short_bytes.lacking && by_dos_.emplace(dos, i).second) {
      entries_[i].dos_name = std::move(dos);
    }
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].dos_name.empty()) continue;
    const Cp850Text bytes = dos_bytes(entries_[i].listed);
    auto own = bytes.lacking ? std::nullopt : dos_names::own_dos_name(bytes.bytes);
    if (own && by_dos_.emplace(*own, i).second) {
      entries_[i].dos_name = std::move(*own);
    } else {
      without_name.push_back(i);
    }
  }
  // Only now are all real names in by_dos_, which give_numbered_name checks against.
  for (const size_t i : without_name) give_numbered_name(i);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Cp850Text bytes = dos_bytes(entries_[i].listed);
    if (bytes.lacking) continue;
    auto own = dos_names::own_dos_name(bytes.bytes);
    // Runs after every entry has its DOS name, so that an own name is offered only where it leads
    // to no other entry.
    if (own && *own != entries_[i].dos_name && !by_dos_.contains(*own)) {
      by_own_name_.emplace(std::move(*own), i);
    }
  }

  for (size_t i = 0; i < entries_.size(); ++i) {
    const Cp850Text bytes = dos_bytes(entries_[i].listed);
    // An entry whose long name is its DOS name needs no second way in.
    if (bytes.lacking || upper_ascii(bytes.bytes) == entries_[i].dos_name) continue;
    auto form = dos_names::shortened_form(bytes.bytes);
    if (!form) continue;
    auto [place, fresh] = by_shortened_.emplace(std::move(*form), i);
    // If entries 2 and 5 shorten to the same form, the first stores 2 and the second replaces it
    // with the mark; a third one sets the mark again.
    if (!fresh) place->second = ambiguous;
  }
}

void FolderTable::give_numbered_name(size_t index) {
  const std::string bytes = dos_bytes(entries_[index].listed).bytes;
  // A reference into the map, so the count goes on at the next call for the same stem. With
  // numbers 1 and 2 taken, the loop settles on 3 and leaves 4 to start from next time.
  unsigned& number =
      next_number_.try_emplace(dos_names::numbered_stem(bytes), 1).first->second;
  std::string name;
  do {
    name = dos_names::numbered_name(bytes, number++);
  } while (by_dos_.contains(name));
  by_dos_.emplace(name, index);
  entries_[index].dos_name = std::move(name);
}

// gone_ needs no check here, as erase has removed the entry from the maps.
const FolderTable::Entry* FolderTable::find(std::string_view component, Lookup lookup) const {
  if (auto found = by_dos_.find(component); found != by_dos_.end()) {
    return &entries_[found->second];
  }
  if (auto own = by_own_name_.find(component); own != by_own_name_.end()) {
    return &entries_[own->second];
  }
  if (lookup == Lookup::exact) return nullptr;
  auto found = by_shortened_.find(component);
  if (found == by_shortened_.end() || found->second == ambiguous) return nullptr;
  return &entries_[found->second];
}

// A file reached only by its shortened form does not hide the device.
bool FolderTable::names_device(std::string_view component) const {
  if (!dos_names::is_device_name(component)) return false;
  return dos_names::is_bare_device_name(component) ||
         (!by_dos_.contains(component) && !by_own_name_.contains(component));
}

// Goes through the list in order and tests both names of an entry before moving on. Erased entries
// are passed over, so a removed name can be added again.
const FolderTable::Entry* FolderTable::find_host(std::wstring_view host_name) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (gone_[i]) continue;
    const ListedEntry& entry = entries_[i].listed;
    if (same_host_name(entry.name, host_name)) return &entries_[i];
    if (!entry.short_name.empty() && same_host_name(entry.short_name, host_name)) {
      return &entries_[i];
    }
  }
  return nullptr;
}

std::vector<const FolderTable::Entry*> FolderTable::entries() const {
  std::vector<const Entry*> all;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!gone_[i]) all.push_back(&entries_[i]);
  }
  return all;
}

// A name already present is left as it is. Growing entries_ may move it in memory, so pointers got
// earlier from find, find_host or entries must not be used after an add.
void FolderTable::add(ListedEntry listed) {
  if (find_host(listed.name) != nullptr) return;
  entries_.push_back({std::move(listed), {}});
  gone_.push_back(false);
  name_entry(entries_.size() - 1);
}

// Names already given stay put: a newcomer whose short or own name is taken falls through to the
// next way.
void FolderTable::name_entry(size_t index) {
  Entry& entry = entries_[index];
  if (!entry.listed.short_name.empty()) {
    const Cp850Text short_bytes = to_cp850(entry.listed.short_name, '_');
    std::string dos = upper_ascii(short_bytes.bytes);
    if (!short_bytes.lacking && by_dos_.emplace(dos, index).second) {
      entry.dos_name = std::move(dos);
      return;
    }
  }
  const Cp850Text bytes = dos_bytes(entry.listed);
  auto own = bytes.lacking ? std::nullopt : dos_names::own_dos_name(bytes.bytes);
  if (own && by_dos_.emplace(*own, index).second) {
    entry.dos_name = std::move(*own);
  } else {
    give_numbered_name(index);
  }
}

void FolderTable::erase(std::wstring_view host_name) {
  const Entry* found = find_host(host_name);
  if (found == nullptr) return;
  // find_host returns a pointer into entries_, so the difference is the index.
  const size_t index = static_cast<size_t>(found - entries_.data());
  gone_[index] = true;
  by_dos_.erase(entries_[index].dos_name);
  std::erase_if(by_own_name_, [index](const auto& own) { return own.second == index; });
  // A form it shared stays refused: nothing is found by a form that
  // once meant two files.
  for (auto it = by_shortened_.begin(); it != by_shortened_.end(); ++it) {
    if (it->second == index) {
      by_shortened_.erase(it);
      // An entry has at most one shortened form, so the search can end here.
      break;
    }
  }
}

}  // namespace despacer
