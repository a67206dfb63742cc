// The program in a real 80 x 25 terminal.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"
#include "support/tmux_session.h"

namespace despacer {
namespace {

using testing::sleep_seconds;
using testing::TempFolder;
using testing::TmuxSession;

// Clears the screen, writes a marker on the last row and homes the
// cursor, then runs the program and keeps its exit status.
std::string launch(const std::string& arguments) {
  // The three escapes clear the screen, put the marker on row 25 and go back to row 1, so the
  // program starts at the top. The shell writes the status once the program has ended, which makes
  // the file a sign of both end and result.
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
      // The shell creates the file before echo fills it, so an empty one still counts as not
      // ready.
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
  // A single scrolled line would move the marker up to rows[23].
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
  // Had the early x been taken as the answer, the program would end within this second and the
  // status file would appear.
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
  // Under neither spelling may the refused run leave an input file behind, which matters where the
  // host tells letter cases apart.
  EXPECT_FALSE(folder.exists("MISSING.TXT"));
  EXPECT_FALSE(folder.exists("missing.txt"));
}

}  // namespace
}  // namespace despacer
