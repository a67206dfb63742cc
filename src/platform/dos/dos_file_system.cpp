#include "platform/dos/dos_file_system.h"

#include <algorithm>
#include <utility>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_name_rules.h"

namespace despacer {
namespace {

using dos_names::is_separator;

constexpr HostErrorPlace at_last_component{dos::file_not_found, false};
constexpr HostErrorPlace on_the_way{dos::path_not_found, false};
constexpr HostErrorPlace at_a_device{dos::file_not_found, true};

// DOS gives 0 to 4 to the standard handles; ours follow them.
constexpr Handle first_handle = 5;

// Where more spellings than these would be looked up one by one, the
// folder is read once instead.
constexpr size_t most_look_up_letters = 4;
constexpr size_t most_look_ups = 63;

bool is_drive_letter(char c) { return c >= 'A' && c <= 'Z'; }

std::string lower_ascii(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool has_wildcard(std::string_view component) {
  return std::any_of(component.begin(), component.end(), dos_names::is_wildcard);
}

}  // namespace

DosFileSystem::DosFileSystem(std::unique_ptr<HostFiles> host)
    : owned_host_(std::move(host)), host_(*owned_host_) {}

DosFileSystem::~DosFileSystem() = default;

// --- Names and folders -------------------------------------------------

std::string DosFileSystem::child(const std::string& folder, std::string_view name) const {
  std::string path = folder;
  if (path.empty() || path.back() != host_.separator()) path += host_.separator();
  path += name;
  return path;
}

void DosFileSystem::forget_folders() {
  looked_up_.clear();
  folders_looked_at_.clear();
  folders_by_path_.clear();
  folders_by_identity_.clear();
  folders_.clear();
  dos_current_.clear();
  known_folders_.clear();
}

FolderNames* DosFileSystem::names_of(const std::string& folder, HostError& error) {
  if (auto known = folders_by_path_.find(folder); known != folders_by_path_.end()) {
    return known->second;
  }
  std::vector<ListedEntry> listed;
  std::optional<FileIdentity> identity;
  error = host_.list_folder(folder, listed, identity);
  if (error != HostError::none) return nullptr;
  if (identity) {
    // One folder reached by two paths shares its names.
    if (auto same = folders_by_identity_.find(*identity); same != folders_by_identity_.end()) {
      folders_by_path_.emplace(folder, same->second);
      return same->second;
    }
  }
  folders_.push_back(std::make_unique<FolderNames>(std::move(listed), host_.naming()));
  FolderNames* names = folders_.back().get();
  folders_by_path_.emplace(folder, names);
  if (identity) folders_by_identity_.emplace(*identity, names);
  return names;
}

// The current directory of a drive in DOS names: each folder on the way
// from the drive's root under the DOS name its parent's listing gives
// it, or, where the parent cannot be listed, the best guess the rules
// give. Each folder on the way is known by its DOS path from then on.
const std::optional<std::string>& DosFileSystem::dos_directory(char drive) {
  if (auto known = dos_current_.find(drive); known != dos_current_.end()) return known->second;
  std::optional<std::string> dos_form;
  const std::optional<std::string> root = host_.root_folder(drive);
  const std::optional<std::string> current =
      root ? host_.current_folder(drive) : std::nullopt;
  if (current && current->starts_with(*root)) {
    const std::string prefix = std::string(1, drive) + ":\\";
    std::string dos;
    std::string folder = *root;
    std::string_view rest = std::string_view(*current).substr(root->size());
    while (!rest.empty()) {
      const size_t cut = rest.find(host_.separator());
      const std::string_view part = rest.substr(0, cut);
      rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
      if (part.empty()) continue;
      if (!dos.empty()) dos += '\\';
      if (const std::optional<std::string> proven = proven_own_name(folder, part)) {
        dos += *proven;
        folder = child(folder, part);
        known_folders_.emplace(prefix + dos, folder);
        continue;
      }
      HostError error = HostError::none;
      FolderNames* names = names_of(folder, error);
      const FolderNames::Entry* entry = names != nullptr ? names->find_host(part) : nullptr;
      if (entry != nullptr) {
        dos += entry->dos_name;
        folder = child(folder, entry->listed.name);
      } else {
        std::string bytes;
        const bool whole = host_.naming().to_dos(part, bytes);
        std::optional<std::string> guess;
        if (whole) guess = dos_names::own_dos_name(bytes);
        if (whole && !guess) guess = dos_names::shortened_form(bytes);
        dos += guess ? *guess : dos_names::numbered_name(bytes, 1);
        folder = child(folder, part);
      }
      known_folders_.emplace(prefix + dos, folder);
    }
    dos_form = std::move(dos);
  }
  return dos_current_.emplace(drive, std::move(dos_form)).first->second;
}

// Where the host's names are its bytes and its volume gives no short
// names, an entry whose name, upper-cased, is a DOS name of its own has
// that name in its folder unless an entry spelled the same in other
// letter case comes before it in byte order: only such an entry can
// take the name first, and numbered names never take an own name. So
// those spellings are looked up one by one (a name in upper case needs
// none); where there are more than 63, the folder is read once for the
// entries spelled so. A folder listed already is asked instead.
std::optional<std::string> DosFileSystem::proven_own_name(const std::string& folder,
                                                          std::string_view part) {
  if (!proofs_apply(folder)) return std::nullopt;
  std::string bytes;
  if (!host_.naming().to_dos(part, bytes)) return std::nullopt;
  std::optional<std::string> own = dos_names::own_dos_name(bytes);
  if (!own) return std::nullopt;
  const std::optional<std::vector<std::string>> rivals =
      FolderNames::earlier_case_spellings(part, most_look_ups);
  if (!rivals) {
    std::vector<std::string> spellings;
    if (host_.list_spellings(folder, part, spellings) != HostError::none) return std::nullopt;
    const bool taken_first = std::any_of(spellings.begin(), spellings.end(),
                                         [&](const std::string& other) { return other < part; });
    return taken_first ? std::nullopt : own;
  }
  std::string path = child(folder, part);
  const size_t name_at = path.size() - part.size();
  for (const std::string& rival : *rivals) {
    path.replace(name_at, rival.size(), rival);
    if (host_.entry_presence(path) != HostFiles::Presence::absent) return std::nullopt;
  }
  return own;
}

bool DosFileSystem::proofs_apply(const std::string& folder) const {
  return prove_by_look_up_ && host_.names_provable_by_look_up() &&
         !folders_by_path_.contains(folder);
}

// On such a host the entry whose DOS name is a given valid name without
// a "~" (no numbered name has none) is the first in byte order of the
// entries spelled as that name in any letter case. Up to 16 spellings
// are looked up one by one, from upper case on; for more, the folder is
// read once for the entries spelled so and nothing else is kept. Where
// none is there, no entry has the name; only a shortened form could
// still find one, and only the listing tells those.
std::optional<std::optional<std::string>> DosFileSystem::entry_by_look_up(
    const std::string& folder, std::string_view component, Lookup lookup) {
  if (!proofs_apply(folder) || !dos_names::is_valid_component(component) ||
      component.find('~') != std::string_view::npos) {
    return std::nullopt;
  }
  std::pair<std::string, std::string> key(folder, component);
  if (const auto known = looked_up_.find(key); known != looked_up_.end()) {
    if (!known->second && lookup == Lookup::allow_shortened) return std::nullopt;
    return known->second;
  }
  std::string spelling = host_.naming().from_dos(component);
  std::vector<size_t> letters;
  for (size_t i = 0; i < spelling.size(); ++i) {
    if (upper_ascii(spelling[i]) != lower_ascii(spelling[i])) letters.push_back(i);
  }
  std::optional<std::string> first;
  if (letters.size() <= most_look_up_letters) {
    // Counting up, the first letter the highest bit: byte order, since
    // an upper-case letter comes before its lower case.
    std::string path = child(folder, spelling);
    const size_t name_at = path.size() - spelling.size();
    for (size_t cases = 0; cases < (size_t{1} << letters.size()) && !first; ++cases) {
      for (size_t k = 0; k < letters.size(); ++k) {
        char& c = path[name_at + letters[k]];
        c = ((cases >> (letters.size() - 1 - k)) & 1) != 0 ? lower_ascii(c) : upper_ascii(c);
      }
      switch (host_.entry_presence(path)) {
        case HostFiles::Presence::present: first = path.substr(name_at); break;
        case HostFiles::Presence::unknown: return std::nullopt;
        case HostFiles::Presence::absent: break;
      }
    }
  } else {
    std::vector<std::string> spellings;
    if (host_.list_spellings(folder, spelling, spellings) != HostError::none) return std::nullopt;
    const auto least = std::min_element(spellings.begin(), spellings.end());
    if (least != spellings.end()) first = std::move(*least);
  }
  looked_up_.emplace(std::move(key), first);
  if (!first && lookup == Lookup::allow_shortened) return std::nullopt;
  return first;
}

FolderNames* DosFileSystem::listing(Place& place) {
  if (!place.listed) {
    place.names = names_of(place.folder, place.listing_error);
    place.listed = true;
  }
  return place.names;
}

std::optional<std::string> DosFileSystem::look_up_unlisted(const std::string& folder,
                                                           std::string_view component,
                                                           std::string_view spelling,
                                                           bool folder_only,
                                                           EntryFacts& facts) {
  const HostNaming& naming = host_.naming();
  // The name a file made under this component would get, the component
  // as it stands, and in lower case, as hosts that keep letter case
  // mostly spell their names.
  std::string candidates[] = {naming.from_dos(dos_names::created_host_name(component, spelling)),
                              naming.from_dos(component), naming.from_dos(lower_ascii(component))};
  for (size_t i = 0; i < std::size(candidates); ++i) {
    const std::string& name = candidates[i];
    if (name.empty() || std::find(candidates, candidates + i, name) != candidates + i) continue;
    if (host_.look_up(child(folder, name), facts) != HostError::none) continue;
    if (folder_only && !facts.folder) continue;
    return name;
  }
  return std::nullopt;
}

std::optional<std::string> DosFileSystem::entry_in(Place& place, std::string_view component,
                                                   Lookup lookup, std::string_view spelling) {
  if (!place.listed) {
    if (auto proven = entry_by_look_up(place.folder, component, lookup)) return *proven;
  }
  if (listing(place) != nullptr) {
    const FolderNames::Entry* entry = place.names->find(component, lookup);
    if (entry == nullptr) return std::nullopt;
    return entry->listed.name;
  }
  if (place.listing_error == HostError::no_memory) return std::nullopt;
  EntryFacts facts;
  return look_up_unlisted(place.folder, component, spelling, false, facts);
}

DosAnswer DosFileSystem::not_found_in(const Place& place, uint16_t code) {
  if (place.listing_error == HostError::no_memory) {
    return fail_host(HostError::no_memory, at_last_component);
  }
  return refuse(code, code);
}

DosAnswer DosFileSystem::locate(std::string_view path, Place& place) {
  char drive = 0;
  if (path.size() >= 2 && path[1] == ':') {
    drive = upper_ascii(path[0]);
    path.remove_prefix(2);
  } else {
    drive = host_.current_drive();
  }
  if (!is_drive_letter(drive)) return refuse(dos::path_not_found, dos::path_not_found);
  const std::optional<std::string> root = host_.root_folder(drive);
  if (!root) return refuse(dos::path_not_found, dos::path_not_found);

  std::string dos;
  std::string host;
  if (path.empty() || !is_separator(path.front())) {
    const std::optional<std::string>& directory = dos_directory(drive);
    const std::optional<std::string> current = host_.current_folder(drive);
    if (!directory || !current) return refuse(dos::path_not_found, dos::path_not_found);
    dos = *directory;
    host = *current;
  } else {
    path.remove_prefix(1);
    host = *root;
  }
  const std::string prefix = std::string(1, drive) + ":\\";

  while (const std::optional<std::string> key = dos_names::take_folder(path)) {
    if (key->empty()) return refuse(dos::path_not_found, dos::path_not_found);
    if (!dos.empty()) dos += '\\';
    dos += *key;
    if (auto known = known_folders_.find(prefix + dos); known != known_folders_.end()) {
      host = known->second;
      continue;
    }
    HostError error = HostError::none;
    std::optional<std::optional<std::string>> proven =
        entry_by_look_up(host, *key, Lookup::allow_shortened);
    FolderNames* names = proven ? nullptr : names_of(host, error);
    std::optional<std::string> found;
    if (proven) {
      found = *proven;
    } else if (names != nullptr) {
      const FolderNames::Entry* entry = names->find(*key, Lookup::allow_shortened);
      if (entry != nullptr) found = entry->listed.name;
    } else if (error == HostError::access_denied) {
      // A folder that may be passed but not listed: the next folder is
      // looked up by the names it would have on the host.
      EntryFacts facts;
      found = look_up_unlisted(host, *key, {}, true, facts);
    } else {
      return fail_host(error, on_the_way);
    }
    if (!found) return refuse(dos::path_not_found, dos::path_not_found);
    host = child(host, *found);
    known_folders_.emplace(prefix + dos, host);
  }

  // A folder whose entries may be looked up is listed only where that
  // does not tell; one that is no folder is listed for its answer.
  EntryFacts facts;
  const bool looked_at = proofs_apply(host) &&
                         (folders_looked_at_.contains(host) ||
                          (host_.look_up(host, facts) == HostError::none && facts.folder &&
                           folders_looked_at_.insert(host).second));
  if (!looked_at) {
    HostError error = HostError::none;
    place.names = names_of(host, error);
    place.listed = true;
    if (place.names == nullptr && error != HostError::access_denied) {
      return fail_host(error, on_the_way);
    }
  }
  place.folder = std::move(host);
  place.pattern = upper_ascii(path);
  place.last = dos_names::lookup_form(path);
  if (place.last.empty()) return refuse(dos::path_not_found, dos::path_not_found);
  return DosAnswer::success();
}

// A bare device name always; one with an extension unless the folder
// has an entry of that name.
bool DosFileSystem::names_device(Place& place) {
  if (!dos_names::is_device_name(place.last)) return false;
  if (place.names != nullptr) return place.names->names_device(place.last);
  return dos_names::is_bare_device_name(place.last) ||
         !entry_in(place, place.last, Lookup::exact);
}

// --- Operations by name ------------------------------------------------

char DosFileSystem::current_drive() { return host_.current_drive(); }

std::optional<std::string> DosFileSystem::current_directory(char drive) {
  return dos_directory(upper_ascii(drive));
}

DosAnswer DosFileSystem::open_device(std::string_view name, Access access, Handle& handle) {
  const std::optional<dos_names::DosDevice> device = dos_names::device_of(name);
  std::unique_ptr<HostFile> opened;
  const HostError error = device ? host_.open_device(*device, access, opened) : HostError::no_unit;
  if (error != HostError::none) return fail_host(error, at_a_device);
  return adopt(std::move(opened), access, handle);
}

DosAnswer DosFileSystem::open(std::string_view path, Access access, Lookup lookup,
                              Handle& handle) {
  write_out_all();
  Place place;
  if (DosAnswer located = locate(path, place); !located.ok()) return located;
  if (names_device(place)) return open_device(place.last, access, handle);
  const std::optional<std::string> name = entry_in(place, place.last, lookup);
  if (!name) return not_found_in(place, dos::file_not_found);
  std::unique_ptr<HostFile> opened;
  const HostError error = host_.open(child(place.folder, *name), access, opened);
  if (error != HostError::none) return fail_host(error, at_last_component);
  return take_opened(std::move(opened), access, handle);
}

// The name is looked up first, so that a file put in the measured one's
// place is mostly not even opened; what the open gives is compared
// again, since the name may change between the two.
DosAnswer DosFileSystem::open_as(std::string_view path, Access access,
                                 const FileIdentity& expected, Handle& handle) {
  write_out_all();
  Place place;
  if (DosAnswer located = locate(path, place); !located.ok()) return located;
  const auto not_that_file = [this] { return refuse(dos::file_not_found, dos::file_not_found); };
  if (names_device(place)) return not_that_file();
  const std::optional<std::string> name = entry_in(place, place.last, Lookup::exact);
  if (!name) return not_found_in(place, dos::file_not_found);
  const std::string full = child(place.folder, *name);
  const auto still_there = [&] {
    EntryFacts facts;
    return host_.look_up(full, facts) == HostError::none && facts.normal_file &&
           facts.identity == expected;
  };
  if (!still_there()) return not_that_file();
  std::unique_ptr<HostFile> opened;
  if (const HostError error = host_.open(full, access, opened); error != HostError::none) {
    return still_there() ? fail_host(error, at_last_component) : not_that_file();
  }
  if (!opened->facts().disk || opened->facts().identity != expected) {
    opened->close();
    return not_that_file();
  }
  return take_opened(std::move(opened), access, handle);
}

DosAnswer DosFileSystem::take_opened(std::unique_ptr<HostFile> opened, Access access,
                                     Handle& handle) {
  // A folder is no file, and a file that no one may write is read-only
  // to DOS, whoever asks.
  const HostFileFacts& facts = opened->facts();
  if (facts.folder || (facts.read_only && access != Access::read)) {
    opened->close();
    return refuse(dos::access_denied, extended::access_denied);
  }
  // A file another run writes is refused to this one, for reading too;
  // one this run writes is held from every other. The run's own
  // handles on one file never hold it from each other: the services
  // tell such a file by its identity (55).
  if (facts.disk && !open_here(facts.identity)) {
    const HostError held =
        access == Access::read ? opened->check_not_held() : opened->hold_for_writing();
    if (held != HostError::none) {
      opened->close();
      return fail_host(held, at_last_component);
    }
  }
  return adopt(std::move(opened), access, handle);
}

bool DosFileSystem::open_here(const FileIdentity& identity) const {
  return std::any_of(files_.begin(), files_.end(), [&](const auto& other) {
    return other && other->facts().disk && other->facts().identity == identity;
  });
}

DosAnswer DosFileSystem::create(std::string_view path, std::string_view spelling,
                                Handle& handle) {
  write_out_all();
  Place place;
  if (DosAnswer located = locate(path, place); !located.ok()) return located;
  if (names_device(place)) return open_device(place.last, Access::write, handle);
  if (!dos_names::is_valid_component(place.last)) {
    return refuse(dos::access_denied, extended::access_denied);
  }
  if (entry_in(place, place.last, Lookup::exact, spelling)) {
    return fail_host(HostError::exists, at_last_component);
  }
  if (place.listing_error == HostError::no_memory) {
    return fail_host(HostError::no_memory, at_last_component);
  }
  const std::string host_name =
      host_.naming().from_dos(dos_names::created_host_name(place.last, spelling));
  std::unique_ptr<HostFile> created;
  const HostError error = host_.create(child(place.folder, host_name), created);
  if (error != HostError::none) return fail_host(error, on_the_way);
  if (place.names != nullptr) place.names->add({host_name, {}});
  // No other spelling was there: the new entry is the one the name finds.
  if (auto known = looked_up_.find(std::pair(place.folder, place.last)); known != looked_up_.end()) {
    known->second = host_name;
  }
  if (const HostError held = created->hold_for_writing(); held != HostError::none) {
    created->close();
    return fail_host(held, at_last_component);
  }
  return adopt(std::move(created), Access::write, handle);
}

DosAnswer DosFileSystem::find(std::string_view pattern, std::vector<DirectoryEntry>& matches) {
  matches.clear();
  write_out_all();
  Place place;
  if (DosAnswer located = locate(pattern, place); !located.ok()) return located;
  const auto take = [&](const std::string& host_name, const std::string& dos_name) {
    EntryFacts facts;
    if (host_.look_up(child(place.folder, host_name), facts) != HostError::none) return;
    if (!facts.normal_file || facts.hidden) return;
    matches.push_back({dos_name, facts.identity, facts.read_only});
  };
  if (listing(place) != nullptr) {
    const auto fits = [&](const std::string& name) {
      return !name.empty() &&
             dos_names::matches_pattern(place.pattern, name, host_.naming().compare_dos);
    };
    for (const FolderNames::Entry* entry : place.names->entries()) {
      if (fits(entry->dos_name)) {
        take(entry->listed.name, entry->dos_name);
      } else if (fits(entry->own_name)) {
        take(entry->listed.name, entry->own_name);
      }
    }
  } else {
    // Without a listing only a name without wildcards can be found.
    if (has_wildcard(place.pattern)) return refuse(dos::access_denied, extended::access_denied);
    if (const auto name = entry_in(place, place.last, Lookup::exact)) take(*name, place.last);
  }
  if (matches.empty()) return not_found_in(place, dos::no_more_files);
  return DosAnswer::success();
}

DosAnswer DosFileSystem::remove(std::string_view path) {
  write_out_all();
  Place place;
  if (DosAnswer located = locate(path, place); !located.ok()) return located;
  if (names_device(place)) return refuse(dos::access_denied, extended::access_denied);
  const std::optional<std::string> name = entry_in(place, place.last, Lookup::exact);
  if (!name) return not_found_in(place, dos::file_not_found);
  const std::string full = child(place.folder, *name);
  EntryFacts facts;
  if (const HostError error = host_.look_up(full, facts); error != HostError::none) {
    return fail_host(error, at_last_component);
  }
  // DOS refuses to delete a folder or a read-only file, whatever the
  // host would allow.
  if (facts.folder || facts.read_only) return refuse(dos::access_denied, extended::access_denied);
  if (const HostError error = host_.remove(full); error != HostError::none) {
    return fail_host(error, at_last_component);
  }
  if (place.names != nullptr) place.names->erase(*name);
  // As a listed folder forgets the name: no other spelling takes it.
  if (auto known = looked_up_.find(std::pair(place.folder, place.last)); known != looked_up_.end()) {
    known->second.reset();
  }
  return DosAnswer::success();
}

// --- The handle table --------------------------------------------------

DosAnswer DosFileSystem::adopt(std::unique_ptr<HostFile> host_file, Access access,
                               Handle& handle) {
  auto opened = std::make_unique<DosHandle>(std::move(host_file), access == Access::read);
  const HostFileFacts& facts = opened->facts();
  // A disk file already open through another handle shares the host
  // file with it.
  if (facts.disk) {
    const auto sharer = std::find_if(files_.begin(), files_.end(), [&](const auto& other) {
      return other && other->facts().disk && other->facts().identity == facts.identity;
    });
    if (sharer != files_.end()) opened->share_file_with(**sharer);
  }
  size_t index = 0;
  while (index < files_.size() && files_[index] != nullptr) ++index;
  if (index == files_.size()) {
    files_.push_back(std::move(opened));
  } else {
    files_[index] = std::move(opened);
  }
  handle = static_cast<Handle>(static_cast<size_t>(first_handle) + index);
  return DosAnswer::success();
}

DosHandle* DosFileSystem::file(Handle handle) {
  const int64_t index = int64_t{handle} - first_handle;
  if (index < 0 || index >= static_cast<int64_t>(files_.size())) return nullptr;
  return files_[static_cast<size_t>(index)].get();
}

DosHandle* DosFileSystem::written_out(Handle handle) {
  DosHandle* open_file = file(handle);
  if (open_file != nullptr) open_file->write_behind().write_out(*open_file);
  return open_file;
}

// Before an operation by name, which may meet a file being written.
void DosFileSystem::write_out_all() {
  for (const auto& open_file : files_) {
    if (open_file) open_file->write_behind().write_out(*open_file);
  }
}

void DosFileSystem::write_out_gathered() { write_out_all(); }

DosAnswer DosFileSystem::read_in_place(Handle handle, size_t size, std::span<uint8_t> own,
                                       Waiting waiting, BytesInPlace& got) {
  got = {};
  if (waiting == Waiting::never) {
    if (DosHandle* open_file = file(handle)) open_file->read_held_blocks(size, got.data, got.size);
    return DosAnswer::success();
  }
  DosHandle* open_file = written_out(handle);
  if (open_file == nullptr) return no_handle();
  HostError error = open_file->read_in_place(size, got.data, got.size);
  if (error == HostError::none && got.data == nullptr) {
    got.data = own.data();
    error = open_file->read(own.first(size), got.size);
  }
  return answer_to_read(*open_file, error);
}

FileSystem::RoomInPlace DosFileSystem::output_room(Handle handle) {
  DosHandle* open_file = file(handle);
  if (open_file == nullptr || !open_file->facts().disk) return {};
  BufferedFile& behind = open_file->write_behind();
  const std::span<uint8_t> room = behind.room();
  return {room.data(), room.size(), behind.blocks_free()};
}

DosAnswer DosFileSystem::write_in_place(Handle handle, size_t size, size_t& written) {
  written = 0;
  DosHandle* open_file = file(handle);
  if (open_file == nullptr) return no_handle();
  if (!open_file->facts().disk) return refuse(dos::invalid_function, dos::invalid_function);
  const HostError error = open_file->write_behind().write_in_place(*open_file, size, written);
  return answer_on(*open_file, error);
}

DosAnswer DosFileSystem::close(Handle handle) {
  DosHandle* open_file = file(handle);
  if (open_file == nullptr) return no_handle();
  const HostError finished = open_file->write_behind().finish(*open_file);
  const HostError host_error = open_file->close();
  const HostError error = finished != HostError::none ? finished : host_error;
  const bool device = !open_file->facts().disk;
  files_[static_cast<size_t>(handle - first_handle)].reset();
  if (error == HostError::none) return DosAnswer::success();
  return fail_host(error, {dos::file_not_found, device});
}

DosAnswer DosFileSystem::read(Handle handle, std::span<uint8_t> into, size_t& got) {
  got = 0;
  DosHandle* open_file = written_out(handle);
  if (open_file == nullptr) return no_handle();
  return answer_to_read(*open_file, open_file->read(into, got));
}

DosAnswer DosFileSystem::write(Handle handle, std::span<const uint8_t> bytes, size_t& written) {
  written = 0;
  DosHandle* open_file = file(handle);
  if (open_file == nullptr) return no_handle();
  const HostError error = open_file->facts().disk
                              ? open_file->write_behind().write(*open_file, bytes, written)
                              : open_file->write_to_device(bytes, written);
  return answer_on(*open_file, error);
}

DosAnswer DosFileSystem::seek(Handle handle, SeekOrigin origin, int64_t offset,
                              uint64_t& position) {
  DosHandle* open_file = written_out(handle);
  if (open_file == nullptr) return no_handle();
  const HostError error = open_file->seek(origin, offset, position);
  return answer_on(*open_file, error);
}

DosAnswer DosFileSystem::device_info(Handle handle, DeviceInfo& info) {
  DosHandle* open_file = written_out(handle);
  if (open_file == nullptr) return no_handle();
  const HostFileFacts& facts = open_file->facts();
  info.character_device = !facts.disk;
  info.console_input = info.console_output = facts.console;
  info.stream = facts.stream;
  return DosAnswer::success();
}

// Raw means no translation, and nothing here translates.
DosAnswer DosFileSystem::set_raw_mode(Handle handle) {
  if (file(handle) == nullptr) return no_handle();
  return DosAnswer::success();
}

DosAnswer DosFileSystem::identity(Handle handle, FileIdentity& id) {
  DosHandle* open_file = written_out(handle);
  if (open_file == nullptr) return no_handle();
  id = open_file->facts().identity;
  return DosAnswer::success();
}

// --- Answers -----------------------------------------------------------

DosAnswer DosFileSystem::fail(const DosFailure& failure) {
  last_extended_ = failure.extended;
  return failure.answer;
}

DosAnswer DosFileSystem::refuse(uint16_t code, uint16_t extended_code) {
  return fail(refused(code, extended_code));
}

DosAnswer DosFileSystem::fail_host(HostError error, HostErrorPlace place) {
  return fail(dos_failure(error, place));
}

DosAnswer DosFileSystem::fail_on(const DosHandle& open_file, HostError error) {
  return fail_host(error, {dos::file_not_found, !open_file.facts().disk});
}

DosAnswer DosFileSystem::answer_on(const DosHandle& open_file, HostError error) {
  return error == HostError::none ? DosAnswer::success() : fail_on(open_file, error);
}

// A read that waited and was given up is read again by the caller.
DosAnswer DosFileSystem::answer_to_read(const DosHandle& open_file, HostError error) {
  if (error == HostError::interrupted) return DosAnswer::error(dos::interrupted);
  return answer_on(open_file, error);
}

DosAnswer DosFileSystem::no_handle() {
  return refuse(dos::invalid_handle, dos::invalid_handle);
}

}  // namespace despacer
