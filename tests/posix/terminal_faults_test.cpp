// The program in a real terminal under faults: the console as its
// input, keystrokes that come together, an end signal, a keyboard watch
// that cannot start. Every wait is for what the screen or the files
// show, with a deadline.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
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

// On a terminal the run has more pipes of its own (the keyboard watch's
// too); a link to any of them is no file, as without a terminal. Their
// numbers are taken from a first run that waits.
TEST_F(TerminalFaultsTest, LinksToTheRunsOwnPipesLeadToNoFile) {
  folder.write("go.sh",
               "mkfifo feed; sh -c 'echo $$ > pid; exec " DESPACER_BINARY
               " feed out.txt > first.out'; rm -f out.txt\n"
               "for n in $(cat pipes); do ln -sf /proc/self/fd/$n own; " DESPACER_BINARY
               " own out.txt > console.out; echo \"$n $? $(ls out.txt 2>/dev/null)\" >> results; "
               "rm -f out.txt; done; echo > finished\n");
  TmuxSession terminal(folder.path().string(), "sh go.sh");
  const pid_t run = pid();
  ASSERT_TRUE(within(10, [&] {
    return folder.read("first.out").find("Output: ") != std::string::npos &&
           main_thread_state(run) == "S";
  }));
  std::string pipes;
  int count = 0;
  for (int fd = 3; fd < 64; ++fd) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(
        "/proc/" + std::to_string(run) + "/fd/" + std::to_string(fd), error);
    if (error || !target.string().starts_with("pipe:")) continue;
    pipes += std::to_string(fd) + " ";
    ++count;
  }
  ASSERT_GE(count, 4) << "the wake-up pipe and the watch's stop pipe: " << pipes;
  folder.write("pipes", pipes);
  kill(run, SIGTERM);
  ASSERT_TRUE(within(20, [&] { return folder.exists("finished"); }))
      << "a link to one of the run's pipes holds the run: " << folder.read("results");
  std::string expected;
  for (std::istringstream numbers(pipes); numbers >> count;) {
    expected += std::to_string(count) + " 1 \n";
  }
  EXPECT_EQ(folder.read("results"), expected) << "each input doesn't exist, no output made";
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

// A stop and a continue under an interactive shell with job control
// (without line editing, so that its prompt leaves the terminal as a
// shell's commands find it: canonical, echoing, with flow control). The
// shell gives the terminal its own modes when the run stops and leaves
// them so when it continues the run.
class StoppedRunTest : public TerminalFaultsTest {
 protected:
  void SetUp() override {
    TerminalFaultsTest::SetUp();
    if (IsSkipped()) return;
    if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "bash is missing";
  }
  static std::string job_control_shell() {
    return "exec env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile --noediting -i";
  }
  // Starts the run as a job of the shell, on an endless input.
  pid_t start_job(TmuxSession& terminal, const std::string& how = "") {
    folder.write("go.sh", "tty > tty.tmp; mv tty.tmp tty; stty -g > found; " + endless_feed +
                              "echo $$ > pid; exec " DESPACER_BINARY " feed out.txt\n");
    terminal.send_keys("'sh go.sh" + how + "' Enter");
    return pid();
  }
  std::vector<std::string> modes() {
    std::istringstream words(
        testing::run_command("stty -a -F " + folder.read("tty") + " 2>/dev/null"));
    std::vector<std::string> all;
    for (std::string word; words >> word;) {
      if (word.ends_with(";")) word.pop_back();
      all.push_back(word);
    }
    return all;
  }
  bool modes_are(std::initializer_list<const char*> wanted) {
    const std::vector<std::string> now = modes();
    for (const char* mode : wanted) {
      if (std::find(now.begin(), now.end(), mode) == now.end()) return false;
    }
    return true;
  }
  // Keys one at a time, unechoed, Enter as CR, Ctrl+S a key of its own.
  bool in_the_runs_modes() { return modes_are({"-icanon", "-echo", "-icrnl", "-ixon"}); }
  bool in_the_shells_modes() { return modes_are({"icanon", "echo", "icrnl", "ixon"}); }
  bool as_found() {
    return testing::run_command("stty -g -F " + folder.read("tty") + " 2>/dev/null") ==
           folder.read("found");
  }
  bool stopped(pid_t run) { return main_thread_state(run) == "T"; }
  bool gone(pid_t run) { return !std::filesystem::exists("/proc/" + std::to_string(run)); }
  // Starts the run as a job in the foreground, in its modes, then stops
  // it and sends it on in the background (`bg`).
  void send_to_background(TmuxSession& terminal, pid_t& run) {
    run = start_job(terminal);
    ASSERT_TRUE(grows());
    ASSERT_TRUE(within(10, [&] { return in_the_runs_modes(); }));
    kill(run, SIGSTOP);
    ASSERT_TRUE(within(10, [&] { return stopped(run); }));
    terminal.send_keys("bg Enter");
    ASSERT_TRUE(within(10, [&] { return !stopped(run); }));
  }
  // Ends the run with the break key and answers its prompt.
  void break_off(TmuxSession& terminal, pid_t run) {
    terminal.send_keys("C-c");
    ASSERT_TRUE(terminal.wait_for([](const auto& rows) { return shows(rows, prompt); }));
    ASSERT_TRUE(within(10, [&] {
      terminal.send_keys("x");
      return within(0.3, [&] { return gone(run); });
    }));
  }
};

struct StopSignal {
  const char* test_name;
  int number;
};

void PrintTo(const StopSignal& signal, std::ostream* out) { *out << signal.test_name; }

class StopAndContinueTest : public StoppedRunTest,
                            public ::testing::WithParamInterface<StopSignal> {};

// Brought back to the foreground, the run sets its modes again: typed
// keys are raw (Ctrl+S pauses it, any key resumes it). Before, the
// terminal stayed canonical, echoing and with flow control while the
// run went on.
TEST_P(StopAndContinueTest, TheRunsModesAreBackInTheForeground) {
  TmuxSession terminal(folder.path().string(), job_control_shell());
  const pid_t run = start_job(terminal);
  ASSERT_TRUE(grows());
  ASSERT_TRUE(within(10, [&] { return in_the_runs_modes(); }));
  kill(run, GetParam().number);
  ASSERT_TRUE(within(10, [&] { return stopped(run); }));
  ASSERT_TRUE(within(10, [&] { return in_the_shells_modes(); }));
  terminal.send_keys("fg Enter");
  ASSERT_TRUE(within(10, [&] { return !stopped(run); }));
  EXPECT_TRUE(within(10, [&] { return in_the_runs_modes(); }))
      << "the terminal has lost the run's modes";
  ASSERT_TRUE(grows());
  terminal.send_keys("C-s");
  EXPECT_TRUE(stays()) << "Ctrl+S does not pause the run";
  terminal.send_keys("Space");
  EXPECT_TRUE(grows()) << "any key resumes";
  break_off(terminal, run);
}

INSTANTIATE_TEST_SUITE_P(
    EachStop, StopAndContinueTest,
    ::testing::Values(StopSignal{"Stop", SIGSTOP}, StopSignal{"TerminalStop", SIGTSTP}),
    [](const ::testing::TestParamInfo<StopSignal>& signal) { return signal.param.test_name; });

// A shell that leaves the terminal as a stopped job left it (dash) shows
// what the run itself does: a stop signal it may take gives the
// terminal back as found before the run stops; SIGCONT sets its modes
// again.
TEST_F(StoppedRunTest, AStopSignalGivesTheTerminalBackAsFoundBeforeTheRunStops) {
  if (std::system("command -v dash >/dev/null 2>&1") != 0) GTEST_SKIP() << "dash is missing";
  TmuxSession terminal(folder.path().string(), "exec env PS1='$ ' dash -i");
  const pid_t run = start_job(terminal);
  ASSERT_TRUE(grows());
  ASSERT_TRUE(within(10, [&] { return in_the_runs_modes(); }));
  kill(run, SIGTSTP);
  ASSERT_TRUE(within(10, [&] { return stopped(run); }));
  EXPECT_TRUE(within(10, [&] { return as_found(); })) << "stopped with the run's modes";
  terminal.send_keys("fg Enter");
  ASSERT_TRUE(within(10, [&] { return !stopped(run); }));
  EXPECT_TRUE(within(10, [&] { return in_the_runs_modes(); }));
  break_off(terminal, run);
}

// Continued in the background, the run goes on and leaves the terminal
// to the shell: no loop of stops for touching it; back in the
// foreground it has its modes again.
TEST_F(StoppedRunTest, InTheBackgroundTheRunGoesOnAndLeavesTheTerminalAlone) {
  TmuxSession terminal(folder.path().string(), job_control_shell());
  pid_t run = 0;
  ASSERT_NO_FATAL_FAILURE(send_to_background(terminal, run));
  // It goes on, several times over, and is never stopped again.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(grows()) << "the run in the background does not go on";
    EXPECT_FALSE(stopped(run)) << "the run in the background was stopped";
  }
  EXPECT_TRUE(in_the_shells_modes()) << "the run in the background took the terminal";
  EXPECT_FALSE(shows(terminal.screen(), "Stopped (tty")) << "the run in the background was stopped";
  terminal.send_keys("fg Enter");
  EXPECT_TRUE(within(10, [&] { return in_the_runs_modes(); }));
  break_off(terminal, run);
}

// Started in the background, the run leaves the terminal alone from the
// start and goes on, never stopped for touching it.
TEST_F(StoppedRunTest, StartedInTheBackgroundTheRunGoesOnAndLeavesTheTerminalAlone) {
  TmuxSession terminal(folder.path().string(), job_control_shell());
  const pid_t run = start_job(terminal, " &");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(grows()) << "the run in the background does not go on";
    EXPECT_FALSE(stopped(run)) << "the run in the background was stopped";
  }
  EXPECT_TRUE(in_the_shells_modes()) << "the run in the background took the terminal";
  kill(run, SIGTERM);
  EXPECT_TRUE(within(10, [&] { return gone(run); })) << "state " << main_thread_state(run);
}

// Started in the background and then brought to the foreground, the
// run takes its modes there as a run started there does: Ctrl+S pauses
// it, any key resumes it, the break key ends it with its prompt.
TEST_F(StoppedRunTest, StartedInTheBackgroundTheRunTakesItsModesInTheForeground) {
  TmuxSession terminal(folder.path().string(), job_control_shell());
  const pid_t run = start_job(terminal, " &");
  ASSERT_TRUE(grows());
  EXPECT_TRUE(in_the_shells_modes()) << "the run in the background took the terminal";
  terminal.send_keys("fg Enter");
  EXPECT_TRUE(within(10, [&] { return in_the_runs_modes(); }))
      << "in the foreground the run has not its modes";
  terminal.send_keys("C-s");
  EXPECT_TRUE(stays()) << "Ctrl+S does not pause the run";
  terminal.send_keys("Space");
  EXPECT_TRUE(grows()) << "any key resumes";
  break_off(terminal, run);
  EXPECT_TRUE(within(10, [&] { return in_the_shells_modes(); }));
}

// Sent to the background while it held the terminal, the run ends there
// on a termination signal: it is not stopped for putting the terminal's
// modes back, which the shell has taken over.
TEST_F(StoppedRunTest, SentToTheBackgroundTheRunEndsThereOnATerminationSignal) {
  TmuxSession terminal(folder.path().string(), job_control_shell());
  pid_t run = 0;
  ASSERT_NO_FATAL_FAILURE(send_to_background(terminal, run));
  ASSERT_TRUE(grows());
  kill(run, SIGTERM);
  EXPECT_TRUE(within(10, [&] { return gone(run); })) << "state " << main_thread_state(run);
  EXPECT_FALSE(shows(terminal.screen(), "Stopped (tty")) << "the run was stopped at its end";
}

}  // namespace
}  // namespace despacer
