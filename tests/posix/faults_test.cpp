// The real program under faults of its surroundings: reads that wait or
// never end, end signals at awkward moments, closed standard
// descriptors, tight resource limits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "posix/child_run.h"
#include "stripper/despacer.h"
#include "support/temp_folder.h"
#include "support/test_platform.h"
#include "support/whole_run.h"
#include "support/sanitizers.h"


namespace despacer {
namespace {

using testing::ChildRun;
using testing::ChildSetup;
using testing::TempFolder;

const std::string unfinished = "*Unterbrochen*";


// Waits until the run has shown its start lines and sleeps in a call:
// it is waiting on its input.
bool waits_in_its_loop(ChildRun& run, const TempFolder& folder) {
  for (int i = 0; i < 2000; ++i) {
    if (folder.read("console.out").find("Output: ") != std::string::npos && run.sleeping()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool has_started_its_loop(const TempFolder& folder) {
  for (int i = 0; i < 2000; ++i) {
    if (folder.read("console.out").find("Output: ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Waits until the run has read more than `bytes` of the file `name`:
// the file position of its descriptor as the kernel reports it.
bool has_read_past(const ChildRun& run, const std::string& name, long long bytes) {
  const std::string proc = "/proc/" + std::to_string(run.pid());
  for (int i = 0; i < 2000; ++i) {
    for (int fd = 0; fd < 64; ++fd) {
      char target[4096];
      const std::string link = proc + "/fd/" + std::to_string(fd);
      const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
      if (length <= 0 || !std::string(target, static_cast<size_t>(length)).ends_with("/" + name)) {
        continue;
      }
      std::ifstream info(proc + "/fdinfo/" + std::to_string(fd));
      std::string key;
      long long position = 0;
      if (info >> key >> position && key == "pos:" && position > bytes) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

struct EndSignal {
  int number;
  int status;
};

class WaitingReadTest : public ::testing::TestWithParam<EndSignal> {
 protected:
  TempFolder folder;
};

// A pipe that delivers two lines and part of a third, then stalls.
TEST_P(WaitingReadTest, StalledPipeIsAbandonedKeepingTheWholeLines) {
  ASSERT_EQ(mkfifo((folder / "feed").c_str(), 0600), 0);
  // Held open for reading and writing, so that neither end waits for
  // the other and the pipe never ends.
  const int feed = open((folder / "feed").c_str(), O_RDWR);
  ASSERT_GE(feed, 0);
  const std::string bytes = "a b\r\nc d\r\npart";
  ASSERT_EQ(write(feed, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ChildRun run(ChildSetup{folder.path().string(), {"feed", "out.txt"}});
  ASSERT_TRUE(waits_in_its_loop(run, folder));
  run.send(GetParam().number);
  ASSERT_TRUE(run.wait_for_end()) << "the waiting read holds the end off";
  close(feed);
  EXPECT_EQ(run.exit_status(), GetParam().status);
  EXPECT_TRUE(folder.read("console.out").ends_with("\r\n" + unfinished));
  EXPECT_EQ(folder.read("out.txt"), "ab\r\ncd\r\n");
}

// A FIFO that nobody has opened for writing: the run waits for it in a
// read, where a break reaches it.
TEST_P(WaitingReadTest, FifoWithoutAWriterIsAbandoned) {
  ASSERT_EQ(mkfifo((folder / "feed").c_str(), 0600), 0);
  ChildRun run(ChildSetup{folder.path().string(), {"feed", "out.txt"}});
  ASSERT_TRUE(waits_in_its_loop(run, folder));
  run.send(GetParam().number);
  ASSERT_TRUE(run.wait_for_end()) << "the open holds the end off";
  EXPECT_EQ(run.exit_status(), GetParam().status);
  EXPECT_TRUE(folder.read("console.out").ends_with(unfinished));
  EXPECT_EQ(folder.read("out.txt"), "");
}

// A run started with the signal ignored (nohup, a script's `trap ''`)
// is meant to go on: the signal stays ignored while the run waits, and
// the run reads its input to the end.
TEST_P(WaitingReadTest, SignalIgnoredAtTheStartStaysIgnored) {
  ASSERT_EQ(mkfifo((folder / "feed").c_str(), 0600), 0);
  ChildSetup setup{folder.path().string(), {"feed", "out.txt"}};
  setup.ignored_signals = {GetParam().number};
  ChildRun run(setup);
  ASSERT_TRUE(waits_in_its_loop(run, folder));
  run.send(GetParam().number);
  // Opened for reading too, so that the open never waits, whatever the
  // run has done.
  const int feed = open((folder / "feed").c_str(), O_RDWR);
  ASSERT_GE(feed, 0);
  const std::string bytes = "a b\r\nc d\r\n";
  ASSERT_EQ(write(feed, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(feed);
  ASSERT_TRUE(run.wait_for_end());
  EXPECT_EQ(run.killed_by(), 0);
  EXPECT_EQ(run.exit_status(), 0);
  EXPECT_EQ(folder.read("out.txt"), "ab\r\ncd\r\n");
}

// The null bytes of /dev/zero are dropped: one line that never ends.
TEST_P(WaitingReadTest, EndlessLineOfADeviceIsLookedAtBetweenItsBlocks) {
  ChildRun run(ChildSetup{folder.path().string(), {"/dev/zero", "out.txt"}});
  ASSERT_TRUE(has_started_its_loop(folder));
  run.send(GetParam().number);
  ASSERT_TRUE(run.wait_for_end()) << "the endless line holds the end off";
  EXPECT_EQ(run.exit_status(), GetParam().status);
  EXPECT_TRUE(folder.read("console.out").ends_with("\r\n" + unfinished));
  EXPECT_EQ(folder.read("out.txt"), "") << "nothing of the unfinished line";
}

TEST_P(WaitingReadTest, EndlessLineOfASparseFileIsLookedAtBetweenItsBlocks) {
  folder.write("sparse.txt", "a b\r\n");
  ASSERT_EQ(truncate((folder / "sparse.txt").c_str(), 16LL << 30), 0);
  ChildRun run(ChildSetup{folder.path().string(), {"sparse.txt", "out.txt"}});
  // Well into the endless second line, so that the first one is written.
  ASSERT_TRUE(has_read_past(run, "sparse.txt", 1 << 20));
  run.send(GetParam().number);
  ASSERT_TRUE(run.wait_for_end()) << "the long line holds the end off";
  EXPECT_EQ(run.exit_status(), GetParam().status);
  EXPECT_TRUE(folder.read("console.out").ends_with(unfinished));
  EXPECT_EQ(folder.read("out.txt"), "ab\r\n");
}

INSTANTIATE_TEST_SUITE_P(EachEndSignal, WaitingReadTest,
                         ::testing::Values(EndSignal{SIGINT, 130}, EndSignal{SIGTERM, 143},
                                           EndSignal{SIGHUP, 129}, EndSignal{SIGQUIT, 131}),
                         [](const auto& test) {
                           return std::string(sigabbrev_np(test.param.number));
                         });

class FaultsTest : public ::testing::Test {
 protected:
  TempFolder folder;
  const std::string lines = "a b\r\n c\r\n\r\nd \r\n";
  const std::string stripped = "ab\r\nc\r\nd\r\n";
};

// A writer that comes after the run has begun to wait is read to its
// end as ever.
TEST_F(FaultsTest, FifoWhoseWriterComesLateIsReadToItsEnd) {
  ASSERT_EQ(mkfifo((folder / "feed").c_str(), 0600), 0);
  ChildRun run(ChildSetup{folder.path().string(), {"feed", "out.txt"}});
  ASSERT_TRUE(waits_in_its_loop(run, folder));
  {
    std::ofstream writer(folder / "feed", std::ios::binary);
    writer << lines;
  }
  ASSERT_TRUE(run.wait_for_end());
  EXPECT_EQ(run.exit_status(), 0);
  EXPECT_EQ(folder.read("out.txt"), stripped);
}

// A signal that comes before the handlers are in place waits for them:
// here it is there before the program's first instruction.
TEST_F(FaultsTest, EndSignalBeforeTheHandlersIsTakenOnceTheyAreInPlace) {
  folder.write("in.txt", lines);
  for (const EndSignal end : {EndSignal{SIGTERM, 143}, EndSignal{SIGQUIT, 131},
                              EndSignal{SIGINT, 130}}) {
    std::filesystem::remove(folder / "out.txt");
    ChildSetup setup{folder.path().string(), {"in.txt", "out.txt"}};
    setup.waiting_signal = end.number;
    ChildRun run(setup);
    ASSERT_TRUE(run.wait_for_end());
    EXPECT_EQ(run.killed_by(), 0) << sigabbrev_np(end.number);
    EXPECT_EQ(run.exit_status(), end.status);
    EXPECT_TRUE(folder.read("console.out").ends_with(unfinished));
    EXPECT_FALSE(folder.exists("out.txt")) << "the break comes at the first statement";
  }
}

// Closed standard descriptors are the null device's: no file or pipe of
// the run gets their numbers, and the console's bytes go nowhere.
TEST_F(FaultsTest, ClosedStandardDescriptorsAreTakenByNothingOfTheRun) {
  // Long enough that a pipe in their place would be read while it runs.
  std::string many;
  std::string many_stripped;
  for (int i = 0; i < 200000; ++i) {
    many += "a b\r\n";
    many_stripped += "ab\r\n";
  }
  folder.write("in.txt", many);
  for (int attempt = 0; attempt < 6; ++attempt) {
    std::filesystem::remove(folder / "out.txt");
    ChildSetup setup{folder.path().string(), {"in.txt", "out.txt"}};
    setup.close_input = true;
    setup.close_output = true;
    setup.close_error = attempt % 2 == 0;
    ChildRun run(setup);
    ASSERT_TRUE(run.wait_for_end());
    EXPECT_EQ(run.exit_status(), 0) << "attempt " << attempt;
    EXPECT_TRUE(folder.read("out.txt") == many_stripped) << "attempt " << attempt;
  }
}

// With SIGXFSZ ignored a file-size limit is a full disk to the program.
TEST_F(FaultsTest, FileSizeLimitIsAFullDisk) {
  std::string big;
  while (big.size() < 20000) big += "a line of text\r\n";
  folder.write("in.txt", big);
  ChildSetup setup{folder.path().string(), {"in.txt", "out.txt"}};
  setup.limits = {{RLIMIT_FSIZE, 4096}};
  ChildRun run(setup);
  ASSERT_TRUE(run.wait_for_end());
  EXPECT_EQ(run.killed_by(), 0);
  EXPECT_EQ(run.exit_status(), 61);
  EXPECT_NE(folder.read("console.out").find("Diskette/Festplatte voll"), std::string::npos);
  EXPECT_EQ(folder.read("in.txt"), big);
}

// A file-size limit anywhere, near or far from the output's gatherings
// and its 512-byte blocks, ends the real run, batches of whole lines and
// all, as the lines one at a time end it on a disk that holds as many
// bytes: the same status, console and output.
TEST_F(FaultsTest, FileSizeLimitsEndAsTheLinesOneAtATimeOnADiskOfThatSize) {
  std::string input;
  for (int i = 0; input.size() < 300000; ++i) {
    input += (i % 7 == 0 ? "   " : "") + std::string("word ") + std::to_string(i) +
             (i % 5 == 0 ? " tail  " : " x") + "\r\n";
  }
  folder.write("in.txt", input);
  for (const rlim_t limit : {rlim_t{1000}, rlim_t{65536}, rlim_t{65536 + 3 * 512 + 17},
                             rlim_t{131072 - 1}, rlim_t{150001}, rlim_t{196608 + 511}}) {
    std::filesystem::remove(folder / "out.txt");
    ChildSetup setup{folder.path().string(), {"in.txt", "out.txt"}};
    setup.limits = {{RLIMIT_FSIZE, limit}};
    ChildRun run(setup);
    ASSERT_TRUE(run.wait_for_end()) << limit;
    EXPECT_EQ(run.killed_by(), 0) << limit;

    const testing::WholeRun model =
        testing::run_whole(input, testing::at_lines, testing::on_a_disk_of(limit));

    EXPECT_EQ(run.exit_status(), model.status) << limit;
    EXPECT_EQ(folder.read("console.out"), model.console) << limit;
    EXPECT_TRUE(folder.read("out.txt") == model.output) << limit;
    EXPECT_EQ(folder.read("in.txt"), input) << limit;
  }
}

// Waits until the file has room allocated on the disk: the output's
// write-behind has reserved room for its gathering.
bool has_room_reserved(const std::filesystem::path& file) {
  for (int i = 0; i < 2000; ++i) {
    struct stat facts {};
    if (stat(file.c_str(), &facts) == 0 && facts.st_blocks > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A file-size limit set on the running process while it waits on a
// slow input, after the output's first block was gathered into room
// reserved before the limit came: the blocks that go out at the close
// meet it there. The run ends as the lines one at a time end on a disk
// that holds as many bytes: 61, the output cut back to its last whole
// line, the same console.
TEST_F(FaultsTest, FileSizeLimitSetWhileTheRunWaitsEndsAtTheCloseAsOnADiskOfThatSize) {
  const auto block_lines = [](size_t from, size_t to) {
    std::string bytes;
    for (size_t k = from; k < to; ++k) {
      bytes += std::string(30, static_cast<char>('a' + k % 26)) + " " + std::string(32, 'q') +
               "\r\n";  // 64 bytes stripped: a block holds eight
    }
    return bytes;
  };
  struct Case {
    size_t lines;
    rlim_t limit;
  };
  for (const Case& c : {Case{16, 600}, Case{16, 700}, Case{16, 1023}, Case{20, 1100}}) {
    const std::string what = std::to_string(c.lines) + " lines, limit " + std::to_string(c.limit);
    std::filesystem::remove(folder / "out.txt");
    std::filesystem::remove(folder / "feed");
    ASSERT_EQ(mkfifo((folder / "feed").c_str(), 0600), 0);
    ChildRun run(ChildSetup{folder.path().string(), {"feed", "out.txt"}});
    ASSERT_TRUE(waits_in_its_loop(run, folder)) << what;
    const int feed = open((folder / "feed").c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    // Ten lines: the first block goes to the write-behind.
    const std::string first = block_lines(0, 10);
    ASSERT_EQ(write(feed, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    if (!has_room_reserved(folder / "out.txt")) {
      close(feed);
      GTEST_SKIP() << "the test folder's file system reserves no room (fallocate): the "
                      "output is written block by block, with no gathering to fall short";
    }
    ASSERT_TRUE(waits_in_its_loop(run, folder)) << what;
    const rlimit limit{c.limit, c.limit};
    ASSERT_EQ(prlimit(run.pid(), RLIMIT_FSIZE, &limit, nullptr), 0) << what;
    const std::string rest = block_lines(10, c.lines);
    ASSERT_EQ(write(feed, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    close(feed);
    ASSERT_TRUE(run.wait_for_end()) << what;
    EXPECT_EQ(run.killed_by(), 0) << what;

    testing::RunSetting setting = testing::on_a_disk_of(c.limit);
    setting.input_name = "feed";
    setting.input_path = "C:\\WORK\\FEED";
    const testing::WholeRun model = testing::run_whole(first + rest, testing::at_lines, setting);

    EXPECT_EQ(model.status, 61) << what;
    EXPECT_EQ(run.exit_status(), model.status) << what;
    EXPECT_EQ(folder.read("console.out"), model.console) << what;
    EXPECT_TRUE(folder.read("out.txt") == model.output)
        << what << ": " << folder.read("out.txt").size() << " bytes";
  }
}

// However few descriptors or however little address space: the run
// ends, of itself and by no signal, with its report or its statistics.
TEST_F(FaultsTest, TightLimitsEndTheRunWithAReportNeverAHangOrAnAbort) {
#if DESPACER_TESTS_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime needs more descriptors and address space itself";
#endif
  folder.write("in.txt", lines);
  struct Limit {
    int resource;
    rlim_t value;
  };
  for (const Limit limit :
       {Limit{RLIMIT_NOFILE, 3}, Limit{RLIMIT_NOFILE, 4}, Limit{RLIMIT_NOFILE, 5},
        Limit{RLIMIT_NOFILE, 6}, Limit{RLIMIT_AS, 6 << 20}, Limit{RLIMIT_AS, 8 << 20},
        Limit{RLIMIT_AS, 12 << 20}}) {
    std::filesystem::remove(folder / "out.txt");
    ChildSetup setup{folder.path().string(), {"in.txt", "out.txt"}};
    setup.limits = {{limit.resource, limit.value}};
    ChildRun run(setup);
    const std::string what =
        (limit.resource == RLIMIT_NOFILE ? "descriptors " : "bytes ") + std::to_string(limit.value);
    ASSERT_TRUE(run.wait_for_end()) << what;
    EXPECT_EQ(run.killed_by(), 0) << what;
    const std::string console = folder.read("console.out");
    if (run.exit_status() == 0) {
      EXPECT_EQ(folder.read("out.txt"), stripped) << what;
    } else if (run.exit_status() == 127) {
      // The loader itself found no room: the program never ran.
      EXPECT_FALSE(folder.exists("out.txt")) << what;
    } else {
      EXPECT_TRUE(console.ends_with("\r\n")) << what << ": " << console;
      EXPECT_EQ(console.find("terminate"), std::string::npos) << what;
    }
  }
}

// A folder of many files takes much of the address space to list. At
// every limit from the least the program starts under, the run ends of
// itself (no signal) with its report or its statistics, nothing on
// standard error: memory the listing is refused is error 7 like any
// other (never 53), and the closing sequence needs none. The limits are
// a sample, finer where the listing runs out.
TEST_F(FaultsTest, AddressSpaceLimitsInAFolderOfManyFilesEndWithAReportOrTheStatistics) {
#if DESPACER_TESTS_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime needs more address space itself";
#endif
  folder.write("in.txt", lines);
  for (int i = 0; i < 20000; ++i) {
    std::ofstream(folder / ("a_file_with_a_long_name_" + std::to_string(i) + ".txt")).close();
  }
  const std::string no_memory = "Speicherkapazit\x84t reicht nicht aus";
  std::vector<rlim_t> kibibytes;
  for (rlim_t k = 3072; k < 8192; k += 256) kibibytes.push_back(k);
  for (rlim_t k = 8192; k <= 12288; k += 64) kibibytes.push_back(k);
  // Room enough for the whole run.
  kibibytes.push_back(32768);
  int started = 0;
  int reported = 0;
  int finished = 0;
  for (const rlim_t k : kibibytes) {
    for (const bool version : {false, true}) {
      // The switch is looked for as an input file first.
      if (version && k % 256 != 0) continue;
      std::filesystem::remove(folder / "out.txt");
      ChildSetup setup{folder.path().string(),
                       version ? std::vector<std::string>{"--version"}
                               : std::vector<std::string>{"in.txt", "out.txt"}};
      setup.error_file = "error.out";
      setup.limits = {{RLIMIT_AS, k * 1024}};
      ChildRun run(setup);
      const std::string what = std::to_string(k) + " KiB" + (version ? " --version" : "");
      ASSERT_TRUE(run.wait_for_end()) << what;
      EXPECT_EQ(run.killed_by(), 0) << what;
      EXPECT_EQ(folder.read("in.txt"), lines) << what;
      // The loader itself found no room: the program never ran.
      if (run.exit_status() == 127) continue;
      ++started;
      EXPECT_EQ(folder.read("error.out"), "") << what;
      const std::string console = folder.read("console.out");
      switch (run.exit_status()) {
        case 0:
          ++finished;
          if (!version) {
            EXPECT_NE(console.find("Total/Left/Mid/Right/Empty="), std::string::npos) << what;
            EXPECT_EQ(folder.read("out.txt"), stripped) << what;
          }
          break;
        case 7:
          ++reported;
          EXPECT_NE(console.find(no_memory + " in Zeile"), std::string::npos) << what << console;
          EXPECT_TRUE(console.ends_with("\r\n")) << what;
          EXPECT_FALSE(folder.exists("out.txt") && !folder.read("out.txt").empty()) << what;
          break;
        case 255:
          // Refused before the run started: the start-up failure.
          EXPECT_EQ(console, "\r\n" + no_memory + "\r\n") << what;
          break;
        default:
          ADD_FAILURE() << what << " ended with " << run.exit_status() << ": " << console;
      }
    }
  }
  // The sample reaches from where the program starts to where it ends
  // well.
  EXPECT_GT(started, 0);
  EXPECT_GT(reported, 0);
  EXPECT_GT(finished, 0);
}

}  // namespace
}  // namespace despacer
