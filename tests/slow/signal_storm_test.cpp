// End signals at random moments of long runs: whatever the moment, the
// output is a prefix of the full result that ends on a whole line, and
// the input is never touched.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "posix/child_run.h"
#include "support/temp_folder.h"

namespace despacer {
namespace {

using testing::ChildRun;
using testing::ChildSetup;
using testing::TempFolder;


std::string long_input(std::mt19937& random) {
  static const std::string pieces[] = {"a",   " ",    "bc", "  ", "\t", "d e", "\x84",
                                       "\n", std::string(1, '\0'), "xyz"};
  std::string text;
  while (text.size() < (24u << 20)) {
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % 10];
    text += "\r\n";
  }
  return text;
}

TEST(SignalStormTest, OutputIsAlwaysAWholeLinePrefixOfTheFullResult) {
  TempFolder folder;
  std::mt19937 random(20041009);
  const std::string input = long_input(random);
  folder.write("in.txt", input);

  const auto started = std::chrono::steady_clock::now();
  {
    ChildRun full(ChildSetup{folder.path().string(), {"in.txt", "full.txt"}});
    ASSERT_TRUE(full.wait_for_end(120));
    ASSERT_EQ(full.exit_status(), 0);
  }
  const auto full_run = std::chrono::steady_clock::now() - started;
  const std::string full = folder.read("full.txt");
  ASSERT_FALSE(full.empty());

  struct EndSignal {
    int number;
    int status;
  };
  const EndSignal signals[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}, {SIGQUIT, 131}};
  const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(full_run);
  int broken = 0;
  // Forty attempts, or fewer (at least ten) where a slow build makes
  // each run long.
  const auto storm_began = std::chrono::steady_clock::now();
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (attempt >= 10 && std::chrono::steady_clock::now() - storm_began > std::chrono::seconds(40)) {
      break;
    }
    std::filesystem::remove(folder / "out.txt");
    const EndSignal end = signals[random() % 4];
    // A quarter of the attempts in the first milliseconds of the run.
    const long range = attempt % 4 == 0 ? 3000 : static_cast<long>(longest.count());
    const auto delay = std::chrono::microseconds(random() % static_cast<unsigned long>(range + 1));
    ChildRun run(ChildSetup{folder.path().string(), {"in.txt", "out.txt"}});
    std::this_thread::sleep_for(delay);
    run.send(end.number);
    ASSERT_TRUE(run.wait_for_end(30)) << "attempt " << attempt;
    const std::string what = "attempt " + std::to_string(attempt) + ", signal " +
                             sigabbrev_np(end.number) + " after " +
                             std::to_string(delay.count()) + " us";
    const std::string console = folder.read("console.out");
    if (run.killed_by() != 0) {
      // Only while the loader still runs, before the program's first
      // instruction: then nothing was touched.
      EXPECT_EQ(run.killed_by(), end.number) << what;
      EXPECT_FALSE(folder.exists("out.txt")) << what;
      EXPECT_EQ(console, "") << what;
      continue;
    }
    const std::string out = folder.exists("out.txt") ? folder.read("out.txt") : "";
    if (run.exit_status() == 0) {
      EXPECT_TRUE(out == full) << what << ": a normal end writes everything";
      continue;
    }
    ++broken;
    EXPECT_EQ(run.exit_status(), end.status) << what;
    EXPECT_TRUE(console.ends_with("*Unterbrochen*")) << what;
    EXPECT_TRUE(out.empty() || out.ends_with("\r\n")) << what << ": ends inside a line";
    EXPECT_TRUE(full.compare(0, out.size(), out) == 0) << what << ": not a prefix";
  }
  EXPECT_GT(broken, 0) << "no signal came while the run went on";
  EXPECT_TRUE(folder.read("in.txt") == input);
}

}  // namespace
}  // namespace despacer
