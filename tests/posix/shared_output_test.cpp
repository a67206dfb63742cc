// Two runs of the real program on one output, and an output that is
// put in another's place between its check and its open "O": the file
// one run holds is refused to every other, and the open "O" lands only
// on the file its check measured. The moment between check and open is
// held still by strace, which delays the open "O" until the test has
// made its change.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "posix/child_run.h"
#include "support/temp_folder.h"
#include "support/whole_run.h"

namespace despacer {
namespace {

using testing::ChildRun;
using testing::ChildSetup;
using testing::TempFolder;
using testing::WholeRun;

std::string report(const std::string& text, const std::string& address) {
  return "\r\n" + text + " in Zeile Keine Zeilennummer in Modul DESPACER an Adresse 1000:" +
         address + "\r\n";
}

const std::string output_refused =
    "The output file OUT.TXT exists. Please erase it before running DESPACER!\r\n\r\n\r\n"
    "STOP in Zeile Keine Zeilennummer in Modul DESPACER an Adresse 1000:009D\r\n";

// Waits for `holds` to be true, up to a deadline.
template <typename Holds>
bool comes_true(Holds holds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class SharedOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("small.txt", "a b\r\nc d\r\n");
    ASSERT_EQ(mkfifo((folder / "feed").c_str(), 0600), 0);
  }
  void TearDown() override {
    if (feed_ >= 0) close(feed_);
  }

  // A run that reads the FIFO `feed`, which holds one line and stays
  // open: it holds its output open while it waits for more.
  std::unique_ptr<ChildRun> start_slow_run(std::vector<std::string> names) {
    feed_ = open((folder / "feed").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(feed_, 0);
    const std::string line = "x y\r\n";
    EXPECT_EQ(write(feed_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ChildSetup setup{folder.path().string(), std::move(names)};
    setup.console_file = "slow.out";
    auto run = std::make_unique<ChildRun>(setup);
    EXPECT_TRUE(comes_true([&] {
      return folder.read("slow.out").find("Output: ") != std::string::npos && run->sleeping();
    })) << "the slow run waits on its input";
    return run;
  }
  // The rest of the feed, and its end: the slow run ends.
  void finish_feed() {
    const std::string line = "z w\r\n";
    EXPECT_EQ(write(feed_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(feed_);
    feed_ = -1;
  }

  // A second run to its end: its status and console, in the whole-run
  // harness's result.
  WholeRun run_to_end(std::vector<std::string> names) {
    ChildSetup setup{folder.path().string(), std::move(names)};
    setup.console_file = "second.out";
    ChildRun run(setup);
    EXPECT_TRUE(run.wait_for_end());
    WholeRun ended;
    ended.status = run.exit_status();
    ended.console = folder.read("second.out");
    return ended;
  }

  TempFolder folder;
  int feed_ = -1;
};

TEST_F(SharedOutputTest, AnOutputARunHoldsIsRefusedToASecondRun) {
  const auto slow = start_slow_run({"feed", "out.txt"});
  const WholeRun second = run_to_end({"small.txt", "out.txt"});
  EXPECT_EQ(second.status, 70);
  EXPECT_TRUE(second.console.ends_with(report("Zugriff nicht gestattet", "0096")))
      << second.console;
  finish_feed();
  ASSERT_TRUE(slow->wait_for_end());
  EXPECT_EQ(slow->exit_status(), 0);
  EXPECT_EQ(folder.read("out.txt"), "xy\r\nzw\r\n") << "the first run's output whole";
}

TEST_F(SharedOutputTest, ADefaultOutputARunHoldsIsNotDeletedByASecondRun) {
  const auto slow = start_slow_run({"feed"});
  const WholeRun second = run_to_end({"small.txt"});
  EXPECT_EQ(second.status, 75);
  EXPECT_TRUE(second.console.ends_with(report("Pfad-/Datei-Zugriffsfehler", "0093")))
      << second.console;
  finish_feed();
  ASSERT_TRUE(slow->wait_for_end());
  EXPECT_EQ(slow->exit_status(), 0);
  EXPECT_TRUE(folder.read("slow.out").ends_with("Output in DESPACER.DUM\r\n"));
  EXPECT_EQ(folder.read("DESPACER.DUM"), "xy\r\nzw\r\n");
}

TEST_F(SharedOutputTest, AnOutputARunHoldsIsNoInputToASecondRun) {
  const auto slow = start_slow_run({"feed", "out.txt"});
  const WholeRun second = run_to_end({"out.txt", "other.txt"});
  EXPECT_EQ(second.status, 70);
  EXPECT_TRUE(second.console.ends_with(report("Zugriff nicht gestattet", "0080")))
      << second.console;
  EXPECT_FALSE(folder.exists("other.txt"));
  finish_feed();
  ASSERT_TRUE(slow->wait_for_end());
  EXPECT_EQ(slow->exit_status(), 0);
  EXPECT_EQ(folder.read("out.txt"), "xy\r\nzw\r\n");
}

// strace with its full path, where it can trace a child here.
std::optional<std::string> usable_strace() {
  for (const char* place : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
    if (access(place, X_OK) != 0) continue;
    const std::string probe = std::string(place) + " -o /dev/null true >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return place;
    return std::nullopt;
  }
  return std::nullopt;
}

// A run of `in.txt out.txt` whose open "O" waits: strace
// holds back the second open of the output (its check's is the first)
// for `delay`, and the test sees the wait begin in the trace.
class HeldOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    strace_ = usable_strace();
    if (!strace_) GTEST_SKIP() << "no strace that can trace a child here";
    folder.write("in.txt", "a b\r\nc d\r\n");
    folder.write("out.txt", "");
    folder.write("data.txt", "precious\r\n");
    char* real = realpath(folder.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    out_ = std::string(real) + "/out.txt";
    free(real);
  }

  std::unique_ptr<ChildRun> start_held(std::chrono::milliseconds delay) {
    std::filesystem::remove(folder / "trace.log");
    ChildSetup setup{folder.path().string(), {"in.txt", "out.txt"}};
    setup.wrapper = {*strace_, "-f", "-o", (folder / "trace.log").string(), "-P", out_,
                     "-e", "trace=openat", "-e",
                     "inject=openat:delay_enter=" + std::to_string(delay.count() * 1000) +
                         ":when=2"};
    auto run = std::make_unique<ChildRun>(setup);
    EXPECT_TRUE(comes_true([&] { return open_o_waits(); })) << folder.read("trace.log");
    return run;
  }
  // The trace shows the open "O" begun and not yet done.
  bool open_o_waits() {
    const std::string trace = folder.read("trace.log");
    const size_t at = trace.find("O_WRONLY");
    return at != std::string::npos && trace.find('\n', at) == std::string::npos;
  }

  TempFolder folder;
  std::optional<std::string> strace_;
  std::string out_;
};

// Both runs find the output empty; the second opens it for output while
// the first one's open "O" waits, and holds it: the first is refused
// with 70, and nothing of the second's output is cut.
TEST_F(HeldOpenTest, OfTwoRunsPastTheirChecksTheSecondToOpenIsRefused) {
  ASSERT_EQ(mkfifo((folder / "feed").c_str(), 0600), 0);
  const int feed = open((folder / "feed").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  // Long enough for the other run to start and open its output; tried
  // again with longer ones where the machine was slower than that.
  for (const int seconds : {2, 8, 30}) {
    folder.write("out.txt", "");
    ASSERT_EQ(write(feed, "x y\r\n", 5), 5);
    const auto first = start_held(std::chrono::seconds(seconds));
    ChildSetup setup{folder.path().string(), {"feed", "out.txt"}};
    setup.console_file = "slow.out";
    ChildRun slow(setup);
    ASSERT_TRUE(comes_true([&] {
      return folder.read("slow.out").find("Output: ") != std::string::npos && slow.sleeping();
    }));
    const bool in_time = open_o_waits();
    ASSERT_TRUE(first->wait_for_end(seconds + 10));
    if (!in_time) {
      slow.send(SIGTERM);
      ASSERT_TRUE(slow.wait_for_end());
      continue;
    }
    EXPECT_EQ(first->exit_status(), 70);
    EXPECT_TRUE(folder.read("console.out").ends_with(report("Zugriff nicht gestattet", "00A0")))
        << folder.read("console.out");
    ASSERT_EQ(write(feed, "z w\r\n", 5), 5);
    close(feed);
    ASSERT_TRUE(slow.wait_for_end());
    EXPECT_EQ(slow.exit_status(), 0);
    EXPECT_EQ(folder.read("out.txt"), "xy\r\nzw\r\n");
    return;
  }
  close(feed);
  FAIL() << "the second run never opened its output while the first one's open waited";
}

struct Swap {
  const char* what;
  // Puts something in the place of `path`; where it has another end
  // that shows what was written to it, that end in `kept[0]` (and the
  // descriptors to close after in the rest).
  void (*make)(const std::string& path, const std::string& data, std::vector<int>& kept);
};

void PrintTo(const Swap& swap, std::ostream* out) { *out << swap.what; }

class SwappedOutputTest : public HeldOpenTest, public ::testing::WithParamInterface<Swap> {};

// What is put in the output's place between the check and the open "O"
// is left as it is, and neither blocks the run nor becomes its
// terminal: the run ends as for an output with data.
TEST_P(SwappedOutputTest, WhatTakesTheMeasuredOutputsPlaceIsLeftAsItIs) {
  // The change must come while the open "O" waits; tried again with a
  // longer wait where the machine was slower than that.
  for (const int seconds : {2, 8, 30}) {
    std::filesystem::remove(folder / "out.txt");
    folder.write("out.txt", "");
    const auto run = start_held(std::chrono::seconds(seconds));
    std::vector<int> kept;
    std::filesystem::remove(folder / "out.txt");
    GetParam().make(out_, (folder / "data.txt").string(), kept);
    const bool in_time = open_o_waits();
    ASSERT_TRUE(run->wait_for_end(seconds + 30)) << "the open waits on what took its place";
    if (in_time) {
      EXPECT_EQ(run->exit_status(), 1);
      EXPECT_TRUE(folder.read("console.out").ends_with(output_refused))
          << folder.read("console.out");
      EXPECT_EQ(folder.read("data.txt"), "precious\r\n");
      EXPECT_EQ(folder.read("in.txt"), "a b\r\nc d\r\n");
      if (!kept.empty()) {
        // A terminal's other end: nothing was written to it.
        char byte = 0;
        EXPECT_LT(read(kept[0], &byte, 1), 1);
      }
    }
    for (const int descriptor : kept) close(descriptor);
    if (in_time) return;
  }
  FAIL() << "the change never came while the open waited";
}

INSTANTIATE_TEST_SUITE_P(
    EachSwap, SwappedOutputTest,
    ::testing::Values(
        Swap{"LinkToAFileWithData",
             [](const std::string& path, const std::string& data, std::vector<int>&) {
               ASSERT_EQ(symlink(data.c_str(), path.c_str()), 0);
             }},
        Swap{"Fifo",
             [](const std::string& path, const std::string&, std::vector<int>&) {
               ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
             }},
        Swap{"Terminal",
             [](const std::string& path, const std::string&, std::vector<int>& kept) {
               const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
               ASSERT_GE(master, 0);
               kept.push_back(master);
               ASSERT_EQ(grantpt(master), 0);
               ASSERT_EQ(unlockpt(master), 0);
               // Held open here too, so that what comes in stays to be read.
               const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
               ASSERT_GE(terminal, 0);
               kept.push_back(terminal);
               ASSERT_EQ(symlink(ptsname(master), path.c_str()), 0);
             }}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace despacer
