// Sizes and positions are 64 bits even on a 32-bit host.
#define _FILE_OFFSET_BITS 64

#include "platform/posix/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <utility>

#include "platform/ascii_case.h"
#include "platform/dos_name_rules.h"
#include "platform/posix/devices.h"
#include "platform/posix/error_map.h"
#include "platform/posix/folder_cache.h"
#include "platform/posix/interrupted.h"
#include "platform/posix/open_file.h"

namespace despacer {
namespace {

using dos_names::is_separator;

constexpr HostErrorPlace at_last_component{dos::file_not_found, false};
constexpr HostErrorPlace on_the_way{dos::path_not_found, false};

std::string host_child(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// "." and ".." taken out, no doubled or trailing "/"; "" when `path` is
// not absolute.
std::string tidy_host_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return {};
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string tidy;
  for (std::string_view part : parts) {
    tidy += '/';
    tidy += part;
  }
  return tidy.empty() ? "/" : tidy;
}

std::optional<std::string> process_working_directory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

std::optional<std::string> absolute_working_directory(const std::string& given) {
  if (!given.empty() && given.front() == '/') return tidy_host_path(given);
  auto process = process_working_directory();
  if (!process || process->front() != '/') return std::nullopt;
  return tidy_host_path(given.empty() ? *process : *process + "/" + given);
}

// The DOS name of a folder on the way to the working directory when its
// parent cannot be read: the best guess the rules give.
std::string guessed_dos_name(std::string_view host_name) {
  if (auto own = dos_names::own_dos_name(host_name)) return *own;
  if (auto form = dos_names::shortened_form(host_name)) return *form;
  return dos_names::numbered_name(host_name, 1);
}

// The DOS read-only attribute: the mode gives no one write permission.
// The caller's own rights do not count: root may write such a file, DOS
// would not.
bool is_read_only(const struct stat& facts) {
  return (facts.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

struct HostFileSystem::State {
  // Where a DOS path ends up: the host folder that holds its last
  // component, that folder's names and the component.
  struct Place {
    std::string folder;
    FolderNames* names = nullptr;
    std::string pattern;  // the last component, upper case, as written
    std::string last;     // the same as a name to look up
  };

  std::optional<std::string> host_working_directory;
  std::optional<std::string> dos_working_directory;
  bool working_directory_named = false;
  HostFolderCache folders;
  // DOS folder paths met so far ("HOME\USER") and their host folders.
  std::map<std::string, std::string, std::less<>> known_folders;

  // The handle side: the open files and the last extended error.
  HostFileSystem& owner;

  explicit State(HostFileSystem& file_system) : owner(file_system) {}

  DosAnswer refuse(uint16_t code, uint16_t extended_code) {
    return owner.refuse(code, extended_code);
  }
  DosAnswer fail_host(int host_error, HostErrorPlace place) {
    return owner.fail_host(host_error, place);
  }

  void name_working_directory();
  DosAnswer locate(std::string_view path, Place& place);
  DosAnswer open_host(const std::string& path, int flags, Access access,
                      HostErrorPlace place, Handle& handle);
  DosAnswer open_device(std::string_view name, Access access, Handle& handle);
  DosAnswer adopt(int descriptor, Access access, bool device, Handle& handle);

};

void HostFileSystem::State::name_working_directory() {
  if (working_directory_named) return;
  working_directory_named = true;
  if (!host_working_directory) return;

  std::string dos;
  std::string host = "/";
  std::string_view rest = *host_working_directory;
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the "/"
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash);
    if (part.empty()) break;  // the root itself
    int host_error = 0;
    FolderNames* names = folders.names(host, host_error);
    const std::string* own = names != nullptr ? names->dos_name_of(part) : nullptr;
    if (!dos.empty()) dos += '\\';
    dos += own != nullptr ? *own : guessed_dos_name(part);
    host = host_child(host, part);
    known_folders.emplace(dos, host);
  }
  dos_working_directory = std::move(dos);
}

DosAnswer HostFileSystem::State::locate(std::string_view path, Place& place) {
  if (path.size() >= 2 && path[1] == ':') {
    if (path[0] != 'C' && path[0] != 'c') {
      return refuse(dos::path_not_found, dos::path_not_found);
    }
    path.remove_prefix(2);
  }

  std::string dos;
  std::string host = "/";
  if (path.empty() || !is_separator(path.front())) {
    name_working_directory();
    if (!dos_working_directory) return refuse(dos::path_not_found, dos::path_not_found);
    dos = *dos_working_directory;
    host = *host_working_directory;
  } else {
    path.remove_prefix(1);
  }

  while (const std::optional<std::string> key = dos_names::take_folder(path)) {
    if (key->empty()) return refuse(dos::path_not_found, dos::path_not_found);
    if (!dos.empty()) dos += '\\';
    dos += *key;
    if (auto known = known_folders.find(dos); known != known_folders.end()) {
      host = known->second;
      continue;
    }
    int host_error = 0;
    FolderNames* names = folders.names(host, host_error);
    if (names == nullptr) return fail_host(host_error, on_the_way);
    const std::string* found = names->find(*key, Lookup::allow_shortened);
    if (found == nullptr) return refuse(dos::path_not_found, dos::path_not_found);
    host = host_child(host, *found);
    known_folders.emplace(dos, host);
  }

  int host_error = 0;
  place.names = folders.names(host, host_error);
  if (place.names == nullptr) return fail_host(host_error, on_the_way);
  place.folder = std::move(host);
  place.pattern = upper_ascii(path);
  place.last = dos_names::lookup_form(path);
  if (place.last.empty()) return refuse(dos::path_not_found, dos::path_not_found);
  return DosAnswer::success();
}

DosAnswer HostFileSystem::State::adopt(int descriptor, Access access, bool device,
                                       Handle& handle) {
  struct stat facts {};
  if (fstat(descriptor, &facts) != 0) {
    const int host_error = errno;
    ::close(descriptor);
    return fail_host(host_error, {dos::file_not_found, device});
  }
  // A directory is no file, and a file that no one may write is
  // read-only to DOS, whoever asks.
  if (S_ISDIR(facts.st_mode) ||
      (S_ISREG(facts.st_mode) && access != Access::read && is_read_only(facts))) {
    ::close(descriptor);
    return refuse(dos::access_denied, extended::access_denied);
  }
  HostFileFacts host_facts;
  host_facts.identity = identity_of(facts);
  // A block device is seekable too: a disk file to DOS.
  host_facts.disk = S_ISREG(facts.st_mode) || S_ISBLK(facts.st_mode);
  host_facts.console = !host_facts.disk && isatty(descriptor) == 1;
  host_facts.stream = S_ISFIFO(facts.st_mode) || S_ISSOCK(facts.st_mode);
  handle = owner.adopt(std::make_unique<HostOpenFile>(descriptor, access, host_facts));
  return DosAnswer::success();
}

DosAnswer HostFileSystem::State::open_host(const std::string& path, int flags,
                                           Access access, HostErrorPlace place,
                                           Handle& handle) {
  // A FIFO opened for reading would wait in the open for a writer, where
  // no break reaches it; opened at once, its reads wait instead.
  struct stat facts {};
  const bool waiting_fifo =
      access == Access::read && ::stat(path.c_str(), &facts) == 0 && S_ISFIFO(facts.st_mode);
  const int descriptor = retry_interrupted(
      [&] { return ::open(path.c_str(), flags | (waiting_fifo ? O_NONBLOCK : 0), 0666); });
  if (descriptor < 0) return fail_host(errno, place);
  if (waiting_fifo) ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return adopt(descriptor, access, false, handle);
}

DosAnswer HostFileSystem::State::open_device(std::string_view name, Access access,
                                             Handle& handle) {
  int descriptor = -1;
  const int host_error = open_host_device(name, access, descriptor);
  if (host_error != 0) return fail_host(host_error, {dos::file_not_found, true});
  return adopt(descriptor, access, true, handle);
}

HostFileSystem::HostFileSystem(std::string working_directory)
    : OpenFileSystem(dos_failure, wait_abandoned), state_(std::make_unique<State>(*this)) {
  state_->host_working_directory = absolute_working_directory(working_directory);
}

HostFileSystem::~HostFileSystem() = default;

char HostFileSystem::current_drive() { return 'C'; }

std::optional<std::string> HostFileSystem::current_directory(char drive) {
  if (drive != 'C' && drive != 'c') return std::nullopt;
  state_->name_working_directory();
  return state_->dos_working_directory;
}

DosAnswer HostFileSystem::open(std::string_view path, Access access, Lookup lookup,
                               Handle& handle) {
  write_out_all();
  State::Place place;
  if (DosAnswer located = state_->locate(path, place); !located.ok()) return located;
  if (place.names->names_device(place.last)) {
    return state_->open_device(place.last, access, handle);
  }
  const std::string* host_name = place.names->find(place.last, lookup);
  if (host_name == nullptr) return refuse(dos::file_not_found, dos::file_not_found);
  return state_->open_host(host_child(place.folder, *host_name), host_open_flags(access),
                           access, at_last_component, handle);
}

DosAnswer HostFileSystem::create(std::string_view path, std::string_view spelling,
                                 Handle& handle) {
  write_out_all();
  State::Place place;
  if (DosAnswer located = state_->locate(path, place); !located.ok()) return located;
  if (place.names->names_device(place.last)) {
    return state_->open_device(place.last, Access::write, handle);
  }
  if (!dos_names::is_valid_component(place.last)) {
    return refuse(dos::access_denied, extended::access_denied);
  }
  if (place.names->find(place.last, Lookup::exact) != nullptr) {
    return fail_host(EEXIST, at_last_component);
  }
  const std::string host_name = dos_names::created_host_name(place.last, spelling);

  const DosAnswer created = state_->open_host(
      host_child(place.folder, host_name),
      host_open_flags(Access::write) | O_CREAT | O_EXCL, Access::write, on_the_way, handle);
  if (created.ok()) place.names->add(host_name);
  return created;
}

DosAnswer HostFileSystem::find(std::string_view pattern,
                               std::vector<DirectoryEntry>& matches) {
  matches.clear();
  write_out_all();
  State::Place place;
  if (DosAnswer located = state_->locate(pattern, place); !located.ok()) return located;
  for (const auto& [host_name, dos_name] : place.names->entries()) {
    // A dot-file is what the host hides.
    if (host_name.front() == '.') continue;
    if (!dos_names::matches_pattern(place.pattern, dos_name)) continue;
    const std::string path = host_child(place.folder, host_name);
    struct stat facts {};
    if (stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) continue;
    DirectoryEntry entry;
    entry.dos_name = dos_name;
    entry.identity = identity_of(facts);
    entry.read_only = is_read_only(facts);
    matches.push_back(std::move(entry));
  }
  if (matches.empty()) return refuse(dos::no_more_files, dos::no_more_files);
  return DosAnswer::success();
}

DosAnswer HostFileSystem::remove(std::string_view path) {
  write_out_all();
  State::Place place;
  if (DosAnswer located = state_->locate(path, place); !located.ok()) return located;
  if (place.names->names_device(place.last)) {
    return refuse(dos::access_denied, extended::access_denied);
  }
  const std::string* host_name = place.names->find(place.last, Lookup::exact);
  if (host_name == nullptr) return refuse(dos::file_not_found, dos::file_not_found);
  const std::string full = host_child(place.folder, *host_name);

  struct stat facts {};
  if (stat(full.c_str(), &facts) != 0) return fail_host(errno, at_last_component);
  if (S_ISDIR(facts.st_mode)) return refuse(dos::access_denied, extended::access_denied);
  // DOS refuses to delete a read-only file; the host would not ask.
  if (is_read_only(facts)) return refuse(dos::access_denied, extended::access_denied);
  if (unlink(full.c_str()) != 0) return fail_host(errno, at_last_component);
  place.names->erase(std::string(*host_name));
  return DosAnswer::success();
}

}  // namespace despacer
