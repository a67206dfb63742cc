// A fresh folder under the system's temporary folder for one Windows
// test, removed with all it holds afterwards, and plain file helpers.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace despacer::testing {

class ScratchFolder {
 public:
  ScratchFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (unsigned n = GetCurrentProcessId() * 7919u + GetTickCount();; ++n) {
      // A name that is a DOS name of its own: every view of the folder
      // names it alike.
      wchar_t name[16];
      swprintf(name, 16, L"DW%06X", n & 0xFFFFFFu);
      const std::filesystem::path candidate = base / name;
      if (CreateDirectoryW(candidate.c_str(), nullptr)) {
        path_ = candidate;
        break;
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
  }
  ~ScratchFolder() {
    if (!path_.empty()) remove_tree(L"\\\\?\\" + path_.wstring());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::wstring& name) const { return path_ / name; }

  void write(const std::wstring& name, std::string_view bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read(const std::wstring& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool exists(const std::wstring& name) const { return std::filesystem::exists(path_ / name); }

 private:
  // Taken as written ("\\?\" in front), so that an entry named like a
  // device ("nul.txt") is removed and no device is opened.
  static void remove_tree(const std::wstring& path) {
    WIN32_FIND_DATAW data{};
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring child = path + L"\\" + name;
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          remove_tree(child);
        } else {
          DeleteFileW(child.c_str());
        }
      } while (FindNextFileW(search, &data));
      FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
  }

  std::filesystem::path path_;
};

// The volume's short name of a file, "" when it has none of its own.
inline std::wstring short_name_of(const std::filesystem::path& path) {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  const std::wstring whole(buffer, n);
  const std::wstring name = whole.substr(whole.find_last_of(L'\\') + 1);
  return name == path.filename().wstring() ? std::wstring() : name;
}

}  // namespace despacer::testing
