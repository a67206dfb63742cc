// The program in a real 80 x 25 terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "posix/tmux_session.h"

namespace despacer {
namespace {

using testing::sleep_seconds;
using testing::TempFolder;
using testing::TmuxSession;

// Clears the screen, writes a marker on the last row and homes the
// cursor, then runs the program and keeps its exit status.
std::string launch(const std::string& arguments) {
  return std::string("printf '\\033[2J\\033[25;1HLAST ROW KEPT\\033[1;1H'; ") + DESPACER_BINARY +
         " " + arguments + "; echo $? > status";
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
  TempFolder folder;

  bool wait_for_status(double seconds = 10) {
    for (double waited = 0; waited < seconds; waited += 0.05) {
      if (folder.exists("status") && !folder.read("status").empty()) return true;
      sleep_seconds(0.05);
    }
    return false;
  }
};

TEST_F(TerminalTest, BannerAndUsageOnTheScreenKeepTheLastRow) {
  TmuxSession terminal(folder.path().string(), launch(""));
  ASSERT_TRUE(wait_for_status());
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
  ASSERT_TRUE(terminal.wait_for([](const auto& rows) {
    for (const auto& r : rows) {
      if (r.find("Beliebige Taste zum Fortsetzen dr\u00fccken") != std::string::npos) return true;
    }
    return false;
  }));
  sleep_seconds(1.0);
  EXPECT_FALSE(folder.exists("status")) << "the prompt must still wait";
  const auto rows = terminal.screen();
  EXPECT_EQ(rows[3], "The input file MISSING.TXT doesn\u00b4t exist or is empty. STOP.");
  EXPECT_EQ(rows[6].substr(0, 4), "STOP");
  EXPECT_EQ(rows[6].size(), 4u + 67u);
  EXPECT_EQ(rows[24], "LAST ROW KEPT");
  terminal.send_keys("y");
  ASSERT_TRUE(wait_for_status());
  EXPECT_EQ(folder.read("status"), "1\n");
  EXPECT_FALSE(folder.exists("MISSING.TXT"));
  EXPECT_FALSE(folder.exists("missing.txt"));
}

TEST_F(TerminalTest, DumbTerminalGetsAPlainStreamFromWhereItStands) {
  TmuxSession terminal(folder.path().string(),
                       "printf '\\033[2J\\033[1;1H'; TERM=dumb " + std::string(DESPACER_BINARY) +
                           "; echo $? > status");
  ASSERT_TRUE(wait_for_status());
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
  ASSERT_TRUE(wait_for_status());
  EXPECT_EQ(folder.read("status"), "0\n");
  EXPECT_EQ(folder.read("out.txt"), "ab\r\n");
}

TEST_F(TerminalTest, TerminationSignalEndsThePrompt) {
  TmuxSession terminal(folder.path().string(),
                       "sh -c 'echo $$ > pid; exec " + std::string(DESPACER_BINARY) +
                           " missing.txt'; echo $? > status");
  ASSERT_TRUE(terminal.wait_for([](const auto& rows) {
    for (const auto& r : rows) {
      if (r.find("Beliebige Taste") != std::string::npos) return true;
    }
    return false;
  }));
  sleep_seconds(0.7);  // past the pause before the wait for a key
  kill(std::stoi(folder.read("pid")), SIGTERM);
  ASSERT_TRUE(wait_for_status());
  EXPECT_EQ(folder.read("status"), "143\n");
}

size_t size_of(const TempFolder& folder, const std::string& name) {
  std::error_code error;
  const auto size = std::filesystem::file_size(folder / name, error);
  return error ? 0 : static_cast<size_t>(size);
}

bool shows(const std::vector<std::string>& rows, const std::string& text) {
  for (const auto& r : rows) {
    if (r.find(text) != std::string::npos) return true;
  }
  return false;
}

// A run that goes on until it is stopped: the input is a pipe fed with
// one line after another.
std::string endless_run() {
  // The shell around the program must outlive the break key too.
  return std::string("trap : INT; printf '\\033[2J\\033[1;1H'; mkfifo feed; { yes \"$(printf 'a b c\\r')\" > feed & }; stty -g > before; ") +
         DESPACER_BINARY + " feed out.txt; echo $? > status; stty -g > after";
}

TEST_F(TerminalTest, PauseKeyHaltsTheRunAndBreakKeyEndsIt) {
  TmuxSession terminal(folder.path().string(), endless_run());
  const auto grows_beyond = [&](size_t size) {
    for (int i = 0; i < 200; ++i) {
      if (size_of(folder, "out.txt") > size) return true;
      sleep_seconds(0.05);
    }
    return false;
  };
  ASSERT_TRUE(grows_beyond(0));

  terminal.send_keys("C-s");
  sleep_seconds(0.5);
  const size_t paused_at = size_of(folder, "out.txt");
  sleep_seconds(1.0);
  EXPECT_EQ(size_of(folder, "out.txt"), paused_at) << "a paused run writes nothing";
  terminal.send_keys("Space");
  EXPECT_TRUE(grows_beyond(paused_at)) << "any key resumes";

  terminal.send_keys("C-s");
  sleep_seconds(0.5);
  const size_t paused_again = size_of(folder, "out.txt");
  terminal.send_keys("C-c");
  EXPECT_TRUE(grows_beyond(paused_again)) << "the break key resumes a paused run";
  EXPECT_FALSE(shows(terminal.screen(), "*Unterbrochen*"));

  terminal.send_keys("C-c");
  ASSERT_TRUE(terminal.wait_for([](const auto& rows) {
    return shows(rows, "Beliebige Taste zum Fortsetzen dr\u00fccken");
  }));
  const auto rows = terminal.screen();
  EXPECT_EQ(rows[5], "Output: OUT.TXT");
  EXPECT_EQ(rows[6], "*Unterbrochen*") << "where the cursor stood, no line end before it";
  EXPECT_EQ(rows[7], "Beliebige Taste zum Fortsetzen dr\u00fccken");

  terminal.send_keys("C-c");
  sleep_seconds(1.0);
  EXPECT_FALSE(folder.exists("status")) << "the break key does not answer the prompt";
  terminal.send_keys("x");
  ASSERT_TRUE(wait_for_status());
  EXPECT_EQ(folder.read("status"), "130\n");

  const std::string out = folder.read("out.txt");
  std::string expected;
  while (expected.size() < out.size()) expected += "abc\r\n";
  EXPECT_EQ(out, expected) << "whole stripped lines only";
  for (int i = 0; i < 100 && folder.read("after").empty(); ++i) sleep_seconds(0.05);
  EXPECT_EQ(folder.read("after"), folder.read("before")) << "terminal modes as found";
}

}  // namespace
}  // namespace despacer
