// The Windows host's scratch file system for the file-system contract:
// a fresh folder under the temporary folder, gone with all it holds
// after the test. Windows gives no small disk to an ordinary program.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "platform/windows/file_system.h"
#include "support/scratch_file_system.h"
#include "windows/scratch_folder.h"

namespace despacer::testing {
namespace {

namespace fs = std::filesystem;

// The first call, given no buffer, only counts the UTF-16 units and the second fills a string of
// that size. As the byte length is passed, no terminating null is counted: the two bytes C3 A4
// give a size of 1.
std::wstring wide(std::string_view utf8) {
  // A length of 0 is an error to MultiByteToWideChar, so empty text is answered before it.
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                       nullptr, 0);
  std::wstring text(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
  return text;
}

// The way back from wide(), by the same count-then-fill pair of calls; a lone U+00E4 gives a size
// of 2.
std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

// The path as Windows is to take it: no device names inside folders.
// "\\?\" takes "\" alone between folders.
fs::path literal(const fs::path& path) {
  std::wstring whole = path.wstring();
  for (wchar_t& c : whole) c = c == L'/' ? L'\\' : c;
  return fs::path(L"\\\\?\\" + whole);
}

// The methods taking a name join it, read as UTF-8, to the one scratch folder. What they make
// there directly is therefore what files_, other_ and another_run() find through the file system
// under test.
class HostScratch final : public ScratchFileSystem {
 public:
  HostScratch() : files_(folder_.path().wstring()) {}

  FileSystem& files() override { return files_; }
  // The reference returned lives only until the next call, which replaces other_. The flag is
  // passed on inverted: with every folder listed, names are not proved by look-up.
  FileSystem& files_in(std::string_view name, bool every_folder_listed) override {
    std::wstring path = (folder_.path() / wide(name)).wstring();
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
    other_ = std::make_unique<HostFileSystem>(std::move(path));
    other_->prove_names_by_look_up(!every_folder_listed);
    return *other_;
  }
  void make_folder(std::string_view name) override {
    fs::create_directories(folder_.path() / wide(name));
  }
  // The inner block closes the stream, so the bytes are written out before the attribute is set
  // and before the caller looks at the file. Read-only comes last because Windows refuses to open
  // such a file for writing.
  void make_file(std::string_view name, std::string_view bytes, bool read_only) override {
    const fs::path path = literal(folder_.path() / wide(name));
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (read_only) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
  }
  bool make_link(std::string_view name, std::string_view existing) override {
    return CreateHardLinkW((folder_.path() / wide(name)).c_str(),
                           (folder_.path() / wide(existing)).c_str(), nullptr) != 0;
  }
  // The bytes go to "out.txt.new", which is then moved over "out.txt": the name comes to stand for
  // another file, where writing in place would keep the old one.
  void replace_file(std::string_view name, std::string_view bytes) override {
    const std::string beside = std::string(name) + ".new";
    make_file(beside, bytes, false);
    MoveFileExW(literal(folder_.path() / wide(beside)).c_str(),
                literal(folder_.path() / wide(name)).c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  // If the link cannot be made, the file under the name is left as it was.
  bool replace_with_link(std::string_view name, std::string_view existing) override {
    const std::string beside = std::string(name) + ".new";
    if (!make_link(beside, existing)) return false;
    return MoveFileExW(literal(folder_.path() / wide(beside)).c_str(),
                       literal(folder_.path() / wide(name)).c_str(),
                       MOVEFILE_REPLACE_EXISTING) != 0;
  }
  std::unique_ptr<FileSystem> another_run() override {
    return std::make_unique<HostFileSystem>(folder_.path().wstring());
  }
  // A file that cannot be opened gives nullopt, an empty one an empty string.
  std::optional<std::string> contents(std::string_view name) override {
    std::ifstream in(literal(folder_.path() / wide(name)), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> host_names(std::string_view folder) override {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path() / wide(folder))) {
      names.push_back(utf8(entry.path().filename().wstring()));
    }
    // The order in which a directory is listed is unspecified; sorting by bytes makes the result
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
  bool make_small_disk(std::string_view, uint64_t) override { return false; }
  // The test process itself gives up its console for the step and
  // takes its parent's again after it.
  std::optional<std::string> without_console(
      const std::function<std::string(FileSystem&)>& step) override {
    FreeConsole();
    std::string found = step(files_);
    // A process can attach to a console only while it has none, so this must follow FreeConsole.
    AttachConsole(ATTACH_PARENT_PROCESS);
    return found;
  }
  // The caller's numbered form is the answer when short_name_of() finds none, which includes a
  // name that is its own short name.
  std::string short_name(std::string_view name, std::string_view numbered) override {
    const std::wstring own = short_name_of(literal(folder_.path() / wide(name)));
    if (own.empty()) return std::string(numbered);
    std::string dos = utf8(own);
    // Only ASCII letters are raised; the bytes of longer UTF-8 sequences are all above 0x7F and
    // pass unchanged.
    for (char& c : dos) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return dos;
  }
  bool second_writer_allowed() override { return false; }
  // Each UTF-16 unit yields exactly one code page 850 byte, so U+00E4 becomes 0x84. The byte
  // starts as a question mark, which stays if the conversion fails.
  std::string dos_bytes(std::string_view typed) override {
    std::string bytes;
    for (const wchar_t c : wide(typed)) {
      char byte = '?';
      BOOL lacking = FALSE;
      WideCharToMultiByte(850, 0, &c, 1, &byte, 1, nullptr, &lacking);
      bytes += byte;
    }
    return bytes;
  }
  bool matches_case_beyond_ascii() override { return true; }

 private:
  // Declared first, so it is built before files_ takes its path and is destroyed, removing the
  // folder, only after both file systems are gone.
  ScratchFolder folder_;
  HostFileSystem files_;
  std::unique_ptr<HostFileSystem> other_;
};

}  // namespace

std::unique_ptr<ScratchFileSystem> make_host_scratch_file_system() {
  return std::make_unique<HostScratch>();
}

}  // namespace despacer::testing
