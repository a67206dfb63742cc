/*
 * Carries out file requests as Windows calls: listing folders, looking entries up, opening,
 * creating and deleting files, and finding the drives and their current directories.
 * HostFileSystem builds one WindowsHostFiles and hands it to its DosFileSystem base. File and
 * folder paths arrive as UTF-8 and pass through api_path on the way to Windows; failures come back
 * through host_error_of. A handle opened for a caller goes through adopt, which works out what it
 * is and wraps it as a HostOpenFile. Beside this, windows_naming supplies the conversions and
 * comparisons of host and DOS names.
 */
#include "platform/windows/file_system.h"

#include <windows.h>

#include <cwctype>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dos/ascii_case.h"
#include "platform/windows/code_page.h"
#include "platform/windows/devices.h"
#include "platform/windows/error_map.h"
#include "platform/windows/open_file.h"

namespace despacer {
namespace {

// Other programs may read a file while the run goes on; none may write
// the output meanwhile. The input is shared for writing as well, so
// that the same file named again for output is found open (55) rather
// than refused.
constexpr DWORD share_for_reading = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD share_for_writing = FILE_SHARE_READ;
// For the short probes of attributes and identity, which are to hold nothing against other
// programs, not even a deletion.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Capitals only: current_drive raises its letter first, and root_folder refuses a lower-case one.
bool is_drive_letter(char c) { return c >= 'A' && c <= 'Z'; }

std::wstring wide(std::string_view bytes) {
  std::wstring out;
  utf16_into(bytes, out);
  return out;
}

// Lengths are passed, so the views need no closing zero. CompareStringOrdinal answers 1, 2 or 3
// for less, equal and greater, which become -1, 0 and 1; the 0 of a failed call also becomes 1, so
// it never passes for equality.
int ordinal_without_case(std::wstring_view a, std::wstring_view b) {
  const int order = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                         static_cast<int>(b.size()), TRUE);
  return order == CSTR_LESS_THAN ? -1 : order == CSTR_EQUAL ? 0 : 1;
}

// The bytes are handed over even when the result is false, which tells that the conversion was
// marked as lacking something.
bool to_dos(std::string_view host_name, std::string& bytes) {
  Cp850Text text = to_cp850(wide(host_name), '_');
  bytes = std::move(text.bytes);
  return !text.lacking;
}
std::string from_dos(std::string_view dos_bytes) { return utf8_of(from_cp850(dos_bytes)); }
// Every comparison of a folder's names goes through these: the UTF-16
// forms are made in room kept for them.
void cp850_into(std::string_view bytes, std::wstring& out) {
  // Code page 850 has one byte per character, so one UTF-16 unit per byte is room enough.
  out.resize(bytes.size());
  // MultiByteToWideChar rejects a length of 0, so an empty name skips the call.
  const int size = bytes.empty() ? 0
                                 : MultiByteToWideChar(dos_code_page, 0, bytes.data(),
                                                       static_cast<int>(bytes.size()), out.data(),
                                                       static_cast<int>(out.size()));
  if (size > 0) {
    out.resize(static_cast<size_t>(size));
  } else {
    // Taken for an empty name and for a failed call alike, so out never keeps the text of an
    // earlier comparison.
    out = from_cp850(bytes);
  }
}
// The two strings keep their room from one comparison to the next, and each thread has its own
// pair. Both forms are needed at once, hence two; the converter must replace the old contents, not
// append.
int compare_as_utf16(void (*into)(std::string_view, std::wstring&), std::string_view a,
                     std::string_view b) {
  thread_local std::wstring first;
  thread_local std::wstring second;
  into(a, first);
  into(b, second);
  return ordinal_without_case(first, second);
}
int compare_dos(std::string_view a, std::string_view b) {
  return compare_as_utf16(cp850_into, a, b);
}
int compare_host(std::string_view a, std::string_view b) {
  return compare_as_utf16(utf16_into, a, b);
}

// The form handed to Windows: "\\?\" in front, so that the name is taken
// as it stands (no device names inside folders, no dots or blanks cut
// off its end, no length limit of 260).
std::wstring api_path(std::string_view path) { return L"\\\\?\\" + wide(path); }

// "X:\..." with the long names of its folders, "" when it has no drive
// letter.
std::wstring long_drive_path(const std::wstring& path) {
  if (path.size() < 2 || path[1] != L':') return {};
  std::wstring full(MAX_PATH, L'\0');
  // The result is the length without the closing zero when the text fits, but the room needed with
  // it when it does not. So n >= size means too small, and a second call follows with more room.
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n + 1);
    n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  // The second call can still fail or fall short, for instance when the current directory changed
  // in between.
  if (n == 0 || n >= full.size()) return {};
  full.resize(n);
  // Long names can outgrow the short ones they replace, as when C:\PROGRA~1 becomes C:\Program
  // Files. If this call fails or lacks room, the full path stands as it was.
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

// Takes over an opened Windows handle as a host file.
std::unique_ptr<HostFile> adopt(HANDLE handle, Access access) {
  HostFileFacts facts;
  const DWORD type = GetFileType(handle);
  facts.disk = type == FILE_TYPE_DISK;
  DWORD mode = 0;
  // Character devices other than consoles, such as NUL, have the same file type; only a console
  // has a mode to give.
  facts.console = type == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
  facts.stream = type == FILE_TYPE_PIPE;
  // The handle's value serves as identity, distinct among handles open at the same time. A disk
  // file whose identity cannot be read gets one this way too.
  if (!facts.disk || !identity_of(handle, facts.identity)) {
    // A device or pipe is itself alone.
    facts.identity = {~uint64_t{0}, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle))};
  }
  if (facts.disk) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information)) {
      facts.read_only = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
      facts.folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
  }
  return std::make_unique<HostOpenFile>(handle, access, facts);
}

// The raw calls of Windows.
class WindowsHostFiles final : public HostFiles {
 public:
  explicit WindowsHostFiles(std::wstring working_directory)
      : given_directory_(std::move(working_directory)) {}

  // Asked anew at each call when no directory was given, whereas current_folder keeps its first
  // answer.
  char current_drive() override {
    const std::wstring directory =
        given_directory_.empty() ? process_directory() : given_directory_;
    // The check against 0x7F must come before the cast to char: U+0143 would otherwise be cut to
    // 0x43 and pass for drive C.
    if (directory.size() < 2 || directory[1] != L':' || directory[0] > 0x7F) {
      return HostFileSystem::no_drive;
    }
    const char letter = upper_ascii(static_cast<char>(directory[0]));
    return is_drive_letter(letter) ? letter : HostFileSystem::no_drive;
  }

  std::optional<std::string> root_folder(char drive) override {
    if (!is_drive_letter(drive)) return std::nullopt;
    const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
    // Covers DRIVE_UNKNOWN (0) and DRIVE_NO_ROOT_DIR (1); the real kinds of drive start at 2.
    if (GetDriveTypeW(root) <= DRIVE_NO_ROOT_DIR) return std::nullopt;
    return std::string(1, drive) + ":\\";
  }

  // The first answer for a drive is kept as long as this object lives, a missing one included: a
  // drive that had no folder then is not asked again.
  std::optional<std::string> current_folder(char drive) override {
    if (auto known = current_.find(drive); known != current_.end()) return known->second;
    std::optional<std::string> found;
    if (root_folder(drive)) {
      std::wstring path;
      // The given directory speaks for its own drive only; the others go by the process.
      if (!given_directory_.empty() && current_drive() == drive) {
        path = long_drive_path(given_directory_);
      } else {
        // "X:" alone is the drive's own current directory.
        const wchar_t drive_only[] = {static_cast<wchar_t>(drive), L':', L'\0'};
        path = long_drive_path(drive_only);
      }
      if (!path.empty()) found = utf8_of(path);
    }
    return current_.emplace(drive, std::move(found)).first->second;
  }

  char separator() const override { return '\\'; }
  const HostNaming& naming() const override { return windows_naming(); }

  // Found entries are appended to what the vector holds, and those read before a failure stay in
  // it. The folder must not be empty, since its last character is examined.
  HostError list_folder(const std::string& folder, std::vector<ListedEntry>& entries,
                        std::optional<FileIdentity>& identity) override {
    std::string pattern = folder;
    if (pattern.back() != '\\') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAW data{};
    // FindExInfoStandard is needed for the short names: the basic level leaves cAlternateFileName
    // empty.
    const HANDLE search = FindFirstFileExW(api_path(pattern).c_str(), FindExInfoStandard, &data,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // An empty root has not even "." to list.
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) {
        return host_error_of(error);
      }
    } else {
      do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.push_back({utf8_of(name), utf8_of(data.cAlternateFileName)});
      } while (FindNextFileW(search, &data));
      // Read before FindClose, which may change the last error. ERROR_NO_MORE_FILES is the normal
      // end of the loop.
      const DWORD error = GetLastError();
      FindClose(search);
      if (error != ERROR_NO_MORE_FILES) return host_error_of(error);
    }
    // Windows opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. If the probe fails, identity is
    // left untouched and the listing still succeeds.
    const HANDLE probe = CreateFileW(api_path(folder).c_str(), FILE_READ_ATTRIBUTES, share_all,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      FileIdentity id;
      if (identity_of(probe, id)) identity = id;
      CloseHandle(probe);
    }
    return HostError::none;
  }

  HostError look_up(const std::string& path, EntryFacts& facts) override {
    const std::wstring api = api_path(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(api.c_str(), GetFileExInfoStandard, &data)) {
      return host_error_of(GetLastError());
    }
    const DWORD attributes = data.dwFileAttributes;
    facts.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.normal_file = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    // A system file counts as hidden even without the hidden attribute.
    facts.hidden = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    facts.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    const HANDLE probe = CreateFileW(api.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A file that cannot be opened is still reported, with the identity the caller passed in.
    if (probe != INVALID_HANDLE_VALUE) {
      identity_of(probe, facts.identity);
      CloseHandle(probe);
    }
    return HostError::none;
  }

  HostError open(const std::string& path, Access access,
                 std::unique_ptr<HostFile>& file) override {
    return open_disk_file(path, access, OPEN_EXISTING, file);
  }

  // CREATE_NEW never overwrites: a name already there gives HostError::exists.
  HostError create(const std::string& path, std::unique_ptr<HostFile>& file) override {
    return open_disk_file(path, Access::write, CREATE_NEW, file);
  }

  HostError open_device(dos_names::DosDevice device, Access access,
                        std::unique_ptr<HostFile>& file) override {
    HANDLE opened = INVALID_HANDLE_VALUE;
    const uint32_t error = open_host_device(device, access, opened);
    if (error != 0) return host_error_of(error);
    file = adopt(opened, access);
    return HostError::none;
  }

  // DeleteFileW refuses read-only files and folders, which comes back as access_denied.
  HostError remove(const std::string& path) override {
    return DeleteFileW(api_path(path).c_str()) ? HostError::none : host_error_of(GetLastError());
  }

 private:
  HostError open_disk_file(const std::string& path, Access access, DWORD disposition,
                           std::unique_ptr<HostFile>& file) {
    const DWORD share = access == Access::read ? share_for_reading : share_for_writing;
    const HANDLE opened = CreateFileW(api_path(path).c_str(), host_desired_access(access), share,
                                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return host_error_of(GetLastError());
    // A name inside a folder is a file, never a device.
    if (GetFileType(opened) != FILE_TYPE_DISK) {
      // Nothing has taken the handle over yet, so it is closed here; file stays unchanged.
      CloseHandle(opened);
      return HostError::access_denied;
    }
    file = adopt(opened, access);
    return HostError::none;
  }

  std::wstring given_directory_;
  // Per drive: its current directory, once asked.
  std::map<char, std::optional<std::string>> current_;
};

}  // namespace

// The table is a constant with static storage, so the reference stays valid for the whole run.
const HostNaming& windows_naming() {
  static constexpr HostNaming naming{to_dos, from_dos, compare_dos, compare_host};
  return naming;
}

HostFileSystem::HostFileSystem(std::wstring working_directory)
    : DosFileSystem(std::make_unique<WindowsHostFiles>(std::move(working_directory))) {}

}  // namespace despacer
