// The text-file service on real files in a folder of its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/file_system.h"
#include "services/text_files.h"
#include "support/line_reading_cases.h"
#include "support/plain_line_rules.h"
#include "support/raised_error.h"

namespace despacer {
namespace {

using testing::raised_by;
using testing::RaisedError;
using testing::ThrowingFailureSink;

// Gives an empty string when no folder could be made, which SetUp asserts on. An unset or empty
// TMPDIR falls back to /tmp. mkdtemp writes the final name over the X's, so it needs the writable
// buffer of `pattern`.
std::string make_scratch_folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dsXXXXXX";
  const char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

// Reads past the service, straight from the host. A file that cannot be opened gives "", just as
// an empty one does.
std::string host_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_host_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}


// Sets the service on a fresh scratch folder for each test. Tests put bytes in with put_host_file,
// act through files_, and compare what reached the host with host_bytes, so both sides of the
// service are seen apart.
class TextFilesRealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = make_scratch_folder();
    ASSERT_FALSE(folder_.empty());
    fs_ = std::make_unique<HostFileSystem>(folder_);
    files_ = std::make_unique<TextFiles>(*fs_, store_, failures_);
  }

  // The service goes before the file system it was built on, and the folder last, when neither
  // object is left to use it.
  void TearDown() override {
    files_.reset();
    fs_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The name is taken exactly as spelled, with no case folding: a test must name the host file by
  // its real spelling, such as "OUT.TXT" for what it opened as "out.txt".
  std::string host(std::string_view name) const {
    return folder_ + "/" + std::string(name);
  }
  Text text(std::string_view bytes) { return Text(store_, bytes); }
  void open(std::string_view mode, int number, std::string_view name) {
    files_->open_file(mode, number, text(name));
  }
  // The scratch folder as an absolute DOS name written with "/".
  std::string dos_folder_with_slashes() {
    std::string directory = fs_->current_directory('C').value_or("");
    for (char& c : directory) {
      if (c == '\\') c = '/';
    }
    return "C:/" + directory;
  }

  // Reads on until the end is reported. `line` is filled anew by each read, so its bytes are
  // copied into a string of their own before the next one.
  std::vector<std::string> read_all(int number) {
    std::vector<std::string> lines;
    Text line(store_);
    while (files_->at_end_of_file(number) == 0) {
      files_->read_line(number, line);
      lines.emplace_back(line.view());
    }
    return lines;
  }

  std::string folder_;
  ThrowingFailureSink failures_;
  // Declared after failures_, which its initializer uses: members are built in the order of
  // declaration.
  TextStore store_{failures_};
  std::unique_ptr<HostFileSystem> fs_;
  std::unique_ptr<TextFiles> files_;
};

// The length counts the raw bytes of the file, whatever the line rules make of them. Once read_all
// has met the end, one more read must raise 62. Closing lets the next case take number 1 again.
TEST_F(TextFilesRealTest, LinesFollowTheLineRules) {
  for (const auto& c : testing::line_reading_cases()) {
    put_host_file(host("lines.txt"), c.bytes);
    open("I", 1, "lines.txt");
    EXPECT_EQ(files_->file_length(1), static_cast<int64_t>(c.bytes.size())) << c.what;
    EXPECT_EQ(read_all(1), c.lines) << c.what;
    Text line(store_);
    EXPECT_RAISES(files_->read_line(1, line), 62);
    files_->close_files({1});
  }
}

// Each line makes 98 + 2 = 100 bytes, so the sixth one passes the 512-byte block: 600 bytes are
// one full block and 88 more. The host file is still empty then, its old content gone.
TEST_F(TextFilesRealTest, OutputIsGatheredBehindTheBlocksAndIsEmptiedFirst) {
  put_host_file(host("OUT.TXT"), "old content that goes");
  open("O", 2, "out.txt");
  std::string expected;
  for (int i = 0; i < 6; ++i) {
    const std::string line(98, static_cast<char>('a' + i));
    files_->write_line(2, line);
    expected += line + "\r\n";
  }
  // The first block emptied the file and waits behind it with the
  // blocks to come; asking the length writes out all there is.
  EXPECT_EQ(host_bytes(host("OUT.TXT")), "");
  EXPECT_EQ(files_->file_length(2), 600);
  EXPECT_EQ(host_bytes(host("OUT.TXT")), expected);
  files_->write_line(2, "z");
  files_->close_files({2});
  expected += "z\r\n";
  EXPECT_EQ(host_bytes(host("OUT.TXT")), expected);

  // Opening for "O" and closing without a write is enough to empty the file.
  open("O", 2, "out.txt");
  files_->close_files({2});
  EXPECT_EQ(host_bytes(host("OUT.TXT")), "");
}

TEST_F(TextFilesRealTest, AppendLeavesTheFileByteForByte) {
  // The second literal is split because the hex escape would otherwise take in the "c" and "d"
  // after it. The samples put 0x1A in the middle, at the end and throughout, and none of these
  // bytes may be trimmed by an open for "A" that writes nothing.
  for (const std::string& bytes : {std::string("abc"),
                                   std::string("ab\x1a"
                                               "cd\r\n\x1a"),
                                   std::string(1000, '\x1a')}) {
    put_host_file(host("KEEP.TXT"), bytes);
    open("A", 1, "keep.txt");
    EXPECT_EQ(files_->file_length(1), static_cast<int64_t>(bytes.size()));
    files_->close_all();
    EXPECT_EQ(host_bytes(host("KEEP.TXT")), bytes);
  }
  // Opening for "A" alone makes a file that was not there.
  open("A", 1, "NEW.TXT");
  EXPECT_EQ(files_->file_length(1), 0);
  files_->close_all();
  EXPECT_TRUE(std::filesystem::exists(host("NEW.TXT")));
}

// The name opened matches one handed to set_typed_names, so the new host file is "Clean.txt".
// Without typed names a new file gets capitals, as "limited.txt" becomes LIMITED.TXT further down.
TEST_F(TextFilesRealTest, CreatedFileKeepsTheTypedSpelling) {
  files_->set_typed_names("in.txt Clean.txt");
  open("O", 2, "Clean.txt");
  files_->write_line(2, "ab");
  files_->close_all();
  EXPECT_EQ(host_bytes(host("Clean.txt")), "ab\r\n");
}

TEST_F(TextFilesRealTest, OpenNamesAreRefusedForWritingAndNeverDeleted) {
  put_host_file(host("X.TXT"), "keep\r\n");
  put_host_file(host("A.TMP"), "a");
  put_host_file(host("B.TMP"), "b");
  open("I", 1, "x.txt");
  // Two numbers may read the same file at once; only the opens for writing below are refused,
  // under whichever spelling.
  open("I", 2, "X.TXT");
  EXPECT_RAISES(open("O", 3, "c:x.txt"), 55);
  EXPECT_RAISES(open("A", 3, "X.txt"), 55);
  files_->close_files({2});
  open("I", 2, dos_folder_with_slashes() + "/b.tmp");
  EXPECT_RAISES(files_->delete_files(text("b.tmp")), 55);  // same file, other spelling
  EXPECT_RAISES(files_->delete_files(text("x.txt")), 55);
  EXPECT_TRUE(std::filesystem::exists(host("B.TMP")));
  files_->close_files({2});
  // With number 2 closed, the pattern takes both .TMP files. X.TXT is still open on number 1 but
  // does not match, so it does not stand in the way. A second run finds nothing to match and
  // raises 53.
  files_->delete_files(text("*.tmp"));
  EXPECT_FALSE(std::filesystem::exists(host("A.TMP")));
  EXPECT_FALSE(std::filesystem::exists(host("B.TMP")));
  EXPECT_EQ(host_bytes(host("X.TXT")), "keep\r\n");
  EXPECT_RAISES(files_->delete_files(text("*.tmp")), 53);
}

TEST_F(TextFilesRealTest, NullDeviceHasLengthOne) {
  open("A", 1, "nul");
  EXPECT_EQ(files_->file_length(1), 1);
  files_->write_line(1, "gone");
  files_->close_all();
  EXPECT_FALSE(std::filesystem::exists(host("NUL")));
}

// Read-only is the file's mode, for every user, root included.
TEST_F(TextFilesRealTest, ReadOnlyFileIsRefusedForAppendAndDelete) {
  // The host itself would let root append to a 0444 file, and deleting depends on the folder's
  // permissions and not on the file's. The 75 therefore has to come from looking at the mode, not
  // from a failed host call.
  put_host_file(host("RO.TXT"), "ab");
  chmod(host("RO.TXT").c_str(), 0444);
  EXPECT_RAISES(open("A", 1, "ro.txt"), 75);
  open("I", 1, "ro.txt");
  EXPECT_EQ(read_all(1), std::vector<std::string>{"ab"});
  files_->close_all();
  EXPECT_RAISES(files_->delete_files(text("ro.txt")), 75);
  EXPECT_EQ(host_bytes(host("RO.TXT")), "ab");
}

// An empty file would look the same after being emptied again, so its bytes alone prove little.
// The mode, still 0444 at the end, shows that no new file took its place.
TEST_F(TextFilesRealTest, EmptyReadOnlyOutputIsNeitherOpenedNorReplaced) {
  put_host_file(host("EMPTY.TXT"), "");
  chmod(host("EMPTY.TXT").c_str(), 0444);
  EXPECT_RAISES(open("O", 2, "empty.txt"), 75);
  EXPECT_RAISES(open("A", 2, "empty.txt"), 75);
  EXPECT_FALSE(files_->is_open(2));
  EXPECT_EQ(host_bytes(host("EMPTY.TXT")), "");
  // The word `struct` is needed: the function stat hides the type of the same name.
  struct stat facts {};
  ASSERT_EQ(stat(host("EMPTY.TXT").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0444u);
}

// One host file under two names, or under two spellings of one name, is
// open already for "O" and "A" and keeps its bytes.
TEST_F(TextFilesRealTest, OneFileUnderTwoNamesIsRefusedForWriting) {
  ASSERT_EQ(mkdir(host("sub").c_str(), 0755), 0);
  put_host_file(host("sub/x.txt"), "keep\r\n");
  // A hard link: y.txt and sub/x.txt are two folder entries for one file, so comparing names alone
  // could not tell that they are the same.
  ASSERT_EQ(link(host("sub/x.txt").c_str(), host("y.txt").c_str()), 0);
  const std::string_view second_names[] = {"sub/x.txt", "Sub/X.txt", "y.txt",
                                           "sub\\..\\y.txt"};
  for (std::string_view second : second_names) {
    // The refusal must come before "O" empties anything, hence the look at the bytes after each
    // try. Number 1 is opened anew each round because close_all ends it.
    for (std::string_view mode : {"O", "A"}) {
      open("I", 1, "sub\\x.txt");
      EXPECT_RAISES(open(mode, 2, second), 55);
      EXPECT_FALSE(files_->is_open(2));
      files_->close_all();
      EXPECT_EQ(host_bytes(host("sub/x.txt")), "keep\r\n") << mode << " " << second;
    }
  }
  open("I", 1, "y.txt");
  EXPECT_RAISES(files_->delete_files(text("sub/x.txt")), 55);
  files_->close_all();
  EXPECT_EQ(host_bytes(host("y.txt")), "keep\r\n");
}

// A device name with an extension is the folder's file where there is
// one; the bare name stays the device.
TEST_F(TextFilesRealTest, FileNamedLikeADeviceIsAFile) {
  put_host_file(host("nul.txt"), "a b\r\n");
  put_host_file(host("Con.C"), "c\r\n");
  open("I", 1, "nul.txt");
  EXPECT_EQ(files_->file_length(1), 5);
  EXPECT_EQ(read_all(1), std::vector<std::string>{"a b"});
  open("I", 2, "CON.C");
  EXPECT_EQ(read_all(2), std::vector<std::string>{"c"});
  open("A", 3, "nul");
  EXPECT_EQ(files_->file_length(3), 1);  // the device
  files_->close_all();
  // Deleting the file changes what its name means: "nul.txt" had length 5 as a file ("a b" and CR
  // LF) and has length 1 as the device.
  files_->delete_files(text("nul.txt"));
  EXPECT_FALSE(std::filesystem::exists(host("nul.txt")));
  open("A", 1, "nul.txt");  // now the device again: nothing is made
  EXPECT_EQ(files_->file_length(1), 1);
  files_->close_all();
  EXPECT_FALSE(std::filesystem::exists(host("nul.txt")));
  EXPECT_FALSE(std::filesystem::exists(host("NUL.TXT")));
}

// Lines of irregular lengths and what they make in the file, with the
// file position after each.
struct WrittenLines {
  std::vector<std::string> lines;
  // ends[i] is the file size once line i and its CR LF are written, so the values rise and the
  // last one equals bytes.size().
  std::vector<size_t> ends;
  std::string bytes;
};

// Lines run from 73 to 122 characters, 75 to 124 bytes with CR LF, and the lengths repeat after 50
// lines, which make 4975 bytes. The first two ends are 75 and 151, so block boundaries mostly fall
// inside a line.
WrittenLines irregular_lines(int count) {
  WrittenLines written;
  for (int i = 0; i < count; ++i) {
    written.lines.push_back(std::string(73 + i % 50, static_cast<char>('a' + i % 26)));
    written.bytes += written.lines.back() + "\r\n";
    written.ends.push_back(written.bytes.size());
  }
  return written;
}

// `kept` must be a prefix of what was written and stop at one of the ends. A longer `kept` fails
// the first test, as substr stops at the end of bytes. Nothing kept counts as whole, so callers
// set a lower bound of their own.
bool ends_on_a_whole_line(const WrittenLines& written, const std::string& kept) {
  if (kept != written.bytes.substr(0, kept.size())) return false;
  if (kept.empty()) return true;
  return std::find(written.ends.begin(), written.ends.end(), kept.size()) != written.ends.end();
}

WrittenLines even_lines(int count) {
  WrittenLines written;
  for (int i = 0; i < count; ++i) {
    written.lines.push_back(std::string(98, static_cast<char>('a' + i % 26)));
    written.bytes += written.lines.back() + "\r\n";
    written.ends.push_back(written.bytes.size());
  }
  return written;
}

// Both inputs outgrow their disks: 2000 lines of 100 bytes are 200000 against 65536, and the
// irregular ones make 398000 against 204800. The error must be 61, the number must be closed by
// the failure, and no part of a line may stay at the end of the file.
TEST_F(TextFilesRealTest, FullDiskKeepsTheWholeLinesWrittenBefore) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs the superuser";
  const struct {
    std::string_view what;
    std::string_view tmpfs_size;
    WrittenLines written;
    size_t at_least;  // bytes kept
  } cases[] = {
      {"lines of one length, a small disk", "size=64k", even_lines(2000), 1},
      {"lines of irregular lengths", "size=200k", irregular_lines(4000), 100000},
  };
  // A disk each, all mounted before the first open lists the folder.
  std::vector<std::string> disks;
  for (const auto& c : cases) {
    disks.push_back(host("disk" + std::to_string(disks.size())));
    ASSERT_EQ(mkdir(disks.back().c_str(), 0755), 0);
    // The option string is passed on as a C string, which holds because the sizes are literals and
    // end in a NUL.
    if (mount("tmpfs", disks.back().c_str(), "tmpfs", 0, c.tmpfs_size.data()) != 0) {
      for (const std::string& disk : disks) umount2(disk.c_str(), MNT_DETACH);
      GTEST_SKIP() << "no tmpfs can be mounted here";
    }
  }
  for (size_t k = 0; k < disks.size(); ++k) {
    const auto& c = cases[k];
    // The close is inside as well, since gathered bytes may meet the full disk only when they are
    // written out at the end.
    const auto error = raised_by([&] {
      open("O", 2, "disk" + std::to_string(k) + "/full.txt");
      for (const std::string& line : c.written.lines) files_->write_line(2, line);
      files_->close_all();
    });
    const std::string kept = host_bytes(disks[k] + "/FULL.TXT");
    EXPECT_FALSE(files_->is_open(2)) << c.what;
    files_->close_all();
    EXPECT_EQ(error, 61) << c.what;
    EXPECT_GE(kept.size(), c.at_least) << c.what;
    EXPECT_TRUE(ends_on_a_whole_line(c.written, kept)) << c.what << ": " << kept.size();
  }
  // The disks must be gone before TearDown, which cannot remove a folder that something is mounted
  // on.
  for (const std::string& disk : disks) umount2(disk.c_str(), MNT_DETACH);
}

// The limit of 70037 lies in the block of bytes 69632 to 70143, so failing_block_end is 70144.
// Lines up to that end are accepted: ends[705] is 70115 and ends[706] is 70196, so 706 lines
// return and the next raises 61. On disk the last whole line within the limit ends at 70035, so a
// line accepted earlier may still be missing from the file.
TEST_F(TextFilesRealTest, FileSizeLimitIsMetAtItsBlockAndEndsOnAWholeLine) {
  // In a child, so that the limit holds for nothing else; the limit's
  // signal is ignored there as the program ignores it.
  const WrittenLines written = irregular_lines(3000);
  const size_t limit = 70000 + 37;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    // Left at its default, the signal would end the child at the limit; ignored, the host write
    // fails with an error that the service can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limits{limit, limit};
    setrlimit(RLIMIT_FSIZE, &limits);
    size_t count = 0;
    const auto error = raised_by([&] {
      open("O", 2, "limited.txt");
      for (const std::string& line : written.lines) {
        files_->write_line(2, line);
        ++count;
      }
      files_->close_all();
    });
    const size_t told[2] = {count, error.value_or(0)};
    (void)!write(report[1], told, sizeof told);
    // Leaves without returning into the test framework, whose TearDown would remove the folder
    // while the parent still needs it.
    _exit(0);
  }
  // With the parent's own write end closed, a child that dies early makes the read return short
  // instead of waiting for ever.
  close(report[1]);
  size_t told[2] = {0, 0};
  ASSERT_EQ(read(report[0], told, sizeof told), static_cast<ssize_t>(sizeof told));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // One host write per block meets the limit with the block that holds
  // byte `limit`, which goes out when the byte after it is put.
  const size_t failing_block_end = (limit / 512 + 1) * 512;
  size_t lines_before = 0;
  while (written.ends[lines_before] <= failing_block_end) ++lines_before;
  EXPECT_EQ(told[1], 61u);
  EXPECT_EQ(told[0], lines_before);
  const std::string kept = host_bytes(host("LIMITED.TXT"));
  EXPECT_LE(kept.size(), limit);
  // No line takes more than 124 bytes, so the last whole line that fits ends less than 200 bytes
  // below the limit.
  EXPECT_GT(kept.size(), limit - 200);
  EXPECT_TRUE(ends_on_a_whole_line(written, kept)) << kept.size();
}

TEST_F(TextFilesRealTest, APipeIsReadByWhatItHoldsWithEveryDeviceRule) {
  const std::string fifo = host("PIPE.IN");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string bytes;
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    // 0x1A is an ordinary byte on a character device.
    std::string line = "line " + std::to_string(i) + (i % 7 == 0 ? "\x1a" : "") + " end";
    bytes += line + "\r\n";
    lines.push_back(line);
  }
  // Opening a FIFO for writing waits until a reader opens it, so the writer needs a thread of its
  // own. Pieces run from 1 to 4093 bytes, starting with 1, 2, 4 and 8, so reads and line ends do
  // not fall together. It uses `bytes` by reference and must be joined before that goes.
  std::thread writer([&] {
    const int out = ::open(fifo.c_str(), O_WRONLY);
    for (size_t at = 0; at < bytes.size();) {  // in odd pieces, as a producer gives them
      const size_t piece = std::min<size_t>(bytes.size() - at, 1 + at % 4093);
      const ssize_t n = ::write(out, bytes.data() + at, piece);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::close(out);
  });
  open("I", 1, "pipe.in");
  EXPECT_EQ(read_all(1), lines);
  files_->close_all();
  writer.join();
}

TEST_F(TextFilesRealTest, EveryLineCaseReadsTheSameThroughAPipe) {
  // Through the host's read-ahead, the bytes arriving one at a time, so
  // that a rule that spans bytes (LF, NUL, CR) spans reads too; 0x1A is
  // an ordinary byte on a pipe. The FIFOs are all made before the first
  // open, which lists the folder.
  const auto cases = testing::line_reading_cases();
  for (size_t k = 0; k < cases.size(); ++k) {
    ASSERT_EQ(mkfifo(host("PIPE" + std::to_string(k) + ".IN").c_str(), 0600), 0);
  }
  for (size_t k = 0; k < cases.size(); ++k) {
    const auto& c = cases[k];
    const std::string name = "PIPE" + std::to_string(k) + ".IN";
    std::thread writer([&] {
      const int out = ::open(host(name).c_str(), O_WRONLY);
      for (const char byte : c.bytes) {
        if (::write(out, &byte, 1) != 1) break;
      }
      ::close(out);
    });
    std::vector<std::string> lines;
    // An error is caught here instead of leaving the loop, because destroying a thread that was
    // not joined ends the whole test program.
    const auto raised = raised_by([&] {
      open("I", 1, name);
      lines = read_all(1);
      files_->close_all();
    });
    // With O_NONBLOCK this open returns at once even if no writer is there, while still releasing
    // one that is waiting in its own open.
    if (raised) {  // the writer still waits for a reader: give it one
      ::close(::open(host(name).c_str(), O_RDONLY | O_NONBLOCK));
    }
    writer.join();
    EXPECT_EQ(raised, std::nullopt) << c.what;
    EXPECT_EQ(lines, testing::plain_lines(c.bytes, false)) << c.what;
  }
}

}  // namespace
}  // namespace despacer
