// Whole runs on the in-memory platform in an address space that runs
// full: each allocation of the run refused in turn, and every one after
// it. Each ends of itself with the report of error 7 (or, refused after
// the last one, the statistics): the closing sequence, which follows
// with memory still exhausted, asks for none, and the lines written
// before stay whole in the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "services/runtime.h"
#include "stripper/despacer.h"
#include "support/test_platform.h"
#include "testing/refused_allocations.h"

namespace despacer {
namespace {

using testing::exit_status_of;
using testing::TestPlatform;

const std::string input = "a b\r\n c \r\n\r\nd e f\r\n";
const std::string stripped = "ab\r\nc\r\ndef\r\n";
const std::string no_memory = "Speicherkapazit\x84t reicht nicht aus";

struct RefusedRun {
  int status = -1;
  bool bad_alloc_escaped = false;
  long allocations = 0;
  std::string console;
  std::optional<std::string> output;
  std::optional<std::string> input_after;
  std::vector<std::string> events;
};

// A run from its start; the allocations from `nth` on are refused (0:
// none, only counted).
RefusedRun run_refusing_from(long nth, bool on_console) {
  TestPlatform host;
  host.set_console(on_console, on_console);
  host.files.add_folder("C:\\WORK");
  host.files.set_current_directory("WORK");
  host.files.add_file("C:\\WORK\\IN.TXT", input);
  // A folder with more in it than the two files: its listing asks for
  // memory of its own.
  for (int i = 0; i < 20; ++i) {
    host.files.add_file("C:\\WORK\\a long name " + std::to_string(i) + ".text", "x");
  }
  host.process.set_command_tail("in.txt out.txt");
  Runtime runtime(host.platform);
  runtime.ends.start();
  RefusedRun run;
  refused_allocations::refuse_from(nth);
  try {
    run.status = exit_status_of([&] { Despacer(runtime).run(); });
  } catch (const std::bad_alloc&) {
    run.bad_alloc_escaped = true;
  }
  run.allocations = refused_allocations::counted();
  refused_allocations::refuse_none();
  run.console = host.console.output();
  for (int row = 1; row <= 25; ++row) run.console += host.console.row(row);
  run.output = host.files.contents("C:\\WORK\\OUT.TXT");
  run.input_after = host.files.contents("C:\\WORK\\IN.TXT");
  run.events = host.events.entries;
  return run;
}

bool has(const std::vector<std::string>& events, const std::string& event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

class RefusedMemoryTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!refused_allocations::available()) GTEST_SKIP() << "operator new is the sanitizer's";
  }
};

TEST_P(RefusedMemoryTest, EachAllocationOfARunRefusedEndsItWithItsReport) {
  const bool on_console = GetParam();
  const RefusedRun whole = run_refusing_from(0, on_console);
  ASSERT_EQ(whole.status, 0);
  ASSERT_EQ(whole.output, stripped);
  ASSERT_GT(whole.allocations, 0);
  for (long nth = 1; nth <= whole.allocations + 1; ++nth) {
    const RefusedRun run = run_refusing_from(nth, on_console);
    const std::string what = "allocation " + std::to_string(nth) + " of " +
                             std::to_string(whole.allocations);
    ASSERT_FALSE(run.bad_alloc_escaped) << what;
    EXPECT_EQ(run.input_after, input) << what;
    if (nth > whole.allocations) {
      EXPECT_EQ(run.status, 0) << what;
      EXPECT_EQ(run.output, stripped) << what;
      continue;
    }
    EXPECT_EQ(run.status, 7) << what << ": " << run.console;
    EXPECT_NE(run.console.find(no_memory + " in Zeile"), std::string::npos) << what;
    // Every end the same closing sequence: the watch stopped, break
    // checking and the console put back, the prompt where it belongs.
    EXPECT_TRUE(has(run.events, "break checking restored")) << what;
    EXPECT_TRUE(has(run.events, "console restored")) << what;
    EXPECT_EQ(has(run.events, "key awaited"), on_console) << what;
    EXPECT_EQ(has(run.events, "watch started"), has(run.events, "watch stopped")) << what;
    EXPECT_EQ(run.events.back(), "exit 7") << what;
    // Whole lines, as many as were written before.
    if (run.output) {
      EXPECT_TRUE(stripped.starts_with(*run.output)) << what;
      EXPECT_TRUE(run.output->empty() || run.output->ends_with("\r\n")) << what;
    }
  }
}

// The closing sequence itself, with both files open, a line waiting to
// be written out and the watch in place, asks for no memory at all.
TEST_P(RefusedMemoryTest, TheClosingSequenceAsksForNoMemory) {
  const bool on_console = GetParam();
  TestPlatform host;
  host.set_console(on_console, on_console);
  host.files.add_folder("C:\\WORK");
  host.files.set_current_directory("WORK");
  host.files.add_file("C:\\WORK\\IN.TXT", input);
  Runtime runtime(host.platform);
  runtime.ends.start();
  runtime.ends.statement_check(StatementId{0x00AF});
  runtime.files.open_file("I", 1, Text(runtime.store, "in.txt"));
  runtime.files.open_file("O", 2, Text(runtime.store, "out.txt"));
  runtime.files.write_line(2, "ab");
  ASSERT_TRUE(host.keyboard.watching());
  refused_allocations::refuse_from(1);
  bool escaped = false;
  int status = -1;
  try {
    status = exit_status_of([&] { runtime.ends.raise_error(61); });
  } catch (const std::bad_alloc&) {
    escaped = true;
  }
  const long asked = refused_allocations::counted();
  refused_allocations::refuse_none();
  EXPECT_FALSE(escaped);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(status, 61);
  EXPECT_EQ(host.files.contents("C:\\WORK\\OUT.TXT"), "ab\r\n");
  EXPECT_FALSE(host.keyboard.watching());
  EXPECT_EQ(has(host.events.entries, "key awaited"), on_console);
}

INSTANTIATE_TEST_SUITE_P(Consoles, RefusedMemoryTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& console) {
                           return console.param ? "OnTheScreen" : "Redirected";
                         });

}  // namespace
}  // namespace despacer
