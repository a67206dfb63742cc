// The real program writing onto small real file systems that run full:
// ext4, XFS, btrfs (default and mixed data and metadata) and tmpfs, each
// on a loop-mounted image, at a sweep of free room. Whatever the file
// system, the output read back after a remount is a prefix of the full
// result that ends on a whole line; the run's status, report and output
// are those of the in-memory file system given exactly the bytes the
// host took; and the output holds no more room on the disk than a plain
// copy of it. Root only: without loop devices or mkfs tools the tests
// say so and skip.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "disk_images/loop_image.h"
#include "posix/child_run.h"
#include "stripper/despacer.h"
#include "support/test_platform.h"
#include "support/whole_run.h"

namespace despacer {
namespace {

namespace fs = std::filesystem;
using testing::ChildRun;
using testing::ChildSetup;
using testing::ImageKind;
using testing::LoopImage;
using testing::quoted;
using testing::shell;

// About 1.5 MB of words and blanks; now and then a line of a few
// thousand bytes, so that a full disk meets lines that cross blocks and
// gatherings.
const std::string& input() {
  static const std::string text = [] {
    std::mt19937 random(1500003);
    std::string bytes;
    while (bytes.size() < 1500000) {
      const int words = random() % 40 == 0 ? 400 + static_cast<int>(random() % 300)
                                            : 1 + static_cast<int>(random() % 12);
      for (int w = 0; w < words; ++w) {
        if (w > 0) bytes.append(1 + random() % 3, ' ');
        const int letters = 1 + static_cast<int>(random() % 9);
        for (int i = 0; i < letters; ++i) bytes += static_cast<char>('a' + random() % 10);
      }
      bytes += "\r\n";
    }
    return bytes;
  }();
  return text;
}

// The whole run on the in-memory platform, with the output's disk
// holding `room` bytes, its standard handles redirected as in a script;
// its output as stored.
testing::WholeRun model_run(uint64_t room) {
  return testing::run_whole(input(), {}, testing::on_a_disk_of(room));
}

const std::string& full_result() {
  static const std::string full = model_run(UINT64_MAX).output.value_or("");
  return full;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool has_strace() { return shell("command -v strace >/dev/null 2>&1") == 0; }

// The bytes the host took for the output: the sum of what each write
// to it stored, from the trace.
uint64_t accepted_bytes(const fs::path& trace) {
  std::ifstream in(trace);
  uint64_t total = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("write(") == std::string::npos || line.find("out.txt>") == std::string::npos) {
      continue;
    }
    const size_t result = line.rfind(") = ");
    if (result == std::string::npos || line[result + 4] == '-') continue;
    total += std::stoull(line.substr(result + 4));
  }
  return total;
}

struct SweepCase {
  ImageKind kind;
  // Room left free before the run, KiB; 0: no ballast (the run ends
  // normally).
  uint64_t free_kib;
};

std::string case_name(const ::testing::TestParamInfo<SweepCase>& c) {
  return std::string(testing::name_of(c.param.kind)) + "_" +
         (c.param.free_kib == 0 ? std::string("roomy") : std::to_string(c.param.free_kib) + "KiB");
}

class FullDiskImagesTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FullDiskImagesTest, OutputEndsOnAWholeLineAndTheRunIsTheModelsForTheBytesTaken) {
  const SweepCase c = GetParam();
  LoopImage image(c.kind);
  if (!image.unavailable().empty()) GTEST_SKIP() << image.unavailable();
  { std::ofstream(image.root() / "in.txt", std::ios::binary) << input(); }
  if (c.free_kib != 0) image.leave_free(c.free_kib * 1024);
  const uint64_t free_before = image.free_bytes();

  const fs::path console = image.outside() / "console.out";
  const fs::path trace = image.outside() / "trace";
  const bool traced = has_strace();
  const std::string program =
      (traced ? "strace -f -qq -y -e trace=write -o " + quoted(trace) + " " : std::string()) +
      quoted(DESPACER_BINARY);
  const int status = shell("cd " + quoted(image.root()) + " && " + program +
                           " in.txt out.txt <" + "/dev/null >" + quoted(console) + " 2>&1");
  const std::string what = std::string(testing::name_of(c.kind)) + ", " +
                           std::to_string(free_before) + " bytes free, status " +
                           std::to_string(status);

  // From the device, not only from the page cache: a cut that failed
  // has left zeros in the cache where the device held text.
  const std::string cached = read_file(image.root() / "out.txt");
  const bool remounted = image.remount();
  const std::string output = read_file(image.root() / "out.txt");
  EXPECT_EQ(cached, output) << "before and after the remount";
  const std::string& full = full_result();
  ASSERT_LE(output.size(), full.size()) << what;
  EXPECT_EQ(output, full.substr(0, output.size())) << what << " (remounted: " << remounted << ")";
  EXPECT_TRUE(output.empty() || output.ends_with("\r\n")) << what;
  EXPECT_EQ(output.find('\0'), std::string::npos) << what;
  if (c.free_kib == 0) {
    EXPECT_EQ(status, 0) << what;
    EXPECT_EQ(output, full) << what;
  } else if (c.kind != ImageKind::btrfs_mixed) {
    EXPECT_EQ(status, 61) << what << ": the sweep is meant to run the disk full, with less room "
                          << "than the " << full.size() << " bytes of the full result";
  }

  // The run is the in-memory one for the bytes the host took; without a
  // trace, for the room the output's length and its next line allow.
  const std::string shown = read_file(console);
  if (traced) {
    const uint64_t accepted = accepted_bytes(trace);
    const testing::WholeRun model = model_run(accepted);
    EXPECT_EQ(status, model.status) << what << ", " << accepted << " bytes taken";
    EXPECT_EQ(shown, model.console) << what << ", " << accepted << " bytes taken";
    EXPECT_EQ(output, model.output.value_or("")) << what << ", " << accepted << " bytes taken";
  } else {
    const testing::WholeRun model = model_run(output.size());
    EXPECT_EQ(status, model.status) << what;
    EXPECT_EQ(shown, model.console) << what;
  }

  // The output holds what a plain copy of it holds on the same disk.
  image.remove_ballast();
  ASSERT_TRUE(image.wait_for_free(2 * output.size() + (1u << 20))) << what;
  ASSERT_EQ(shell("cat " + quoted(image.root() / "out.txt") + " > " +
                  quoted(image.root() / "copy.txt")),
            0)
      << what;
  image.sync();
  struct stat written {}, copied {};
  ASSERT_EQ(stat((image.root() / "out.txt").c_str(), &written), 0);
  ASSERT_EQ(stat((image.root() / "copy.txt").c_str(), &copied), 0);
  EXPECT_EQ(written.st_blocks, copied.st_blocks) << what;
}

// Room below the output's 1.07 MB, at sizes that meet the full disk
// inside a gathering, between them and with fewer than 64 KiB left, and
// room enough for a normal end. XFS cannot make the output's inode with
// much less than 400 KiB free. Mixed btrfs keeps back about 2 MiB that
// it still counts as free, refuses to make the output with less than
// about 2370 KiB counted free, and runs full from these sizes with a
// fifth to a half of them taken.
std::vector<SweepCase> sweep() {
  const struct {
    ImageKind kind;
    std::vector<uint64_t> free_kib;
  } kinds[] = {
      {ImageKind::ext4, {60, 150, 333, 613, 777, 1000, 1040, 1066, 0}},
      {ImageKind::xfs, {400, 501, 613, 777, 1000, 1040, 1066, 0}},
      {ImageKind::btrfs, {60, 150, 333, 613, 777, 1000, 1040, 1066, 0}},
      {ImageKind::btrfs_mixed, {2430, 2470, 2500, 2550, 2600, 2650, 2700, 0}},
      {ImageKind::tmpfs, {60, 150, 333, 613, 777, 1000, 1040, 1066, 0}},
  };
  std::vector<SweepCase> cases;
  for (const auto& kind : kinds) {
    for (const uint64_t free : kind.free_kib) cases.push_back({kind.kind, free});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Sweep, FullDiskImagesTest, ::testing::ValuesIn(sweep()), case_name);

// Blocks of 512 bytes the file holds on its disk, after a sync.
int64_t blocks_of(const LoopImage& image, const fs::path& path) {
  image.sync();
  struct stat held {};
  return stat(path.c_str(), &held) == 0 ? static_cast<int64_t>(held.st_blocks) : -1;
}

struct SignalCase {
  ImageKind kind;
  int signal_number;
  int status;
};

class SignalEndImagesTest : public ::testing::TestWithParam<SignalCase> {};

// The run is ended while it waits for more of its input from a FIFO,
// with room reserved past the end of its output: what it reserved goes
// back with the close of its end.
TEST_P(SignalEndImagesTest, AfterAnEndBySignalTheOutputHoldsWhatACopyHolds) {
  const SignalCase c = GetParam();
  LoopImage image(c.kind);
  if (!image.unavailable().empty()) GTEST_SKIP() << image.unavailable();
  const fs::path feed = image.root() / "feed.txt";
  ASSERT_EQ(mkfifo(feed.c_str(), 0600), 0);
  ChildRun run(ChildSetup{image.root().string(), {"feed.txt", "out.txt"}});
  // The FIFO opens for writing once the program has it open for reading.
  int writer = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (writer < 0 && std::chrono::steady_clock::now() < deadline) {
    writer = ::open(feed.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(writer, 0) << "the program never opened its input";
  fcntl(writer, F_SETFL, fcntl(writer, F_GETFL) & ~O_NONBLOCK);
  const std::string part = input().substr(0, 400000);
  for (size_t sent = 0; sent < part.size();) {
    const ssize_t n = ::write(writer, part.data() + sent, part.size() - sent);
    ASSERT_GT(n, 0);
    sent += static_cast<size_t>(n);
  }
  // Several gatherings out, and room reserved for the next.
  const fs::path out = image.root() / "out.txt";
  struct stat now {};
  while ((stat(out.c_str(), &now) != 0 || now.st_size < 4 * 65536) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(now.st_size, 4 * 65536) << "the output did not grow";
  run.send(c.signal_number);
  ASSERT_TRUE(run.wait_for_end(20));
  ::close(writer);
  EXPECT_EQ(run.exit_status(), c.status);

  const std::string output = read_file(out);
  EXPECT_EQ(output, full_result().substr(0, output.size()));
  EXPECT_TRUE(output.ends_with("\r\n"));
  ASSERT_EQ(shell("cat " + quoted(out) + " > " + quoted(image.root() / "copy.txt")), 0);
  EXPECT_EQ(blocks_of(image, out), blocks_of(image, image.root() / "copy.txt"))
      << testing::name_of(c.kind) << ", " << output.size() << " bytes kept";
}

const SignalCase signal_cases[] = {
    {ImageKind::ext4, SIGINT, 130},         {ImageKind::xfs, SIGTERM, 143},
    {ImageKind::btrfs, SIGHUP, 129},        {ImageKind::btrfs_mixed, SIGINT, 130},
    {ImageKind::tmpfs, SIGTERM, 143},
};

std::string signal_case_name(const ::testing::TestParamInfo<SignalCase>& c) {
  return std::string(testing::name_of(c.param.kind)) + "_" + sigabbrev_np(c.param.signal_number);
}

INSTANTIATE_TEST_SUITE_P(Ends, SignalEndImagesTest, ::testing::ValuesIn(signal_cases),
                         signal_case_name);

}  // namespace
}  // namespace despacer
