// The program in a real terminal under faults: the console as its
// input, keystrokes that come together, an end signal, a keyboard watch
// that cannot start. Every wait is for what the screen or the files
// show, with a deadline.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "posix/other_user.h"
#include "posix/terminal_run.h"
#include "posix/tmux_session.h"

namespace despacer {
namespace {

using testing::main_thread_state;
using testing::OtherUser;
using testing::prompt;
using testing::read_bytes;
using testing::shows;
using testing::TerminalRunTest;
using testing::TmuxSession;
using testing::within;

// Runs under faults, in a terminal of their own each.
class TerminalFaultsTest : public TerminalRunTest {};

// The keys the watch does not take reach the input, unechoed; the break
// ends the run, and the lines before the last one are written.
TEST_F(TerminalFaultsTest, ConsoleAsInputTakesTheTypedLinesUntilTheBreak) {
  TmuxSession terminal(folder.path().string(), watched_run("CON out.txt"));
  const pid_t run = pid();
  ASSERT_TRUE(terminal.wait_for([](const auto& rows) { return shows(rows, "Output: OUT.TXT"); }));
  const long read_before = read_bytes(run);
  terminal.send_keys("a Space b Enter c Space d Enter e Space f");
  // The watch has read all eleven bytes and the run waits again.
  ASSERT_TRUE(within(10, [&] {
    return read_bytes(run) >= read_before + 11 && main_thread_state(run) == "S";
  }));
  EXPECT_FALSE(shows(terminal.screen(), "a b")) << "typed keys are not echoed";
  terminal.send_keys("C-c");
  ASSERT_TRUE(terminal.wait_for([](const auto& rows) { return shows(rows, prompt); }));
  EXPECT_TRUE(shows(terminal.screen(), "*Unterbrochen*"));
  ASSERT_TRUE(answer_prompt(terminal));
  EXPECT_EQ(folder.read("status"), "130\n");
  EXPECT_EQ(folder.read("out.txt"), "ab\r\ncd\r\n");
  EXPECT_EQ(folder.read("after"), folder.read("before")) << "terminal modes as found";
}

// The run's own terminal, by each path that names it. The watch reads
// the terminal through /dev/tty; a read of the input by any of these
// paths takes the keys the watch passed on, as for CON.
struct OwnTerminalPath {
  const char* test_name;
  const char* path;  // as the shell in the terminal writes it
};

void PrintTo(const OwnTerminalPath& path, std::ostream* out) { *out << path.path; }

class OwnTerminalAsInputTest : public TerminalFaultsTest,
                               public ::testing::WithParamInterface<OwnTerminalPath> {};

// The typed lines reach the input once each and in order: each comes in
// a read of its own, the run waiting between them, so that a second
// reader of the terminal would take some of them.
TEST_P(OwnTerminalAsInputTest, TakesEveryTypedLineOnceInOrder) {
  TmuxSession terminal(folder.path().string(),
                       watched_run(std::string(GetParam().path) + " out.txt"));
  const pid_t run = pid();
  ASSERT_TRUE(terminal.wait_for([](const auto& rows) { return shows(rows, "Output: OUT.TXT"); }));
  ASSERT_TRUE(within(10, [&] { return main_thread_state(run) == "S"; }));
  std::string expected;
  constexpr int lines = 10;
  for (int line = 1; line <= lines; ++line) {
    const std::string digit = std::to_string(line % 10);
    const long read_before = read_bytes(run);
    // "l", the digit, a blank, "x" and Enter: five bytes.
    terminal.send_keys("l " + digit + " Space x Enter");
    ASSERT_TRUE(within(10, [&] {
      return read_bytes(run) >= read_before + 5 && main_thread_state(run) == "S";
    })) << "line " << line;
    // A line is whole once the key after its CR has come.
    if (line < lines) expected += "l" + digit + "x\r\n";
  }
  terminal.send_keys("C-c");
  ASSERT_TRUE(terminal.wait_for([](const auto& rows) { return shows(rows, prompt); }));
  ASSERT_TRUE(answer_prompt(terminal));
  EXPECT_EQ(folder.read("status"), "130\n");
  EXPECT_EQ(folder.read("out.txt"), expected);
  EXPECT_EQ(folder.read("after"), folder.read("before")) << "terminal modes as found";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OwnTerminalAsInputTest,
    ::testing::Values(OwnTerminalPath{"Con", "CON"}, OwnTerminalPath{"DevTty", "/dev/tty"},
                      OwnTerminalPath{"DevStdin", "/dev/stdin"},
                      OwnTerminalPath{"ProcSelfFd0", "/proc/self/fd/0"},
                      OwnTerminalPath{"DevFd0", "/dev/fd/0"},
                      OwnTerminalPath{"ItsOwnPtsName", "$(tty)"}),
    [](const ::testing::TestParamInfo<OwnTerminalPath>& path) { return path.param.test_name; });

// Another terminal is an ordinary device: what is typed there is read
// from it, and what is typed on the run's own terminal is not input.
TEST_F(TerminalFaultsTest, AnotherTerminalAsInputIsReadAsADevice) {
  TmuxSession other(folder.path().string(), "stty raw -echo; tty > other.tmp; mv other.tmp other");
  ASSERT_TRUE(within(10, [&] { return folder.exists("other"); }));
  TmuxSession terminal(folder.path().string(), watched_run("$(cat other) out.txt"));
  const pid_t run = pid();
  ASSERT_TRUE(terminal.wait_for([](const auto& rows) { return shows(rows, "Output: OUT.TXT"); }));
  ASSERT_TRUE(within(10, [&] { return main_thread_state(run) == "S"; }));
  terminal.send_keys("q Space q Enter");
  for (const std::string keys : {"a Space b Enter", "c Space d Enter", "e"}) {
    const long read_before = read_bytes(run);
    other.send_keys(keys);
    ASSERT_TRUE(within(10, [&] {
      return read_bytes(run) > read_before && main_thread_state(run) == "S";
    })) << keys;
  }
  terminal.send_keys("C-c");
  ASSERT_TRUE(terminal.wait_for([](const auto& rows) { return shows(rows, prompt); }));
  ASSERT_TRUE(answer_prompt(terminal));
  EXPECT_EQ(folder.read("status"), "130\n");
  EXPECT_EQ(folder.read("out.txt"), "ab\r\ncd\r\n");
}

const std::string endless_feed =
    "mkfifo feed; { yes \"$(printf 'a b c\\r')\" > feed & }; ";

// An arrow key and the pause key in one read of the terminal are two
// keystrokes: the pause is not lost.
TEST_F(TerminalFaultsTest, PauseKeyRightAfterACursorKeyStillPauses) {
  TmuxSession terminal(folder.path().string(), watched_run("feed out.txt", endless_feed));
  ASSERT_TRUE(grows());
  terminal.send_keys("Up C-s");
  EXPECT_TRUE(stays()) << "the run goes on: the pause key was lost";
  terminal.send_keys("Space");
  EXPECT_TRUE(grows()) << "any key resumes";
  terminal.send_keys("C-c");
  ASSERT_TRUE(terminal.wait_for([](const auto& rows) { return shows(rows, prompt); }));
  ASSERT_TRUE(answer_prompt(terminal));
  EXPECT_EQ(folder.read("status"), "130\n");
}

// SIGQUIT ends the run like SIGTERM: whole lines kept, the terminal put
// back, the prompt not waited for.
TEST_F(TerminalFaultsTest, QuitSignalEndsTheRunAndPutsTheTerminalBack) {
  TmuxSession terminal(folder.path().string(), watched_run("feed out.txt", endless_feed));
  const pid_t run = pid();
  ASSERT_TRUE(grows());
  kill(run, SIGQUIT);
  ASSERT_TRUE(ended());
  EXPECT_EQ(folder.read("status"), "131\n");
  EXPECT_EQ(folder.read("after"), folder.read("before")) << "terminal modes as found";
  const std::string out = folder.read("out.txt");
  std::string expected;
  while (expected.size() < out.size()) expected += "abc\r\n";
  EXPECT_EQ(out, expected) << "whole stripped lines only";
}

// With a process limit of one the keyboard watch cannot start: the run
// goes on without it, the terminal untouched, and the break key still
// ends it.
TEST_F(TerminalFaultsTest, RunGoesOnWithoutAWatchThatCannotStart) {
  if (std::system("command -v prlimit >/dev/null") != 0) GTEST_SKIP() << "prlimit is missing";
  // Root is held to no process limit: the run takes a user of its own.
  std::string why_not;
  const auto user = OtherUser::prepare(folder.path(), DESPACER_BINARY, "despacer", why_not);
  if (!user) GTEST_SKIP() << why_not;
  TmuxSession terminal(folder.path().string(),
                       watched_run("feed out.txt", endless_feed,
                                   user->command_prefix() + " prlimit --nproc=1:1",
                                   user->program().string()));
  ASSERT_TRUE(grows());
  terminal.send_keys("C-c");
  ASSERT_TRUE(terminal.wait_for([](const auto& rows) { return shows(rows, prompt); }));
  ASSERT_TRUE(answer_prompt(terminal));
  EXPECT_EQ(folder.read("status"), "130\n");
  EXPECT_EQ(folder.read("after"), folder.read("before")) << "terminal modes as found";
}

}  // namespace
}  // namespace despacer
