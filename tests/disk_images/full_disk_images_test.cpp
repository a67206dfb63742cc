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
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "disk_images/loop_image.h"
#include "platform/buffered_file.h"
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

// Words and blanks, `size` bytes and a line; now and then a line of a
// few thousand bytes, so that a full disk meets lines that cross blocks
// and gatherings.
std::string text_of(size_t size) {
  std::mt19937 random(1500003);
  std::string bytes;
  while (bytes.size() < size) {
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
}

// About 1.5 MB.
const std::string& input() {
  static const std::string text = text_of(1500000);
  return text;
}

// About 14 MB: an output long enough for the reservations to grow to
// several MiB.
const std::string& long_input() {
  static const std::string text = text_of(14000000);
  return text;
}

// The whole run on the in-memory platform, with the output's disk
// holding `room` bytes, its standard handles redirected as in a script;
// its output as stored.
testing::WholeRun model_run(uint64_t room, const std::string& text = input()) {
  return testing::run_whole(text, {}, testing::on_a_disk_of(room));
}

const std::string& full_result() {
  static const std::string full = model_run(UINT64_MAX).output.value_or("");
  return full;
}

const std::string& long_full_result() {
  static const std::string full = model_run(UINT64_MAX, long_input()).output.value_or("");
  return full;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The last cut of the output that the host refused for want of room,
// from the trace, where no cut after it was made: its length. A full
// btrfs in mixed mode refuses every shrink of a file, ftruncate
// included, until room comes free.
std::optional<uint64_t> refused_cut(const fs::path& trace) {
  std::ifstream in(trace);
  std::optional<uint64_t> refused;
  for (std::string line; std::getline(in, line);) {
    const size_t call = line.find("ftruncate(");
    if (call == std::string::npos || line.find("out.txt>", call) == std::string::npos) continue;
    // ftruncate(6</path/out.txt>, 824149) = -1 ENOSPC (...), the answer
    // perhaps after more blanks.
    const size_t length = line.find(">, ", call);
    const size_t length_end = line.find(')', length);
    const size_t answer = line.find("= ", length_end);
    if (length == std::string::npos || length_end == std::string::npos ||
        answer == std::string::npos) {
      continue;
    }
    if (line.compare(answer + 2, 9, "-1 ENOSPC") == 0) {
      refused = std::stoull(line.substr(length + 3, length_end - length - 3));
    } else if (line[answer + 2] != '-') {
      refused.reset();
    }
  }
  return refused;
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

// The room the file's extents hold past its last block (FIEMAP), or
// nullopt where the file system does not tell its extents.
std::optional<uint64_t> room_past_end(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat facts {};
  fstat(fd, &facts);
  const uint64_t block = static_cast<uint64_t>(facts.st_blksize);
  const uint64_t end = (static_cast<uint64_t>(facts.st_size) + block - 1) / block * block;
  constexpr unsigned most = 512;
  std::vector<uint8_t> room(sizeof(fiemap) + most * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(room.data());
  map->fm_start = 0;
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = most;
  const int answer = ioctl(fd, FS_IOC_FIEMAP, map);
  ::close(fd);
  if (answer != 0) return std::nullopt;
  uint64_t past = 0;
  for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
    const fiemap_extent& extent = map->fm_extents[i];
    const uint64_t extent_end = extent.fe_logical + extent.fe_length;
    if (extent_end > end) past += extent_end - std::max<uint64_t>(extent.fe_logical, end);
  }
  return past;
}

struct SideBySideCase {
  ImageKind kind;
  int runs;
  // Room left free before the runs, KiB.
  uint64_t free_kib;
  // The 14 MB input in place of the 1.5 MB one.
  bool long_text = false;
};

std::string side_by_side_name(const ::testing::TestParamInfo<SideBySideCase>& c) {
  return std::string(testing::name_of(c.param.kind)) + "_" + std::to_string(c.param.runs) +
         "runs_" + std::to_string(c.param.free_kib) + "KiB" + (c.param.long_text ? "_long" : "");
}

class SideBySideImagesTest : public ::testing::TestWithParam<SideBySideCase> {};

// Two or three runs at once on one nearly full disk, each with its own
// output: each run reserves room far ahead only as a small share of
// what is free, so the disk fills as it would under the runs one after
// another. Each output ends on a whole line, each run's status, report
// and output are the in-memory run's for the bytes the host took from
// it, and the runs together leave no more room unused than a few
// gatherings.
TEST_P(SideBySideImagesTest, EachRunEndsAsTheModelForTheBytesItGot) {
  const SideBySideCase c = GetParam();
  LoopImage image(c.kind);
  if (!image.unavailable().empty()) GTEST_SKIP() << image.unavailable();
  if (!has_strace()) GTEST_SKIP() << "strace is not installed: the bytes each run got are untold";
  const std::string& text = c.long_text ? long_input() : input();
  const std::string& full = c.long_text ? long_full_result() : full_result();
  // Each run in a folder of its own, reading its input from a FIFO that
  // the test feeds in turns, a piece to each: the runs go on in step,
  // and their outputs grow side by side.
  const auto folder = [&](int run) { return image.root() / ("run" + std::to_string(run)); };
  for (int run = 0; run < c.runs; ++run) {
    fs::create_directory(folder(run));
    ASSERT_EQ(mkfifo((folder(run) / "in.txt").c_str(), 0600), 0);
  }
  image.leave_free(c.free_kib * 1024);
  const uint64_t free_before = image.free_bytes();

  const auto file = [&](const char* what, int run) {
    return image.outside() / (what + std::to_string(run));
  };
  std::string command;
  for (int run = 0; run < c.runs; ++run) {
    command += "{ cd " + quoted(folder(run)) + " && strace -f -qq -y -e trace=write,ftruncate -o " +
               quoted(file("trace", run)) + " " + quoted(DESPACER_BINARY) +
               " in.txt out.txt </dev/null >" + quoted(file("console", run)) +
               " 2>&1; echo $? >" + quoted(file("status", run)) + "; } & ";
  }
  int shell_status = -1;
  std::thread runs([&] { shell_status = shell(command + "wait"); });
  {
    // A run that has ended takes no more: its writes fail, not the test.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    std::vector<int> writers(static_cast<size_t>(c.runs), -1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int run = 0; run < c.runs; ++run) {
      const fs::path feed = folder(run) / "in.txt";
      while (writers[run] < 0 && std::chrono::steady_clock::now() < deadline) {
        writers[run] = ::open(feed.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writers[run] < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (writers[run] >= 0) fcntl(writers[run], F_SETFL, fcntl(writers[run], F_GETFL) & ~O_NONBLOCK);
    }
    constexpr size_t piece = 16 * 1024;
    for (size_t at = 0; at < text.size(); at += piece) {
      for (int& writer : writers) {
        if (writer < 0) continue;
        const size_t size = std::min(piece, text.size() - at);
        for (size_t sent = 0; sent < size;) {
          const ssize_t n = ::write(writer, text.data() + at + sent, size - sent);
          if (n <= 0) {
            ::close(writer);
            writer = -1;
            break;
          }
          sent += static_cast<size_t>(n);
        }
      }
    }
    for (const int writer : writers) {
      if (writer >= 0) ::close(writer);
    }
    sigaction(SIGPIPE, &before, nullptr);
  }
  runs.join();
  ASSERT_EQ(shell_status, 0);
  image.remount();

  uint64_t taken = 0;
  bool some_full = false;
  std::vector<int> statuses;
  std::vector<std::string> outputs;
  for (int run = 0; run < c.runs; ++run) {
    const std::string status_text = read_file(file("status", run));
    ASSERT_FALSE(status_text.empty()) << "run " << run;
    const int status = std::stoi(status_text);
    const uint64_t accepted = accepted_bytes(file("trace", run));
    const std::string output = read_file(folder(run) / "out.txt");
    const std::string what = std::string(testing::name_of(c.kind)) + ", run " +
                             std::to_string(run) + " of " + std::to_string(c.runs) + ", " +
                             std::to_string(free_before) + " bytes free, status " +
                             std::to_string(status) + ", " + std::to_string(accepted) +
                             " bytes taken, " + std::to_string(output.size()) + " kept";
    ASSERT_LE(output.size(), full.size()) << what;
    EXPECT_TRUE(output == full.substr(0, output.size())) << what;
    EXPECT_EQ(output.find('\0'), std::string::npos) << what;
    const testing::WholeRun model = model_run(accepted, text);
    EXPECT_EQ(status, model.status) << what;
    EXPECT_EQ(read_file(file("console", run)), model.console) << what;
    const std::string& kept = model.output.value_or("");
    if (const std::optional<uint64_t> cut = refused_cut(file("trace", run))) {
      // The cut was asked where the model cuts and the file system
      // refused it: what was stored stays, and the run still ends as
      // the model does.
      EXPECT_EQ(c.kind, ImageKind::btrfs_mixed) << what;
      EXPECT_EQ(*cut, kept.size()) << what;
      EXPECT_EQ(output.size(), accepted) << what;
    } else {
      EXPECT_TRUE(output.empty() || output.ends_with("\r\n")) << what;
      EXPECT_TRUE(output == kept) << what << ", the model keeps " << kept.size();
    }
    taken += accepted;
    some_full = some_full || status == 61;
    statuses.push_back(status);
    outputs.push_back(output);
  }
  // One after another, the runs would end normally where the disk has
  // room for all their outputs, and would fill it where it has not:
  // then, side by side, they take about all of its room, since what the
  // runs still going held reserved when one found none, at most a share
  // of the free room each, came back to them. The file systems keep
  // room of their own for the files' records, mixed btrfs much.
  const uint64_t needed = static_cast<uint64_t>(c.runs) * full.size();
  if (free_before >= needed + static_cast<uint64_t>(c.runs) * (1u << 20)) {
    for (int run = 0; run < c.runs; ++run) {
      EXPECT_EQ(statuses[run], 0) << testing::name_of(c.kind) << ", run " << run << ": " << taken
                                  << " bytes taken of " << free_before << " free";
    }
  } else if (c.kind != ImageKind::btrfs_mixed) {
    EXPECT_TRUE(some_full) << "the disk is meant to run full";
    EXPECT_GE(taken + static_cast<uint64_t>(c.runs) * BufferedFile::capacity, free_before)
        << testing::name_of(c.kind) << ": " << taken << " of " << free_before
        << " bytes free taken";
  }

  // Each output holds no room past its end. Where the file system
  // tells its extents, they say it: an output written onto a nearly full
  // disk, or beside others, lies in many pieces, and ext4 then gives it
  // a block for its extent tree that a plain copy made afterwards into
  // the room freed, in fewer pieces, does not need. Where the extents
  // are untold (tmpfs), the output holds what a plain copy holds.
  for (int run = 0; run < c.runs; ++run) {
    image.sync();
    const std::optional<uint64_t> past = room_past_end(folder(run) / "out.txt");
    if (past) {
      EXPECT_EQ(*past, 0u) << testing::name_of(c.kind) << ", run " << run;
    }
  }
  if (room_past_end(folder(0) / "out.txt")) return;
  image.remove_ballast();
  for (int run = 0; run < c.runs; ++run) {
    const fs::path out = folder(run) / "out.txt";
    const fs::path copy = folder(run) / "copy.txt";
    ASSERT_TRUE(image.wait_for_free(outputs[run].size() + (1u << 20)));
    ASSERT_EQ(shell("cat " + quoted(out) + " > " + quoted(copy)), 0);
    image.sync();
    struct stat written {}, copied {};
    ASSERT_EQ(stat(out.c_str(), &written), 0);
    ASSERT_EQ(stat(copy.c_str(), &copied), 0);
    EXPECT_EQ(written.st_blocks, copied.st_blocks) << testing::name_of(c.kind) << ", run " << run;
  }
}

// Room for a part of the outputs, and (the 14 MB input, 10 MB of
// output each) room for both outputs with a few MiB to spare, and room
// for one and a half; and a run alone on a disk that fills after its
// reservations have grown.
const SideBySideCase side_by_side_cases[] = {
    {ImageKind::ext4, 2, 1600},
    {ImageKind::ext4, 3, 2500},
    {ImageKind::xfs, 3, 2500},
    {ImageKind::btrfs, 3, 2500},
    {ImageKind::btrfs_mixed, 2, 3200},
    {ImageKind::tmpfs, 3, 2500},
    {ImageKind::ext4, 2, 23 * 1024, true},
    {ImageKind::xfs, 2, 23 * 1024, true},
    {ImageKind::btrfs, 2, 23 * 1024, true},
    {ImageKind::ext4, 2, 15 * 1024, true},
    {ImageKind::ext4, 1, 6 * 1024, true},
    {ImageKind::xfs, 1, 6 * 1024, true},
    {ImageKind::btrfs, 1, 6 * 1024, true},
    {ImageKind::tmpfs, 1, 3 * 1024, true},
};

INSTANTIATE_TEST_SUITE_P(Runs, SideBySideImagesTest, ::testing::ValuesIn(side_by_side_cases),
                         side_by_side_name);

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
  // The room reserved ahead is there to give back: more than a
  // gathering past the output's end.
  {
    image.sync();
    struct stat held {};
    ASSERT_EQ(stat(out.c_str(), &held), 0);
    EXPECT_GT(static_cast<uint64_t>(held.st_blocks) * 512,
              static_cast<uint64_t>(held.st_size) + 65536)
        << testing::name_of(c.kind) << ": no room reserved ahead of " << held.st_size << " bytes";
  }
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
    {ImageKind::tmpfs, SIGTERM, 143},       {ImageKind::ext4, SIGTERM, 143},
    {ImageKind::btrfs, SIGTERM, 143},       {ImageKind::btrfs_mixed, SIGTERM, 143},
};

std::string signal_case_name(const ::testing::TestParamInfo<SignalCase>& c) {
  return std::string(testing::name_of(c.param.kind)) + "_" + sigabbrev_np(c.param.signal_number);
}

INSTANTIATE_TEST_SUITE_P(Ends, SignalEndImagesTest, ::testing::ValuesIn(signal_cases),
                         signal_case_name);

}  // namespace
}  // namespace despacer
