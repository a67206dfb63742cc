// The program in a real 80 x 25 terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "posix/terminal_run.h"
#include "posix/tmux_session.h"

namespace despacer {
namespace {

using testing::main_thread_state;
using testing::prompt;
using testing::read_bytes;
using testing::shows;
using testing::size_of;
using testing::TerminalRunTest;
using testing::TmuxSession;
using testing::waits_for_input;
using testing::within;

// Clears the screen, writes a marker on the last row and homes the
// cursor, then runs the program, keeping its pid and its exit status.
std::string launch(const std::string& arguments) {
  return std::string("printf '\\033[2J\\033[25;1HLAST ROW KEPT\\033[1;1H'; sh -c 'echo $$ > pid; exec ") +
         DESPACER_BINARY + " " + arguments + "'; echo $? > status";
}

class TerminalTest : public TerminalRunTest {};

TEST_F(TerminalTest, BannerAndUsageOnTheScreenKeepTheLastRow) {
  TmuxSession terminal(folder.path().string(), launch(""));
  ASSERT_TRUE(status_written());
  EXPECT_EQ(folder.read("status"), "0\n");
  const auto rows = terminal.screen();
  EXPECT_EQ(rows[0], "DESPACERR - l\u00f6scht alle Blanks aus Dateien.");
  EXPECT_EQ(rows[1].substr(0, 26), "DESPACER-Projekt, Version ");
  EXPECT_EQ(rows[3], "DESPACER inputfile [outputfile]");
  EXPECT_EQ(rows[5], "If outputfile exist, program is stopping (also if DESPACER.DUM).");
  EXPECT_EQ(rows[24], "LAST ROW KEPT");
}

TEST_F(TerminalTest, PromptWaitsForAKeyAndDiscardsOneTypedBefore) {
  TmuxSession terminal(folder.path().string(), launch("missing.txt"));
  terminal.send_keys("x");  // typed while the run ends: must not count
  const pid_t run = pid();
  ASSERT_TRUE(terminal.wait_for([](const auto& rows) { return shows(rows, prompt); }));
  // Past its pause the prompt waits for a key: the one typed before is
  // gone, or the wait would not sleep.
  ASSERT_TRUE(within(10, [&] { return waits_for_input(run); }));
  EXPECT_FALSE(folder.exists("status")) << "the prompt must still wait";
  const auto rows = terminal.screen();
  EXPECT_EQ(rows[3], "The input file MISSING.TXT doesn\u00b4t exist or is empty. STOP.");
  EXPECT_EQ(rows[6].substr(0, 4), "STOP");
  EXPECT_EQ(rows[6].size(), 4u + 67u);
  EXPECT_EQ(rows[24], "LAST ROW KEPT");
  terminal.send_keys("y");
  ASSERT_TRUE(status_written());
  EXPECT_EQ(folder.read("status"), "1\n");
  EXPECT_FALSE(folder.exists("MISSING.TXT"));
  EXPECT_FALSE(folder.exists("missing.txt"));
}

TEST_F(TerminalTest, DumbTerminalGetsAPlainStreamFromWhereItStands) {
  TmuxSession terminal(folder.path().string(),
                       "printf '\\033[2J\\033[1;1H'; TERM=dumb " + std::string(DESPACER_BINARY) +
                           "; echo $? > status");
  ASSERT_TRUE(status_written());
  const auto rows = terminal.screen();
  EXPECT_EQ(rows[0], "DESPACERR - l\u00f6scht alle Blanks aus Dateien.");
  EXPECT_EQ(rows[5], "If outputfile exist, program is stopping (also if DESPACER.DUM).");
}

TEST_F(TerminalTest, BackgroundJobRunsWithoutTouchingTheTerminal) {
  folder.write("in.txt", "a b\r\n");
  // With job control the job has a process group of its own, as in an
  // interactive shell; touching the terminal's modes would stop it.
  TmuxSession terminal(folder.path().string(),
                       "set -m; " + std::string(DESPACER_BINARY) +
                           " in.txt out.txt > bg.log 2>&1 & wait $!; echo $? > status");
  ASSERT_TRUE(status_written());
  EXPECT_EQ(folder.read("status"), "0\n");
  EXPECT_EQ(folder.read("out.txt"), "ab\r\n");
}

TEST_F(TerminalTest, TerminationSignalEndsThePrompt) {
  TmuxSession terminal(folder.path().string(),
                       "sh -c 'echo $$ > pid; exec " + std::string(DESPACER_BINARY) +
                           " missing.txt'; echo $? > status");
  const pid_t run = pid();
  ASSERT_TRUE(terminal.wait_for([](const auto& rows) { return shows(rows, prompt); }));
  ASSERT_TRUE(within(10, [&] { return waits_for_input(run); }))
      << "past the pause before the wait for a key";
  kill(run, SIGTERM);
  ASSERT_TRUE(status_written());
  EXPECT_EQ(folder.read("status"), "143\n");
}

// A run that goes on until it is stopped: the input is a pipe fed with
// one line after another.
const std::string endless_feed = "mkfifo feed; { yes \"$(printf 'a b c\\r')\" > feed & }; ";

TEST_F(TerminalTest, PauseKeyHaltsTheRunAndBreakKeyEndsIt) {
  TmuxSession terminal(folder.path().string(), watched_run("feed out.txt", endless_feed));
  const pid_t run = pid();
  ASSERT_TRUE(grows());

  terminal.send_keys("C-s");
  EXPECT_TRUE(stays()) << "a paused run writes nothing";
  terminal.send_keys("Space");
  EXPECT_TRUE(grows()) << "any key resumes";

  terminal.send_keys("C-s");
  EXPECT_TRUE(stays()) << "paused again";
  terminal.send_keys("C-c");
  EXPECT_TRUE(grows()) << "the break key resumes a paused run";
  EXPECT_FALSE(shows(terminal.screen(), "*Unterbrochen*"));

  terminal.send_keys("C-c");
  ASSERT_TRUE(terminal.wait_for([](const auto& rows) { return shows(rows, prompt); }));
  const auto rows = terminal.screen();
  EXPECT_EQ(rows[5], "Output: OUT.TXT");
  EXPECT_EQ(rows[6], "*Unterbrochen*") << "where the cursor stood, no line end before it";
  EXPECT_EQ(rows[7], prompt);

  // The break key, read by the prompt's wait, does not answer it: the
  // wait goes on sleeping.
  ASSERT_TRUE(within(10, [&] { return waits_for_input(run); }));
  const long read_before = read_bytes(run);
  terminal.send_keys("C-c");
  ASSERT_TRUE(within(10, [&] { return read_bytes(run) > read_before && waits_for_input(run); }));
  EXPECT_FALSE(folder.exists("status")) << "the break key does not answer the prompt";
  terminal.send_keys("x");
  ASSERT_TRUE(status_written());
  EXPECT_EQ(folder.read("status"), "130\n");

  const std::string out = folder.read("out.txt");
  std::string expected;
  while (expected.size() < out.size()) expected += "abc\r\n";
  EXPECT_EQ(out, expected) << "whole stripped lines only";
  ASSERT_TRUE(within(10, [&] { return !folder.read("after").empty(); }));
  EXPECT_EQ(folder.read("after"), folder.read("before")) << "terminal modes as found";
}

}  // namespace
}  // namespace despacer
