/*
 * Runs the Windows file system against real files in a scratch folder. The usual path is to put a
 * file there through folder, reach it through files under a DOS name, and look at the result from
 * outside again, so that the class is not checked against itself alone. The handle that open or
 * create fills in carries the reads, writes and seeks up to its close. Failures are compared by
 * their DOS code, and extended_error is asked straight after the call it belongs to.
 */
#include "platform/windows/file_system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "windows/scratch_folder.h"

namespace despacer {
namespace {

using testing::ScratchFolder;
using testing::short_name_of;

std::string to_upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

class WindowsFileSystemTest : public ::testing::Test {
 protected:
  // The folder must stay declared before files: members are built in this order, and files needs
  // the path. They are destroyed in reverse, so files goes first.
  ScratchFolder folder;
  HostFileSystem files{folder.path().wstring()};

  // Reads on from the handle's position in blocks of up to 512 bytes until a read gives nothing. A
  // failing read ends the loop too and returns what came so far, so a caller sees it as text that
  // is too short.
  std::string read_all(Handle handle) {
    std::string bytes;
    uint8_t block[512];
    size_t got = 0;
    while (files.read(handle, block, got).ok() && got > 0) {
      bytes.append(reinterpret_cast<const char*>(block), got);
    }
    return bytes;
  }

  // Passes on only the answer and drops the count of bytes written. An empty text becomes a write
  // of zero bytes, which cuts the file at its position.
  DosAnswer write_text(Handle handle, std::string_view text) {
    size_t written = 0;
    return files.write(handle,
                       {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, written);
  }
};

TEST_F(WindowsFileSystemTest, TheWorkingFolderIsOnItsDriveInDosNames) {
  const std::wstring path = folder.path().wstring();
  ASSERT_EQ(path[1], L':');
  EXPECT_EQ(files.current_drive(), static_cast<char>(std::towupper(path[0])));
  const std::optional<std::string> directory = files.current_directory(files.current_drive());
  ASSERT_TRUE(directory.has_value());
  // The scratch folder's own name is a DOS name; the folders above it
  // are written as DOS names too.
  EXPECT_EQ(directory->substr(directory->rfind('\\') + 1),
            to_upper(folder.path().filename().string()));
  for (const char c : *directory) EXPECT_FALSE(c >= 'a' && c <= 'z') << *directory;
}

TEST_F(WindowsFileSystemTest, ADriveThatIsNotThereHasNoCurrentDirectory) {
  char missing = 0;
  // Goes from Z down to D and takes the first letter without a root; if none is free, missing
  // stays 0 and the test stops below.
  for (char letter = 'Z'; letter > 'C'; --letter) {
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) {
      missing = letter;
      break;
    }
  }
  ASSERT_NE(missing, 0) << "every drive letter is taken";
  EXPECT_FALSE(files.current_directory(missing).has_value());
  Handle handle = -1;
  EXPECT_EQ(files.open(std::string(1, missing) + ":\\X.TXT", Access::read, Lookup::exact, handle).code,
            dos::path_not_found);
}

TEST_F(WindowsFileSystemTest, AUncWorkingFolderHasNoDriveAndNoCurrentDirectory) {
  HostFileSystem unc(L"\\\\server\\share\\work");
  // A share has no drive letter, so current_directory is asked about no_drive and has nothing to
  // give, and a relative name has no folder to start from.
  EXPECT_EQ(unc.current_drive(), HostFileSystem::no_drive);
  EXPECT_FALSE(unc.current_directory(unc.current_drive()).has_value());
  Handle handle = -1;
  EXPECT_EQ(unc.open("X.TXT", Access::read, Lookup::exact, handle).code, dos::path_not_found);
}

TEST_F(WindowsFileSystemTest, NamesAreMatchedWithoutRegardToCase) {
  folder.write(L"Mixed.Txt", "abc");
  for (const char* name : {"MIXED.TXT", "mixed.txt", "C:MIXED.TXT"}) {
    Handle handle = -1;
    std::string path = name;
    // C: stands for the drive of the scratch folder, whichever it is. With no backslash after it,
    // the name is taken from that drive's current directory.
    if (path.rfind("C:", 0) == 0) path[0] = files.current_drive();
    ASSERT_TRUE(files.open(path, Access::read, Lookup::exact, handle).ok()) << name;
    EXPECT_EQ(read_all(handle), "abc");
    EXPECT_TRUE(files.close(handle).ok());
  }
}

TEST_F(WindowsFileSystemTest, ALongNameIsReachedByTheVolumesShortName) {
  folder.write(L"notes.markdown", "long");
  const std::wstring short_name = short_name_of(folder / L"notes.markdown");
  // Windows can be set to make no short names on a volume, so their absence is no failure.
  if (short_name.empty()) GTEST_SKIP() << "this volume gives no short names";
  std::string dos_name;
  for (const wchar_t c : short_name) dos_name += static_cast<char>(std::towupper(c));
  Handle handle = -1;
  ASSERT_TRUE(files.open(dos_name, Access::read, Lookup::exact, handle).ok()) << dos_name;
  EXPECT_EQ(read_all(handle), "long");
  files.close(handle);
  // Its shortened form reads it too, and only reading.
  ASSERT_TRUE(files.open("NOTES.MAR", Access::read, Lookup::allow_shortened, handle).ok());
  EXPECT_EQ(read_all(handle), "long");
  files.close(handle);
  std::vector<DirectoryEntry> matches;
  ASSERT_TRUE(files.find("*.*", matches).ok());
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].dos_name, dos_name);
}

TEST_F(WindowsFileSystemTest, TheShortenedFormIsReadButNeverWritten) {
  folder.write(L"notes.markdown", "n");
  Handle handle = -1;
  ASSERT_TRUE(files.open("NOTES.MAR", Access::read, Lookup::allow_shortened, handle).ok());
  EXPECT_EQ(read_all(handle), "n");
  files.close(handle);
  // The exact lookup does not fall back on the shortened form, so writing cannot reach
  // notes.markdown by it; create then makes a second file beside it.
  EXPECT_EQ(files.open("NOTES.MAR", Access::write, Lookup::exact, handle).code,
            dos::file_not_found);
  ASSERT_TRUE(files.create("NOTES.MAR", "notes.mar", handle).ok());
  EXPECT_TRUE(write_text(handle, "q").ok());
  files.close(handle);
  EXPECT_EQ(folder.read(L"notes.markdown"), "n");
  EXPECT_EQ(folder.read(L"notes.mar"), "q");
}

TEST_F(WindowsFileSystemTest, CreateTakesTheTypedSpellingAndNeverReplaces) {
  Handle handle = -1;
  ASSERT_TRUE(files.create("OUT.TXT", "Out.txt", handle).ok());
  EXPECT_TRUE(write_text(handle, "one").ok());
  EXPECT_TRUE(files.close(handle).ok());
  EXPECT_EQ(folder.read(L"Out.txt"), "one");
  bool typed_spelling = false;
  // Windows normally ignores case in names, so the read above would pass for a file stored as
  // OUT.TXT too; only the listing shows the spelling on disk.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    typed_spelling = typed_spelling || entry.path().filename().wstring() == L"Out.txt";
  }
  EXPECT_TRUE(typed_spelling);
  const DosAnswer again = files.create("OUT.TXT", "", handle);
  EXPECT_EQ(again.code, dos::access_denied);
  EXPECT_EQ(folder.read(L"Out.txt"), "one");
}

TEST_F(WindowsFileSystemTest, MissingNamesFoldersAndAFolderAsAFileAnswerTheirCodes) {
  std::filesystem::create_directory(folder / L"sub");
  Handle handle = -1;
  // Only the last part of the name is missing here; in the next two calls it is a folder on the
  // way, which has a code of its own.
  EXPECT_EQ(files.open("GHOST.TXT", Access::read, Lookup::exact, handle).code, dos::file_not_found);
  EXPECT_EQ(files.open("NOWHERE\\X.TXT", Access::read, Lookup::exact, handle).code,
            dos::path_not_found);
  EXPECT_EQ(files.create("NOWHERE\\X.TXT", "", handle).code, dos::path_not_found);
  const DosAnswer folder_as_file = files.open("SUB", Access::read, Lookup::exact, handle);
  EXPECT_EQ(folder_as_file.code, dos::access_denied);
  EXPECT_EQ(files.extended_error(), extended::access_denied);
}

TEST_F(WindowsFileSystemTest, AFileAnotherProgramHoldsIsASharingConflict) {
  folder.write(L"held.txt", "h");
  // A share mode of 0 shuts out other opens of the file until this handle is closed.
  const HANDLE other = CreateFileW((folder / L"held.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  Handle handle = -1;
  const DosAnswer refused = files.open("HELD.TXT", Access::read, Lookup::exact, handle);
  EXPECT_EQ(refused.code, dos::access_denied);
  EXPECT_EQ(files.extended_error(), extended::sharing_violation);
  EXPECT_EQ(files.remove("HELD.TXT").code, dos::access_denied);
  EXPECT_EQ(files.extended_error(), extended::sharing_violation);
  CloseHandle(other);
  EXPECT_EQ(folder.read(L"held.txt"), "h");
}

TEST_F(WindowsFileSystemTest, OthersMayReadTheOutputButNotWriteIt) {
  Handle handle = -1;
  ASSERT_TRUE(files.create("OUT.TXT", "", handle).ok());
  ASSERT_TRUE(write_text(handle, "x").ok());
  const std::wstring path = (folder / L"OUT.TXT").wstring();
  // The reader must share writing, because the output is already open for it; without
  // FILE_SHARE_WRITE Windows would refuse this open. The writer below shares just as much, so its
  // refusal comes from the sharing that files chose for the output.
  const HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  files.close(handle);
}

TEST_F(WindowsFileSystemTest, ReadOnlyFilesRefuseWritingAndDeletingButAreRead) {
  folder.write(L"ro.txt", "r");
  ASSERT_TRUE(SetFileAttributesW((folder / L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  Handle handle = -1;
  EXPECT_EQ(files.open("RO.TXT", Access::write, Lookup::exact, handle).code, dos::access_denied);
  EXPECT_EQ(files.open("RO.TXT", Access::read_write, Lookup::exact, handle).code,
            dos::access_denied);
  EXPECT_EQ(files.remove("RO.TXT").code, dos::access_denied);
  ASSERT_TRUE(files.open("RO.TXT", Access::read, Lookup::exact, handle).ok());
  EXPECT_EQ(read_all(handle), "r");
  files.close(handle);
  std::vector<DirectoryEntry> matches;
  ASSERT_TRUE(files.find("RO.*", matches).ok());
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_TRUE(matches[0].read_only);
  EXPECT_TRUE(folder.exists(L"ro.txt"));
}

TEST_F(WindowsFileSystemTest, OneFileUnderTwoNamesHasOneIdentity) {
  std::filesystem::create_directory(folder / L"sub");
  folder.write(L"sub\\x.txt", "x");
  folder.write(L"y.txt", "y");
  const std::string drive(1, files.current_drive());
  // current_directory gives the folder without drive and leading backslash, so both are added:
  // drive C and TEMP\WORK make C:\TEMP\WORK\SUB\X.TXT.
  const std::string full = drive + ":\\" + *files.current_directory(files.current_drive()) +
                           "\\SUB\\X.TXT";
  Handle first = -1;
  Handle second = -1;
  Handle other = -1;
  ASSERT_TRUE(files.open("SUB\\X.TXT", Access::read, Lookup::exact, first).ok());
  // The first handle is still open here, so two opens through files must be able to share one
  // file, even when the second also writes.
  ASSERT_TRUE(files.open(full, Access::read_write, Lookup::exact, second).ok()) << full;
  ASSERT_TRUE(files.open("y.txt", Access::read, Lookup::exact, other).ok());
  FileIdentity a;
  FileIdentity b;
  FileIdentity c;
  ASSERT_TRUE(files.identity(first, a).ok());
  ASSERT_TRUE(files.identity(second, b).ok());
  ASSERT_TRUE(files.identity(other, c).ok());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  std::vector<DirectoryEntry> matches;
  ASSERT_TRUE(files.find("SUB/*.TXT", matches).ok());
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].identity, a);
  for (const Handle h : {first, second, other}) files.close(h);
}

TEST_F(WindowsFileSystemTest, FindTakesOnlyNormalFilesAndRemoveOnlyExactNames) {
  folder.write(L"a.txt", "a");
  folder.write(L"b.txt", "b");
  folder.write(L"hidden.txt", "h");
  SetFileAttributesW((folder / L"hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  std::filesystem::create_directory(folder / L"dir.txt");
  std::vector<DirectoryEntry> matches;
  ASSERT_TRUE(files.find("*.TXT", matches).ok());
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : matches) names.push_back(entry.dos_name);
  std::sort(names.begin(), names.end());
  // The hidden file and the folder dir.txt fit the pattern but are left out.
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(files.find("*.DOC", matches).code, dos::no_more_files);
  EXPECT_TRUE(files.remove("a.txt").ok());
  EXPECT_FALSE(folder.exists(L"a.txt"));
  EXPECT_EQ(files.remove("A.TXT").code, dos::file_not_found);
  EXPECT_EQ(files.remove("DIR.TXT").code, dos::access_denied);
}

TEST_F(WindowsFileSystemTest, DeviceNamesAreCharacterDevicesInAnyFolder) {
  for (const char* name : {"NUL", "nul.txt", "SUB\\NUL"}) {
    std::filesystem::create_directory(folder / L"sub");
    Handle handle = -1;
    ASSERT_TRUE(files.open(name, Access::write, Lookup::exact, handle).ok()) << name;
    DeviceInfo info;
    ASSERT_TRUE(files.device_info(handle, info).ok());
    EXPECT_TRUE(info.character_device) << name;
    EXPECT_FALSE(info.console_output) << name;
    EXPECT_TRUE(write_text(handle, "gone").ok());
    files.close(handle);
  }
}

TEST_F(WindowsFileSystemTest, ReadsWritesSeeksAndAnEmptyWriteCuts) {
  std::string big;
  // The byte at i is 'a' + i % 26, so position 70000 holds 'i', as 70000 % 26 is 8.
  for (int i = 0; i < 100000; ++i) big += static_cast<char>('a' + i % 26);
  folder.write(L"big.txt", big);
  Handle handle = -1;
  ASSERT_TRUE(files.open("BIG.TXT", Access::read, Lookup::exact, handle).ok());
  EXPECT_EQ(read_all(handle), big);
  uint64_t position = 0;
  ASSERT_TRUE(files.seek(handle, SeekOrigin::start, 70000, position).ok());
  uint8_t byte = 0;
  size_t got = 0;
  ASSERT_TRUE(files.read(handle, {&byte, 1}, got).ok());
  EXPECT_EQ(static_cast<char>(byte), big[70000]);
  // One byte was read at 70000, so the position is 70001 and two back is 69999.
  ASSERT_TRUE(files.seek(handle, SeekOrigin::current, -2, position).ok());
  EXPECT_EQ(position, 69999u);
  ASSERT_TRUE(files.seek(handle, SeekOrigin::end, 0, position).ok());
  EXPECT_EQ(position, big.size());
  EXPECT_FALSE(files.seek(handle, SeekOrigin::current, -200000, position).ok());
  files.close(handle);

  ASSERT_TRUE(files.open("BIG.TXT", Access::write, Lookup::exact, handle).ok());
  ASSERT_TRUE(write_text(handle, "XYZ").ok());
  // As in DOS, a write of zero bytes ends the file at the current position, here 3, so none of the
  // old 100000 bytes may follow XYZ.
  ASSERT_TRUE(write_text(handle, "").ok());
  files.close(handle);
  EXPECT_EQ(folder.read(L"big.txt"), "XYZ");
}

TEST_F(WindowsFileSystemTest, HandlesAreCheckedAndReused) {
  folder.write(L"a.txt", "a");
  Handle first = -1;
  ASSERT_TRUE(files.open("A.TXT", Access::read, Lookup::exact, first).ok());
  // DOS keeps 0 to 4 for the standard handles, so files begin at 5.
  EXPECT_GE(first, 5);
  ASSERT_TRUE(files.close(first).ok());
  EXPECT_EQ(files.close(first).code, dos::invalid_handle);
  size_t got = 0;
  uint8_t byte = 0;
  EXPECT_EQ(files.read(first, {&byte, 1}, got).code, dos::invalid_handle);
  Handle again = -1;
  ASSERT_TRUE(files.open("A.TXT", Access::read, Lookup::exact, again).ok());
  // A closed number is handed out again, so a handle kept past its close may come to mean another
  // file.
  EXPECT_EQ(again, first);
  files.close(again);
}

}  // namespace
}  // namespace despacer
