/*
 * Builds a two-way map between host and DOS names, then answers lookups from it. Own names are
 * claimed first, numbered names follow, and shortened forms are collected last. Adding or erasing
 * an entry changes by_host_ and by_dos_ together, so they mirror each other; by_shortened_ is
 * filled only by the constructor and afterwards can only lose entries.
 */
#include "platform/folder_names.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/dos_name_rules.h"

namespace despacer {

FolderNames::FolderNames(const std::vector<std::string>& host_names) {
  // Sorting makes the outcome independent of the listing order. A host name listed twice would
  // fail take_own_name the second time and leave a stray numbered name in by_dos_, so duplicates
  // go first.
  std::vector<std::string> sorted = host_names;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

  std::vector<const std::string*> without_own_name;
  for (const std::string& host : sorted) {
    if (!take_own_name(host)) without_own_name.push_back(&host);
  }
  // Numbers go out only once every own name is taken, so that no
  // numbered name can hide a file that is called that way.
  for (const std::string* host : without_own_name) give_numbered_name(*host);
  for (const std::string* host : without_own_name) {
    auto form = dos_names::shortened_form(*host);
    if (!form) continue;
    // The first entry stores its form, a second one clears it, and a third finds the key still
    // there and clears it again, so a shared form never becomes usable.
    auto [place, fresh] = by_shortened_.emplace(std::move(*form), *host);
    if (!fresh) place->second.clear();
  }
}

bool FolderNames::take_own_name(const std::string& host_name) {
  std::optional<std::string> own = dos_names::own_dos_name(host_name);
  // The emplace both tests and claims the name: an earlier holder stays untouched.
  if (!own || !by_dos_.emplace(*own, host_name).second) return false;
  by_host_.emplace(host_name, std::move(*own));
  return true;
}

void FolderNames::give_numbered_name(const std::string& host_name) {
  // A reference into the map, so the count persists per stem: if number 1 is taken, 2 is given and
  // the next entry starts at 3.
  unsigned& number = next_number_.try_emplace(dos_names::numbered_stem(host_name), 1)
                         .first->second;
  std::string name;
  do {
    name = dos_names::numbered_name(host_name, number++);
  } while (by_dos_.contains(name));
  by_dos_.emplace(name, host_name);
  by_host_.emplace(host_name, std::move(name));
}

const std::string* FolderNames::find(std::string_view component, Lookup lookup) const {
  if (auto found = by_dos_.find(component); found != by_dos_.end()) return &found->second;
  if (lookup == Lookup::exact) return nullptr;
  auto found = by_shortened_.find(component);
  if (found == by_shortened_.end() || found->second.empty()) return nullptr;
  return &found->second;
}

bool FolderNames::names_device(std::string_view component) const {
  if (!dos_names::is_device_name(component)) return false;
  return dos_names::is_bare_device_name(component) || !by_dos_.contains(component);
}

const std::string* FolderNames::dos_name_of(std::string_view host_name) const {
  auto found = by_host_.find(host_name);
  return found == by_host_.end() ? nullptr : &found->second;
}

void FolderNames::add(const std::string& host_name) {
  if (by_host_.contains(host_name)) return;
  if (!take_own_name(host_name)) give_numbered_name(host_name);
}

void FolderNames::erase(std::string_view name) {
  const std::string host_name(name);  // `name` may live in one of the maps
  auto entry = by_host_.find(host_name);
  if (entry == by_host_.end()) return;
  // Must precede the erase from by_host_, which owns the key used here.
  by_dos_.erase(entry->second);
  // A form it shared stays refused: nothing is found by a form that
  // once meant two files.
  if (auto form = dos_names::shortened_form(host_name)) {
    auto shortened = by_shortened_.find(*form);
    // The form may belong to another entry, since add records none.
    if (shortened != by_shortened_.end() && shortened->second == host_name) {
      by_shortened_.erase(shortened);
    }
  }
  by_host_.erase(entry);
}

}  // namespace despacer
