#include "platform/posix/file_system.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace despacer {
namespace {

namespace fs = std::filesystem;

// A fresh folder for one test, gone afterwards. Its name is a DOS name
// of its own, so that every view of the host names it alike even while
// other tests add folders beside it.
class TempFolder {
 public:
  // mkdtemp replaces the six X in the string itself, so pattern holds the real name only after the
  // call. "dt" and six characters make eight, the most a DOS base name can have. On failure path_
  // stays empty, which SetUp checks.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "dtXXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  // The empty check keeps a failed construction from removing anything. The overload with an error
  // code is needed because an exception leaving a destructor would end the whole test run.
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Replaces whatever the file held. The stream is closed on return, so the bytes are in the host
// file before the caller opens it through the file system.
void write_host_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty string, just as an empty file does, so a test that
// cares about the difference has to check for existence too.
std::string read_host_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes in folders and dot files as well as plain files, and a set makes comparisons independent
// of the order in which the host lists them.
std::set<std::string> host_names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class HostFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty()) << "no temporary folder";
    // current_directory gives the path without drive and leading backslash, so both are put in
    // front here. value() throws if drive C has no current folder.
    dos_folder = "C:\\" + files.current_directory('C').value();
  }

  fs::path host(std::string_view name) const { return folder.path() / name; }
  std::string dos(std::string_view name) const { return dos_folder + "\\" + std::string(name); }

  // The whole content through 512-byte reads, or "(answer N)" on a
  // refusal.
  std::string read_through(std::string_view dos_name, Lookup lookup = Lookup::exact) {
    Handle handle = 0;
    const DosAnswer opened = files.open(dos(dos_name), Access::read, lookup, handle);
    if (!opened.ok()) return "(answer " + std::to_string(opened.code) + ")";
    std::string content;
    std::vector<uint8_t> block(512);
    size_t got = 0;
    // A block that is not full marks the end of the file. Content of exactly 512 bytes therefore
    // takes two reads, the second giving 0 bytes; an empty file takes one.
    do {
      EXPECT_TRUE(files.read(handle, block, got).ok());
      content.append(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    } while (got == block.size());
    EXPECT_TRUE(files.close(handle).ok());
    return content;
  }

  // Gives just the answer code of an open. A handle that was granted is closed at once, so callers
  // have nothing to release.
  uint16_t open_code(const std::string& path, Access access,
                     Lookup lookup = Lookup::exact) {
    Handle handle = 0;
    const DosAnswer answer = files.open(path, access, lookup, handle);
    if (answer.ok()) files.close(handle);
    return answer.code;
  }

  // Must stay declared before files, which is built from its path. Members are destroyed in
  // reverse order, so the file system also goes before the folder is removed.
  TempFolder folder;
  HostFileSystem files{folder.path().string()};
  std::string dos_folder;
};

// Each file holds a different text, so the comparison shows that the right file was found and not
// merely some file.
TEST_F(HostFileSystemTest, FindsHostNamesWithoutRegardToCase) {
  write_host_file(host("readme.txt"), "lower");
  write_host_file(host("Makefile"), "mixed");
  write_host_file(host("DATA.BIN"), "upper");
  EXPECT_EQ(read_through("README.TXT"), "lower");
  EXPECT_EQ(read_through("MAKEFILE"), "mixed");
  EXPECT_EQ(read_through("DATA.BIN"), "upper");
  EXPECT_EQ(read_through("README.TXT."), "lower");  // DOS drops a trailing dot
}

TEST_F(HostFileSystemTest, WorkingFolderIsWrittenInDosNames) {
  const fs::path deep = host("My Documents") / "Project Files";
  fs::create_directories(deep);
  write_host_file(deep / "x.txt", "deep");
  HostFileSystem inside(deep.string());
  EXPECT_EQ(inside.current_drive(), 'C');
  // substr(3) takes off "C:\", since current_directory answers without it. "My Documents" loses
  // its space and is cut to six characters plus a number, giving MYDOCU~1; "Project Files" becomes
  // PROJEC~1 in the same way.
  const std::string expected = dos_folder.substr(3) + "\\MYDOCU~1\\PROJEC~1";
  EXPECT_EQ(inside.current_directory('C'), expected);
  EXPECT_EQ(inside.current_directory('D'), std::nullopt);

  // The same path from the root, walked folder by folder.
  HostFileSystem at_root("/");
  EXPECT_EQ(at_root.current_directory('C'), "");
  // The short names must not depend on where a view started: an absolute path that one of them
  // reports has to open in the other too.
  for (HostFileSystem* view : {&inside, &at_root}) {
    Handle handle = 0;
    EXPECT_TRUE(view->open("C:\\" + expected + "\\X.TXT", Access::read, Lookup::exact, handle)
                    .ok());
    EXPECT_TRUE(view->close(handle).ok());
  }
  Handle handle = 0;
  // Without a backslash after the colon the name is relative to the drive's current folder, here
  // the deep one that holds x.txt.
  EXPECT_TRUE(inside.open("C:X.TXT", Access::read, Lookup::exact, handle).ok());
  EXPECT_TRUE(inside.close(handle).ok());
  EXPECT_EQ(inside.open("D:\\X.TXT", Access::read, Lookup::exact, handle).code,
            dos::path_not_found);
}

TEST_F(HostFileSystemTest, CreatedFilesTakeTheTypedSpelling) {
  struct Case {
    const char* component;
    const char* spelling;
    const char* host_name;
  };
  // The second argument of create is a spelling for the host name, used where it equals the DOS
  // component apart from case. "Clean.txt" fits CLEAN.TXT and is taken; an empty or different
  // spelling leaves the component itself as the name. A trailing dot is dropped, so "note." makes
  // "note".
  const Case cases[] = {
      {"CLEAN.TXT", "Clean.txt", "Clean.txt"},
      {"DESPACER.DUM", "", "DESPACER.DUM"},
      {"OUT.TXT", "other.txt", "OUT.TXT"},  // not the name being made
      {"NOTE.", "note.", "note"},
  };
  for (const Case& c : cases) {
    Handle handle = 0;
    ASSERT_TRUE(files.create(dos(c.component), c.spelling, handle).ok()) << c.component;
    EXPECT_TRUE(files.close(handle).ok());
    EXPECT_TRUE(fs::exists(host(c.host_name))) << c.host_name;
    EXPECT_EQ(fs::file_size(host(c.host_name)), 0u);
    EXPECT_EQ(read_through(c.component), "") << c.component;  // known without a re-read
  }
  // Four cases must leave four entries: a create that also made a file under the other spelling
  // would show up here.
  EXPECT_EQ(host_names_in(folder.path()).size(), std::size(cases));
}

TEST_F(HostFileSystemTest, DeviceNamesAreCharacterDevicesInAnyFolder) {
  fs::create_directory(host("sub"));
  // SUB has to exist for the third name, because a device name in a missing folder is refused, as
  // the last check of this test shows. The fourth reaches the null device through its host path.
  const std::string names[] = {dos("NUL"), dos("NUL.TXT"), dos("SUB\\NUL"), "C:\\DEV\\NULL"};
  for (const std::string& name : names) {
    Handle handle = 0;
    ASSERT_TRUE(files.open(name, Access::read_write, Lookup::exact, handle).ok()) << name;
    DeviceInfo info;
    EXPECT_TRUE(files.device_info(handle, info).ok());
    EXPECT_TRUE(info.character_device) << name;
    EXPECT_FALSE(info.console_output) << name;
    EXPECT_TRUE(files.set_raw_mode(handle).ok());
    const std::vector<uint8_t> bytes(700, 'x');
    size_t written = 0;
    EXPECT_TRUE(files.write(handle, bytes, written).ok());
    EXPECT_EQ(written, bytes.size());
    std::vector<uint8_t> into(512);
    // Starts at 1 so that the 0 checked below has to come from read itself, which reports end of
    // file on the null device.
    size_t got = 1;
    EXPECT_TRUE(files.read(handle, into, got).ok());
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(files.close(handle).ok());
  }
  Handle handle = 0;
  ASSERT_TRUE(files.create(dos("NUL"), "nul", handle).ok());
  EXPECT_TRUE(files.close(handle).ok());
  EXPECT_FALSE(fs::exists(host("nul")));
  EXPECT_EQ(files.remove(dos("NUL")).code, dos::access_denied);
  // The folder part is checked before the device name counts, so NUL in a folder that does not
  // exist gives path_not_found.
  EXPECT_EQ(open_code(dos("NOSUCH\\NUL"), Access::write), dos::path_not_found);
}

// A device name with an extension is the folder's entry of that name,
// in any letter case, where there is one; the device where there is not.
TEST_F(HostFileSystemTest, DeviceNameWithAnExtensionGivesWayToAnEntryOfThatName) {
  write_host_file(host("Aux.h"), "header");
  EXPECT_EQ(read_through("AUX.H"), "header");
  Handle handle = 0;
  // Opened again to ask for device_info, which must describe an ordinary file although the name
  // begins like a device.
  ASSERT_TRUE(files.open(dos("AUX.H"), Access::read_write, Lookup::exact, handle).ok());
  DeviceInfo info;
  EXPECT_TRUE(files.device_info(handle, info).ok());
  EXPECT_FALSE(info.character_device);
  EXPECT_TRUE(files.close(handle).ok());
  EXPECT_TRUE(files.remove(dos("AUX.H")).ok());
  EXPECT_FALSE(fs::exists(host("Aux.h")));

  // Gone, the name is the serial port again: a character device, or
  // the port's own refusal (no unit, no rights), never a missing file.
  const DosAnswer device = files.open(dos("AUX.H"), Access::read, Lookup::exact, handle);
  if (device.ok()) {
    EXPECT_TRUE(files.device_info(handle, info).ok());
    EXPECT_TRUE(info.character_device);
    EXPECT_TRUE(files.close(handle).ok());
  } else {
    EXPECT_NE(device.code, dos::file_not_found);
    EXPECT_NE(device.code, dos::path_not_found);
  }
  // A read open must not create a file, whichever way the device answered.
  EXPECT_FALSE(fs::exists(host("AUX.H")));
}

// Gives the same bytes on each run, so a failure can be repeated. The state wraps modulo 2^32,
// which is well defined for unsigned numbers, and its top byte is used because the low bits of
// such a generator repeat after short periods. The first state is 3554416254, which gives the byte
// 0xD3.
std::string pseudo_random_bytes(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

TEST_F(HostFileSystemTest, ReadAheadGivesTheFileAsItIs) {
  // No block size below divides 200003, so each run ends on a partial block: 323 bytes left over
  // for 512, 3 for 500 and 60003 for 70000.
  const std::string content = pseudo_random_bytes(200003);
  write_host_file(host("big.bin"), content);
  for (size_t block_size : {size_t{512}, size_t{500}, size_t{70000}}) {
    Handle handle = 0;
    ASSERT_TRUE(files.open(dos("BIG.BIN"), Access::read, Lookup::exact, handle).ok());
    std::string seen;
    std::vector<uint8_t> block(block_size);
    size_t got = 0;
    do {
      ASSERT_TRUE(files.read(handle, block, got).ok());
      seen.append(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    } while (got == block_size);
    EXPECT_EQ(seen.size(), content.size()) << block_size;
    // Compared inside EXPECT_TRUE so that a mismatch does not print both 200003-byte strings.
    EXPECT_TRUE(seen == content) << block_size;
    EXPECT_TRUE(files.close(handle).ok());
  }
}

TEST_F(HostFileSystemTest, SeeksFindTheRightBytesDespiteTheReadAhead) {
  const std::string content = pseudo_random_bytes(200003);
  write_host_file(host("big.bin"), content);
  Handle handle = 0;
  ASSERT_TRUE(files.open(dos("BIG.BIN"), Access::read, Lookup::exact, handle).ok());
  const int64_t size = static_cast<int64_t>(content.size());
  struct Step {
    SeekOrigin origin;
    int64_t offset;
    int64_t position;  // where the seek lands; a 512-byte read follows
  };
  // Relative seeks count from the end of the bytes handed out, not from how far the file system
  // has read ahead. After the read at 0 the position is 512; the next read moves it to 1024, and
  // -1000 then lands on 24. Likewise 130000 + 512 - 70000 gives 60512. A new step with a relative
  // seek has to include the 512 bytes of the read before it.
  const Step steps[] = {
      {SeekOrigin::current, 0, 0},          {SeekOrigin::current, 0, 512},
      {SeekOrigin::current, -1000, 24},     {SeekOrigin::start, 300, 300},
      {SeekOrigin::start, 70000, 70000},    {SeekOrigin::start, 65530, 65530},
      {SeekOrigin::start, 130000, 130000},  {SeekOrigin::current, -70000, 60512},
      {SeekOrigin::end, -10, size - 10},    {SeekOrigin::end, 0, size},
      {SeekOrigin::start, 0, 0},
  };
  for (const Step& step : steps) {
    uint64_t position = 0;
    ASSERT_TRUE(files.seek(handle, step.origin, step.offset, position).ok()) << step.position;
    EXPECT_EQ(position, static_cast<uint64_t>(step.position));
    std::vector<uint8_t> block(512);
    size_t got = 0;
    ASSERT_TRUE(files.read(handle, block, got).ok());
    // substr accepts a position equal to the size and gives an empty string, which covers the seek
    // to the very end. At size - 10 it gives the last 10 bytes. A step beyond the end would make
    // it throw.
    const std::string expected = content.substr(static_cast<size_t>(step.position), 512);
    EXPECT_EQ(std::string(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got)),
              expected)
        << step.position;
  }
  uint64_t position = 0;
  // The last step left the position at 512, so this would land at -9488, before the start of the
  // file, and has to be refused.
  EXPECT_FALSE(files.seek(handle, SeekOrigin::current, -10000, position).ok());
  EXPECT_TRUE(files.close(handle).ok());
}

TEST_F(HostFileSystemTest, SeekToTheEndGivesTheFullSize) {
  // 5368709120 bytes, more than 32 bits can hold: a position cut to 32 bits would come out as 1
  // GiB and fail the comparison.
  constexpr uint64_t five_gib = uint64_t{5} << 30;
  std::error_code failed;
  write_host_file(host("huge.bin"), "");
  // Growing the file writes no data where the host supports sparse files. Where the host refuses
  // the size, the test is skipped rather than failed.
  fs::resize_file(host("huge.bin"), five_gib, failed);
  if (failed) GTEST_SKIP() << "no sparse 5 GiB file here: " << failed.message();
  for (Access access : {Access::read, Access::read_write}) {
    Handle handle = 0;
    ASSERT_TRUE(files.open(dos("HUGE.BIN"), access, Lookup::exact, handle).ok());
    uint64_t position = 0;
    ASSERT_TRUE(files.seek(handle, SeekOrigin::end, 0, position).ok());
    EXPECT_EQ(position, five_gib);
    ASSERT_TRUE(files.seek(handle, SeekOrigin::end, -1, position).ok());
    // Filled with 0xFF so that the zero expected in block[0] must have come from the file. One
    // byte lies between the position and the end, hence got is 1.
    std::vector<uint8_t> block(512, 0xFF);
    size_t got = 0;
    EXPECT_TRUE(files.read(handle, block, got).ok());
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(block[0], 0);
    EXPECT_TRUE(files.close(handle).ok());
  }
}

TEST_F(HostFileSystemTest, WritesGoInPlaceAndAnEmptyWriteCuts) {
  write_host_file(host("cut.txt"), "abcdef");
  Handle handle = 0;
  ASSERT_TRUE(files.open(dos("CUT.TXT"), Access::write, Lookup::exact, handle).ok());
  const std::vector<uint8_t> bytes = {'X', 'Y'};
  size_t written = 0;
  ASSERT_TRUE(files.write(handle, bytes, written).ok());
  EXPECT_EQ(written, 2u);
  // Read while the handle is still open: written bytes must reach the host file without waiting
  // for close. Opening for writing has not cut the file, so "cdef" is still there.
  EXPECT_EQ(read_host_file(host("cut.txt")), "XYcdef");
  uint64_t position = 0;
  ASSERT_TRUE(files.seek(handle, SeekOrigin::start, 4, position).ok());
  // A write of no bytes makes the current position the end of the file: at position 4, "XYcdef"
  // becomes "XYcd".
  ASSERT_TRUE(files.write(handle, {}, written).ok());
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(files.close(handle).ok());
  EXPECT_EQ(read_host_file(host("cut.txt")), "XYcd");

  ASSERT_TRUE(files.open(dos("CUT.TXT"), Access::read, Lookup::exact, handle).ok());
  // The right to write belongs to the handle, so one opened for reading is refused even though the
  // host file is writable.
  EXPECT_EQ(files.write(handle, bytes, written).code, dos::access_denied);
  EXPECT_TRUE(files.close(handle).ok());
}

TEST_F(HostFileSystemTest, FindMatchesVisibleFilesInByteOrder) {
  for (const char* name : {"a.txt", "B.TXT", "ab.doc", "readme", ".hidden.txt", "Long Name.txt"}) {
    write_host_file(host(name), name);
  }
  fs::create_directory(host("sub.txt"));
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  // The order is that of the bytes in the host names, not of the DOS names: "B.TXT" and "Long
  // Name.txt" come before "a.txt" because capitals have lower codes. The dot file and the folder
  // sub.txt are left out, although "*.TXT" would fit the folder's name.
  const std::vector<std::string> every = {"B.TXT", "LONGNA~1.TXT", "A.TXT", "AB.DOC", "README"};
  // A question mark may also stand for no character, so "A?.*" finds A.TXT as well as AB.DOC.
  // "*.*" takes in names without an extension, while "*." takes nothing but those.
  const Case cases[] = {
      {"*.TXT", {"B.TXT", "LONGNA~1.TXT", "A.TXT"}},
      {"A?.*", {"A.TXT", "AB.DOC"}},
      {"*", every},
      {"*.*", every},
      {"README", {"README"}},
      {"*.", {"README"}},
      {"X*", {}},
  };
  for (const Case& c : cases) {
    std::vector<DirectoryEntry> matches;
    const DosAnswer answer = files.find(dos(c.pattern), matches);
    // A pattern without a match is answered with no_more_files, unlike a missing folder, which
    // gives path_not_found below.
    EXPECT_EQ(answer.code, c.names.empty() ? dos::no_more_files : dos::ok) << c.pattern;
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : matches) {
      names.push_back(entry.dos_name);
      EXPECT_FALSE(entry.read_only) << entry.dos_name;
    }
    EXPECT_EQ(names, c.names) << c.pattern;
  }
  std::vector<DirectoryEntry> none;
  EXPECT_EQ(files.find(dos("NOFOLDER\\*.*"), none).code, dos::path_not_found);
}

TEST_F(HostFileSystemTest, FoundAndOpenedFilesShareTheirIdentity) {
  write_host_file(host("one.txt"), "1");
  write_host_file(host("two.txt"), "2");
  Handle first = 0;
  Handle second = 0;
  Handle other = 0;
  ASSERT_TRUE(files.open(dos("ONE.TXT"), Access::read, Lookup::exact, first).ok());
  ASSERT_TRUE(files.open(dos("ONE.TXT"), Access::read, Lookup::exact, second).ok());
  ASSERT_TRUE(files.open(dos("TWO.TXT"), Access::read, Lookup::exact, other).ok());
  // Two handles opened separately on one file must compare equal, and find must report that same
  // identity without the file being opened by the caller.
  FileIdentity a, b, c;
  EXPECT_TRUE(files.identity(first, a).ok());
  EXPECT_TRUE(files.identity(second, b).ok());
  EXPECT_TRUE(files.identity(other, c).ok());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  std::vector<DirectoryEntry> matches;
  ASSERT_TRUE(files.find(dos("ONE.TXT"), matches).ok());
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].identity, a);
  for (Handle handle : {first, second, other}) EXPECT_TRUE(files.close(handle).ok());
}

TEST_F(HostFileSystemTest, RemoveTakesOnlyExactNamesAndKeepsTheNamesRight) {
  write_host_file(host("old.txt"), "old");
  write_host_file(host("notes.markdown"), "notes");
  EXPECT_TRUE(files.remove(dos("OLD.TXT")).ok());
  EXPECT_FALSE(fs::exists(host("old.txt")));
  EXPECT_EQ(files.remove(dos("OLD.TXT")).code, dos::file_not_found);
  // The removed name must be forgotten by open as well as by remove, even though the file system
  // had already looked it up.
  EXPECT_EQ(open_code(dos("OLD.TXT"), Access::read), dos::file_not_found);

  // NOTES.MAR is merely the long name cut to DOS lengths, and remove does not accept it. The
  // file's own DOS name is NOTES~1.MAR: its extension had to be shortened, so it carries a number.
  EXPECT_EQ(files.remove(dos("NOTES.MAR")).code, dos::file_not_found);
  EXPECT_TRUE(fs::exists(host("notes.markdown")));
  EXPECT_TRUE(files.remove(dos("NOTES~1.MAR")).ok());
  EXPECT_FALSE(fs::exists(host("notes.markdown")));

  Handle handle = 0;
  ASSERT_TRUE(files.create(dos("OLD.TXT"), "old.txt", handle).ok());
  EXPECT_TRUE(files.close(handle).ok());
  EXPECT_TRUE(fs::exists(host("old.txt")));
}

// A socket is read through its own descriptor only where the program
// was started with it: one of the run's own (here: the test's, which
// was not started with it) is no file at all.
TEST_F(HostFileSystemTest, ASocketTheRunWasNotStartedWithIsNoFile) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  Handle handle = 0;
  // Asked while both ends are still open, so the refusal cannot come from a descriptor that no
  // longer exists. The ends are closed before the check.
  const DosAnswer answer = files.open("C:\\PROC\\SELF\\FD\\" + std::to_string(ends[0]),
                                      Access::read, Lookup::exact, handle);
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(answer.code, dos::file_not_found);
  if (answer.ok()) files.close(handle);
}

// A link that leads nowhere is an entry all the same: spelled in upper
// case, it takes the name from a folder in lower case, whether the walk
// lists the parent or looks the spellings up.
TEST_F(HostFileSystemTest, ALinkThatLeadsNowhereTakesAFoldersOwnName) {
  fs::create_directories(host("home") / "in");
  fs::create_symlink(host("nowhere"), host("HOME"));
  for (const bool proven : {false, true}) {
    HostFileSystem inside((host("home") / "in").string());
    inside.prove_names_by_look_up(proven);
    EXPECT_EQ(inside.current_directory('C'), dos_folder.substr(3) + "\\HOME~1\\IN") << proven;
  }
}

}  // namespace
}  // namespace despacer
