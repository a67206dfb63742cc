#include "platform/windows/file_system.h"

#include <windows.h>

#include <cwctype>
#include <functional>
#include <map>
#include <utility>

#include "platform/ascii_case.h"
#include "platform/dos_name_rules.h"
#include "platform/windows/code_page.h"
#include "platform/windows/devices.h"
#include "platform/windows/error_map.h"
#include "platform/windows/folder_table.h"
#include "platform/windows/open_file.h"

namespace despacer {
namespace {

using dos_names::is_separator;

constexpr HostErrorPlace at_last_component{dos::file_not_found, false};
constexpr HostErrorPlace on_the_way{dos::path_not_found, false};

// Other programs may read a file while the run goes on; none may write
// the output meanwhile. The input is shared for writing as well, so
// that the same file named again for output is found open (55) rather
// than refused.
constexpr DWORD share_for_reading = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD share_for_writing = FILE_SHARE_READ;

constexpr DWORD not_normal = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;

bool is_drive_letter(char c) { return c >= 'A' && c <= 'Z'; }

std::wstring host_child(const std::wstring& folder, std::wstring_view name) {
  std::wstring path = folder;
  if (path.empty() || path.back() != L'\\') path += L'\\';
  path += name;
  return path;
}

// The form handed to Windows: "\\?\" in front, so that the name is taken
// as it stands (no device names inside folders, no dots or blanks cut
// off its end, no length limit of 260).
std::wstring api_path(const std::wstring& path) { return L"\\\\?\\" + path; }

std::wstring folded(std::wstring_view path) {
  std::wstring key(path);
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towupper(c));
  return key;
}

// The DOS name of a folder on the way to a current directory when its
// parent cannot be listed: the best guess the rules give.
std::string guessed_dos_name(std::wstring_view host_name) {
  const Cp850Text bytes = to_cp850(host_name, '_');
  if (!bytes.lacking) {
    if (auto own = dos_names::own_dos_name(bytes.bytes)) return *own;
    if (auto form = dos_names::shortened_form(bytes.bytes)) return *form;
  }
  return dos_names::numbered_name(bytes.bytes, 1);
}

// "X:\..." with the long names of its folders, "" when it has no drive
// letter.
std::wstring long_drive_path(const std::wstring& path) {
  if (path.size() < 2 || path[1] != L':') return {};
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n + 1);
    n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return {};
  full.resize(n);
  std::wstring long_form(full.size() + MAX_PATH, L'\0');
  n = GetLongPathNameW(full.c_str(), long_form.data(), static_cast<DWORD>(long_form.size()));
  if (n > 0 && n < long_form.size()) {
    long_form.resize(n);
    full = std::move(long_form);
  }
  if (full.size() < 3 || full[1] != L':' || full[2] != L'\\') return {};
  full[0] = static_cast<wchar_t>(std::towupper(full[0]));
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  return full;
}

std::wstring process_directory() {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (n >= buffer.size()) {
    buffer.resize(n + 1);
    n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  if (n == 0 || n >= buffer.size()) return {};
  buffer.resize(n);
  return buffer;
}

}  // namespace

struct HostFileSystem::State {
  // Where a DOS path ends up: the host folder that holds its last
  // component, that folder's names and the component.
  struct Place {
    std::wstring folder;
    FolderTable* names = nullptr;
    std::string pattern;  // the last component, upper case, as written
    std::string last;     // the same as a name to look up
  };

  std::wstring given_directory;
  // Per drive: its current directory as a host path and as DOS names.
  std::map<char, std::optional<std::wstring>> host_current;
  std::map<char, std::optional<std::string>> dos_current;
  std::map<std::wstring, std::unique_ptr<FolderTable>> folders;  // by folded host path
  // DOS folder paths met so far ("C:\HOME\USER") and their host folders.
  std::map<std::string, std::wstring, std::less<>> known_folders;

  // The handle side: the open files and the last extended error.
  HostFileSystem& owner;

  explicit State(HostFileSystem& file_system) : owner(file_system) {}

  DosAnswer refuse(uint16_t code, uint16_t extended_code) {
    return owner.refuse(code, extended_code);
  }
  DosAnswer fail_host(uint32_t host_error, HostErrorPlace place) {
    return owner.fail_host(host_error, place);
  }

  char current_drive();
  const std::optional<std::wstring>& host_directory(char drive);
  const std::optional<std::string>& dos_directory(char drive);
  FolderTable* names(const std::wstring& folder, uint32_t& host_error);
  DosAnswer locate(std::string_view path, Place& place);
  DosAnswer open_host(const std::wstring& path, Access access, DWORD disposition,
                      HostErrorPlace place, Handle& handle);
  DosAnswer open_device(std::string_view name, Access access, Handle& handle);
  DosAnswer adopt(HANDLE host_handle, Access access, Handle& handle);
  bool read_only(const std::wstring& path);
};

char HostFileSystem::State::current_drive() {
  const std::wstring directory = given_directory.empty() ? process_directory() : given_directory;
  if (directory.size() < 2 || directory[1] != L':' || directory[0] > 0x7F) return no_drive;
  const char letter = upper_ascii(static_cast<char>(directory[0]));
  return is_drive_letter(letter) ? letter : no_drive;
}

const std::optional<std::wstring>& HostFileSystem::State::host_directory(char drive) {
  auto known = host_current.find(drive);
  if (known != host_current.end()) return known->second;
  std::optional<std::wstring> found;
  if (is_drive_letter(drive)) {
    const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) > DRIVE_NO_ROOT_DIR) {
      std::wstring path;
      if (!given_directory.empty() && current_drive() == drive) {
        path = long_drive_path(given_directory);
      } else {
        // "X:" alone is the drive's own current directory.
        const wchar_t drive_only[] = {static_cast<wchar_t>(drive), L':', L'\0'};
        path = long_drive_path(drive_only);
      }
      if (!path.empty()) found = std::move(path);
    }
  }
  return host_current.emplace(drive, std::move(found)).first->second;
}

const std::optional<std::string>& HostFileSystem::State::dos_directory(char drive) {
  auto known = dos_current.find(drive);
  if (known != dos_current.end()) return known->second;
  const std::optional<std::wstring>& host = host_directory(drive);
  std::optional<std::string> dos_form;
  if (host) {
    std::string dos;
    std::string dos_path = std::string(1, drive) + ":";
    std::wstring folder = host->substr(0, 3);  // "X:\"
    std::wstring_view rest = std::wstring_view(*host).substr(3);
    while (!rest.empty()) {
      const size_t cut = rest.find(L'\\');
      const std::wstring_view part = rest.substr(0, cut);
      rest.remove_prefix(cut == std::wstring_view::npos ? rest.size() : cut + 1);
      if (part.empty()) continue;
      uint32_t host_error = 0;
      FolderTable* table = names(folder, host_error);
      const FolderTable::Entry* entry = table != nullptr ? table->find_host(part) : nullptr;
      const std::wstring host_name = entry != nullptr ? entry->listed.name : std::wstring(part);
      if (!dos.empty()) dos += '\\';
      dos += entry != nullptr ? entry->dos_name : guessed_dos_name(part);
      folder = host_child(folder, host_name);
      known_folders.emplace(dos_path + "\\" + dos, folder);
    }
    dos_form = std::move(dos);
  }
  return dos_current.emplace(drive, std::move(dos_form)).first->second;
}

FolderTable* HostFileSystem::State::names(const std::wstring& folder, uint32_t& host_error) {
  const std::wstring key = folded(folder);
  if (auto known = folders.find(key); known != folders.end()) return known->second.get();

  std::vector<ListedEntry> listed;
  WIN32_FIND_DATAW data{};
  const HANDLE search = FindFirstFileExW(api_path(host_child(folder, L"*")).c_str(),
                                         FindExInfoStandard, &data, FindExSearchNameMatch,
                                         nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // An empty root has not even "." to list.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) {
      host_error = error;
      return nullptr;
    }
  } else {
    do {
      const std::wstring_view name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      listed.push_back({std::wstring(name), std::wstring(data.cAlternateFileName),
                        data.dwFileAttributes});
    } while (FindNextFileW(search, &data));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
      host_error = error;
      return nullptr;
    }
  }
  return folders.emplace(key, std::make_unique<FolderTable>(std::move(listed)))
      .first->second.get();
}

DosAnswer HostFileSystem::State::locate(std::string_view path, Place& place) {
  char drive = 0;
  if (path.size() >= 2 && path[1] == ':') {
    drive = upper_ascii(path[0]);
    path.remove_prefix(2);
  } else {
    drive = current_drive();
  }
  if (!is_drive_letter(drive)) return refuse(dos::path_not_found, dos::path_not_found);

  std::string dos;
  std::wstring host;
  if (path.empty() || !is_separator(path.front())) {
    const std::optional<std::string>& directory = dos_directory(drive);
    if (!directory) return refuse(dos::path_not_found, dos::path_not_found);
    dos = *directory;
    host = *host_directory(drive);
  } else {
    path.remove_prefix(1);
    const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
    host = root;
  }
  const std::string drive_prefix = std::string(1, drive) + ":\\";

  while (const std::optional<std::string> folder = dos_names::take_folder(path)) {
    const std::string& key = *folder;
    if (key.empty()) return refuse(dos::path_not_found, dos::path_not_found);

    if (!dos.empty()) dos += '\\';
    dos += key;
    if (auto known = known_folders.find(drive_prefix + dos); known != known_folders.end()) {
      host = known->second;
      continue;
    }
    uint32_t host_error = 0;
    FolderTable* table = names(host, host_error);
    if (table == nullptr) return fail_host(host_error, on_the_way);
    const FolderTable::Entry* found = table->find(key, Lookup::allow_shortened);
    if (found == nullptr || (found->listed.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return refuse(dos::path_not_found, dos::path_not_found);
    }
    host = host_child(host, found->listed.name);
    known_folders.emplace(drive_prefix + dos, host);
  }

  uint32_t host_error = 0;
  place.names = names(host, host_error);
  if (place.names == nullptr) return fail_host(host_error, on_the_way);
  place.folder = std::move(host);
  place.pattern = upper_ascii(path);
  place.last = dos_names::lookup_form(path);
  if (place.last.empty()) return refuse(dos::path_not_found, dos::path_not_found);
  return DosAnswer::success();
}

DosAnswer HostFileSystem::State::adopt(HANDLE host_handle, Access access, Handle& handle) {
  HostFileFacts facts;
  const DWORD type = GetFileType(host_handle);
  facts.disk = type == FILE_TYPE_DISK;
  DWORD mode = 0;
  facts.console = type == FILE_TYPE_CHAR && GetConsoleMode(host_handle, &mode) != 0;
  facts.stream = type == FILE_TYPE_PIPE;
  if (!facts.disk || !identity_of(host_handle, facts.identity)) {
    // A device or pipe is itself alone.
    facts.identity = {~uint64_t{0}, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(host_handle))};
  }
  handle = owner.adopt(std::make_unique<HostOpenFile>(host_handle, access, facts));
  return DosAnswer::success();
}

// The read-only attribute as DOS keeps it: for every user, whatever
// rights Windows would grant.
bool HostFileSystem::State::read_only(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(api_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

DosAnswer HostFileSystem::State::open_host(const std::wstring& path, Access access,
                                           DWORD disposition, HostErrorPlace place,
                                           Handle& handle) {
  const DWORD wanted = access == Access::read    ? GENERIC_READ
                       : access == Access::write ? GENERIC_WRITE
                                                 : GENERIC_READ | GENERIC_WRITE;
  const DWORD share = access == Access::read ? share_for_reading : share_for_writing;
  const HANDLE opened = CreateFileW(api_path(path).c_str(), wanted, share, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return fail_host(GetLastError(), place);
  if (GetFileType(opened) != FILE_TYPE_DISK) {
    CloseHandle(opened);
    return refuse(dos::access_denied, extended::access_denied);
  }
  return adopt(opened, access, handle);
}

DosAnswer HostFileSystem::State::open_device(std::string_view name, Access access,
                                             Handle& handle) {
  HANDLE opened = INVALID_HANDLE_VALUE;
  const uint32_t host_error = open_host_device(name, access, opened);
  if (host_error != 0) return fail_host(host_error, {dos::file_not_found, true});
  return adopt(opened, access, handle);
}

HostFileSystem::HostFileSystem(std::wstring working_directory)
    : OpenFileSystem(dos_failure, ERROR_OPERATION_ABORTED),
      state_(std::make_unique<State>(*this)) {
  state_->given_directory = std::move(working_directory);
}

HostFileSystem::~HostFileSystem() = default;

char HostFileSystem::current_drive() { return state_->current_drive(); }

std::optional<std::string> HostFileSystem::current_directory(char drive) {
  return state_->dos_directory(upper_ascii(drive));
}

DosAnswer HostFileSystem::open(std::string_view path, Access access, Lookup lookup,
                               Handle& handle) {
  write_out_all();
  State::Place place;
  if (DosAnswer located = state_->locate(path, place); !located.ok()) return located;
  if (place.names->names_device(place.last)) return state_->open_device(place.last, access, handle);
  const FolderTable::Entry* entry = place.names->find(place.last, lookup);
  if (entry == nullptr) return refuse(dos::file_not_found, dos::file_not_found);
  const std::wstring host_path = host_child(place.folder, entry->listed.name);
  if ((entry->listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return refuse(dos::access_denied, extended::access_denied);
  }
  if (access != Access::read && state_->read_only(host_path)) {
    return refuse(dos::access_denied, extended::access_denied);
  }
  return state_->open_host(host_path, access, OPEN_EXISTING, at_last_component, handle);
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
    return fail_host(ERROR_FILE_EXISTS, at_last_component);
  }
  const std::wstring wide_name = from_cp850(dos_names::created_host_name(place.last, spelling));

  const DosAnswer created = state_->open_host(host_child(place.folder, wide_name),
                                              Access::write, CREATE_NEW, on_the_way, handle);
  if (created.ok()) place.names->add({wide_name, {}, FILE_ATTRIBUTE_NORMAL});
  return created;
}

DosAnswer HostFileSystem::find(std::string_view pattern,
                               std::vector<DirectoryEntry>& matches) {
  matches.clear();
  write_out_all();
  State::Place place;
  if (DosAnswer located = state_->locate(pattern, place); !located.ok()) return located;
  for (const FolderTable::Entry* entry : place.names->entries()) {
    if (!dos_names::matches_pattern(place.pattern, entry->dos_name)) continue;
    const std::wstring path = api_path(host_child(place.folder, entry->listed.name));
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & not_normal) != 0) continue;
    DirectoryEntry found;
    found.dos_name = entry->dos_name;
    found.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    const HANDLE probe = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      identity_of(probe, found.identity);
      CloseHandle(probe);
    }
    matches.push_back(std::move(found));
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
  const FolderTable::Entry* entry = place.names->find(place.last, Lookup::exact);
  if (entry == nullptr) return refuse(dos::file_not_found, dos::file_not_found);
  const std::wstring host_name = entry->listed.name;
  const std::wstring full = host_child(place.folder, host_name);
  const DWORD attributes = GetFileAttributesW(api_path(full).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return fail_host(GetLastError(), at_last_component);
  }
  // DOS refuses to delete a folder or a read-only file.
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return refuse(dos::access_denied, extended::access_denied);
  }
  if (!DeleteFileW(api_path(full).c_str())) {
    return fail_host(GetLastError(), at_last_component);
  }
  place.names->erase(host_name);
  return DosAnswer::success();
}

}  // namespace despacer
