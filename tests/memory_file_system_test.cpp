/*
 * Drives the in-memory DOS host through its own calls and checks the answers that other tests
 * build on. Each test starts from one small folder tree, adds the devices, files, free space or
 * injected answers it needs, then mostly opens a handle and works through it. Answers are judged
 * by code and also by what stays behind in the host: open handles, extended error, call counts,
 * stored bytes.
 */
#include "testing/memory_file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace despacer {
namespace {

using Call = MemoryFileSystem::Call;

// The span points into the caller's text and copies nothing, so the text must outlive it; the
// calls here pass string literals.
std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The test framework builds a new fixture for each test, so files, injections and call counts
// never carry over from one test to the next.
class MemoryFileSystemTest : public ::testing::Test {
 protected:
  MemoryFileSystem fs;

  // The order of the two files matters: the wildcard test expects matches in the order they were
  // added. The third argument makes LOCKED.TXT refuse write access and removal.
  void SetUp() override {
    fs.add_folder("C:\\WORK");
    fs.add_file("C:\\WORK\\X.TXT", "hello");
    fs.add_file("C:\\WORK\\LOCKED.TXT", "keep", true);
  }

  // Uses EXPECT because the fatal ASSERT forms need a function returning void; after a failed open
  // the test goes on with the handle as the call left it.
  Handle open_or_fail(std::string_view path, Access access) {
    Handle handle = -1;
    EXPECT_TRUE(fs.open(path, access, Lookup::exact, handle).ok()) << path;
    return handle;
  }

  // The three-byte block forces several reads even for short texts: "typed" needs at least two
  // before the empty one that ends the loop. A failing read ends it too, so the result is then
  // only what came before.
  std::string read_all(Handle handle) {
    std::string all;
    uint8_t block[3];
    size_t got = 0;
    while (fs.read(handle, block, got).ok() && got > 0) {
      all.append(reinterpret_cast<const char*>(block), got);
    }
    return all;
  }
};

TEST_F(MemoryFileSystemTest, OpenAnswersAsDosWould) {
  struct Case {
    std::string_view path;
    Access access;
    uint16_t code;
    uint16_t extended;
  } const cases[] = {
      {"c:/Work/x.txt", Access::read, dos::ok, 0},
      {"C:\\WORK\\NONE.TXT", Access::read, dos::file_not_found, 2},
      {"C:\\NOWHERE\\X.TXT", Access::read, dos::path_not_found, 3},
      {"D:\\X.TXT", Access::read, dos::path_not_found, 3},
      {"C:\\WORK", Access::read, dos::access_denied, 5},
      {"C:\\WORK\\LOCKED.TXT", Access::read, dos::ok, 0},
      {"C:\\WORK\\LOCKED.TXT", Access::write, dos::access_denied, 5},
      {"C:\\WORK\\LOCKED.TXT", Access::read_write, dos::access_denied, 5},
  };
  for (const Case& c : cases) {
    Handle handle = -1;
    const DosAnswer answer = fs.open(c.path, c.access, Lookup::exact, handle);
    EXPECT_EQ(answer.code, c.code) << c.path;
    // The extended error is compared only for refused opens; the 0 in the successful rows is never
    // looked at. Successful handles are closed at once, so that the count after the loop must be
    // 0.
    if (c.code != dos::ok) {
      EXPECT_EQ(fs.extended_error(), c.extended) << c.path;
    } else {
      EXPECT_TRUE(fs.close(handle).ok());
    }
  }
  EXPECT_EQ(fs.open_handles(), 0);
  EXPECT_EQ(fs.remove("C:\\WORK\\LOCKED.TXT").code, dos::access_denied);
  EXPECT_TRUE(fs.exists("c:\\work\\locked.txt"));
}

TEST_F(MemoryFileSystemTest, DevicesAnswerInEveryFolderWithAnyExtension) {
  fs.add_device("NUL");
  fs.add_device("CON", true);
  fs.set_device_input("CON", "typed");
  // The name carries an extension the device was not added with, and must still reach NUL rather
  // than a file of that name.
  const Handle nul = open_or_fail("C:\\WORK\\NUL.TXT", Access::read_write);
  DeviceInfo info;
  ASSERT_TRUE(fs.device_info(nul, info).ok());
  EXPECT_TRUE(info.character_device);
  EXPECT_FALSE(info.console_output);
  EXPECT_EQ(read_all(nul), "");
  const Handle con = open_or_fail("C:\\WORK\\CON", Access::read_write);
  ASSERT_TRUE(fs.device_info(con, info).ok());
  EXPECT_TRUE(info.console_input && info.console_output);
  EXPECT_EQ(read_all(con), "typed");
  size_t written = 0;
  EXPECT_TRUE(fs.write(con, bytes_of("shown"), written).ok());
  EXPECT_EQ(fs.device_output("CON"), "shown");
  // A device can be opened in the folder yet does not count as a file that exists there.
  EXPECT_FALSE(fs.exists("C:\\WORK\\CON"));
  // The folder must be there, as "IF EXIST folder\NUL" relies on.
  Handle handle = -1;
  EXPECT_EQ(fs.open("C:\\NOWHERE\\NUL.TXT", Access::read, Lookup::exact, handle).code,
            dos::path_not_found);
}

// A stream fed in pieces, as a pipe is: each read brings at most the
// next piece, in turn, however much was asked for, and all of it once.
TEST_F(MemoryFileSystemTest, AStreamsReadsBringAtMostTheirPieces) {
  fs.add_device("AUX", false, true);
  fs.set_device_input("AUX", "abcdefghij");
  fs.set_device_read_sizes("AUX", {4, 1});
  const Handle aux = open_or_fail("C:\\WORK\\AUX", Access::read);
  std::vector<size_t> brought;
  std::string all;
  // Larger than the whole input, so that only the configured piece sizes can shorten a read.
  uint8_t block[64];
  size_t got = 0;
  while (fs.read(aux, block, got).ok() && got > 0) {
    brought.push_back(got);
    all.append(reinterpret_cast<const char*>(block), got);
  }
  EXPECT_EQ(all, "abcdefghij");
  // The sizes start over when used up: 4, 1, 4, 1 add up to the ten bytes, and the next read
  // brings nothing.
  EXPECT_EQ(brought, (std::vector<size_t>{4, 1, 4, 1}));
}

// A pipe read for the run is grown, as the POSIX host grows it, and
// goes back to its old size at the close, as there.
TEST_F(MemoryFileSystemTest, APipeGrownForTheRunHasItsOldSizeAgainAfterTheClose) {
  fs.add_device("AUX", false, true);
  fs.set_device_input("AUX", "abc");
  const Handle aux = open_or_fail("C:\\WORK\\AUX", Access::read);
  uint8_t block[64];
  size_t got = 0;
  ASSERT_TRUE(fs.read(aux, block, got).ok());
  EXPECT_EQ(fs.pipe_size("AUX"), size_t{1024 * 1024});
  ASSERT_TRUE(fs.close(aux).ok());
  EXPECT_EQ(fs.pipe_size("AUX"), size_t{64 * 1024});
}

TEST_F(MemoryFileSystemTest, FullDiskStoresWhatFitsAndZeroWriteCuts) {
  fs.set_free_space(3);
  Handle handle = -1;
  ASSERT_TRUE(fs.create("C:\\WORK\\NEW.TXT", "New.txt", handle).ok());
  size_t written = 0;
  EXPECT_TRUE(fs.write(handle, bytes_of("abcdef"), written).ok());
  // A full disk is no error code: the call succeeds, and only the count, 3 of 6, shows that bytes
  // are missing.
  EXPECT_EQ(written, 3u);
  uint64_t position = 0;
  ASSERT_TRUE(fs.seek(handle, SeekOrigin::start, 1, position).ok());
  // An empty write cuts the file at the current position, here 1, so "abc" becomes "a". The next
  // write goes on from there.
  EXPECT_TRUE(fs.write(handle, {}, written).ok());
  EXPECT_EQ(fs.contents("C:\\WORK\\NEW.TXT"), "a");
  EXPECT_TRUE(fs.write(handle, bytes_of("xyz"), written).ok());
  EXPECT_EQ(written, 2u);  // the cut gave back two bytes of room
  EXPECT_EQ(fs.created_spellings(), std::vector<std::string>{"New.txt"});
}

// The last argument of the injection is the number of calls let through first: with 1, the first
// read works, the second is refused and the third works again.
TEST_F(MemoryFileSystemTest, InjectionAnswersOnceAfterTheSkippedCalls) {
  fs.inject(Call::read, DosAnswer::error(dos::access_denied), 33, 1);
  const Handle handle = open_or_fail("C:\\WORK\\X.TXT", Access::read);
  uint8_t byte = 0;
  size_t got = 0;
  EXPECT_TRUE(fs.read(handle, {&byte, 1}, got).ok());
  EXPECT_EQ(fs.read(handle, {&byte, 1}, got).code, dos::access_denied);
  EXPECT_EQ(fs.extended_error(), 33);
  EXPECT_TRUE(fs.read(handle, {&byte, 1}, got).ok());
  // The first read took 'h'. Had the refused read moved the position, this one would bring 'l'.
  EXPECT_EQ(byte, 'e');  // the injected call did nothing
  // The refused call is counted along with the two that worked.
  EXPECT_EQ(fs.calls(Call::read), 3);

  fs.inject(Call::close, DosAnswer::critical(CriticalNotice::disk_failure));
  EXPECT_EQ(fs.close(handle).notice, CriticalNotice::disk_failure);
  // The handle is released even though the close reported a disk failure.
  EXPECT_EQ(fs.open_handles(), 0);
}

// The order expected is that of adding, not of the alphabet: B.DAT comes before A.TXT. The folder
// DIR.TXT fits "*.TXT" but must not be listed, and "*." takes only names without an extension.
TEST_F(MemoryFileSystemTest, FindMatchesDosWildcardsInFolderOrder) {
  fs.add_file("C:\\WORK\\B.DAT", "");
  fs.add_file("C:\\WORK\\A.TXT", "");
  fs.add_file("C:\\WORK\\NOEXT", "");
  fs.add_folder("C:\\WORK\\DIR.TXT");
  struct Case {
    std::string_view pattern;
    std::vector<std::string> names;
  } const cases[] = {
      {"C:\\WORK\\*.TXT", {"X.TXT", "LOCKED.TXT", "A.TXT"}},
      {"C:\\WORK\\?.*", {"X.TXT", "B.DAT", "A.TXT"}},
      {"C:\\WORK\\*", {"X.TXT", "LOCKED.TXT", "B.DAT", "A.TXT", "NOEXT"}},  // as "*.*"
      {"C:\\WORK\\*.", {"NOEXT"}},
      {"C:\\WORK\\*.*", {"X.TXT", "LOCKED.TXT", "B.DAT", "A.TXT", "NOEXT"}},
      {"c:/Work/b.dat", {"B.DAT"}},
      {"C:\\WORK\\*.DOC", {}},
  };
  for (const Case& c : cases) {
    std::vector<DirectoryEntry> matches;
    const DosAnswer answer = fs.find(c.pattern, matches);
    std::vector<std::string> names;
    for (const auto& entry : matches) names.push_back(entry.dos_name);
    EXPECT_EQ(names, c.names) << c.pattern;
    // A pattern without matches is answered with no_more_files, not with success and an empty
    // list.
    EXPECT_EQ(answer.code, c.names.empty() ? dos::no_more_files : dos::ok);
  }
}

TEST_F(MemoryFileSystemTest, SparseFileReportsItsFullSizeAndReadsZeros) {
  // Just above 4 GiB, so that a size or position held in 32 bits would show: this one would shrink
  // to 7.
  const uint64_t big = (uint64_t{1} << 32) + 7;
  fs.set_sparse_size("C:\\WORK\\X.TXT", big);
  const Handle handle = open_or_fail("C:\\WORK\\X.TXT", Access::read);
  uint64_t position = 0;
  ASSERT_TRUE(fs.seek(handle, SeekOrigin::end, -2, position).ok());
  EXPECT_EQ(position, big - 2);
  EXPECT_EQ(read_all(handle), std::string(2, '\0'));
  FileIdentity first, second;
  ASSERT_TRUE(fs.identity(handle, first).ok());
  const Handle again = open_or_fail("c:/Work/x.txt", Access::read);
  ASSERT_TRUE(fs.identity(again, second).ok());
  // Identity belongs to the file, not to the handle or the spelling of the path: two opens, one in
  // mixed case with slashes, must compare equal.
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace despacer
