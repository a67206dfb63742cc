/*
 * Drives the code that ends a run and checks what it leaves behind: exit status, console bytes,
 * end code and the order of host events. A test sets up the host, calls start, may record a
 * statement with statement_check, and then ends the run inside exit_status_of, which turns the
 * exit into a number to compare. The reports are compared byte for byte, so their German texts and
 * line ends are part of what is held fixed here.
 */
#include "services/run_ends.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <regex>
#include <string>
#include <thread>

#include "services/error_numbers.h"
#include "support/test_platform.h"

namespace despacer {
namespace {

using testing::exit_status_of;
using testing::TestPlatform;

// The fixed text is 63 characters long and the four hex digits make it 67, the number that the
// size sums below use.
const std::regex location_part(
    " in Zeile Keine Zeilennummer in Modul DESPACER an Adresse 1000:[0-9A-F]{4}");

class RunEndsTest : public ::testing::Test {
 protected:
  // The order of these three members matters: console is built on host, and ends on both, and
  // members are initialized as they are declared.
  TestPlatform host;
  Console console{host.console};
  RunEnds ends{host.platform, console};

  // The console state is set before start, so that the run begins with it already in place.
  void start(bool input_console, bool output_console) {
    host.set_console(input_console, output_console);
    ends.start();
  }
  const std::string& out() { return host.console.output(); }
  const std::vector<std::string>& events() { return host.events.entries; }
};

// The whole event list is compared, so an extra pause or a key prompt would fail the test as
// surely as a missing restore.
TEST_F(RunEndsTest, NormalEndWritesNothingAndExitsZero) {
  start(true, false);
  bool step_ran = false;
  ends.add_end_step([&] { step_ran = true; });
  EXPECT_EQ(exit_status_of([&] { ends.end_run(); }), 0);
  EXPECT_TRUE(step_ran);
  EXPECT_EQ(out(), "");
  EXPECT_EQ(events(), (std::vector<std::string>{"break checking off", "break checking restored",
                                                "console restored", "exit 0"}));
}

TEST_F(RunEndsTest, ProgrammedStopShowsTwoEmptyLinesAndTheStopLine) {
  start(false, false);
  console.print_line("The input file X doesn\xEFt exist or is empty. STOP.");
  // Offsets in the report count from here, so the message printed above does not shift them.
  const size_t before = out().size();
  ends.statement_check(StatementId{0x0088});
  EXPECT_EQ(exit_status_of([&] { ends.stop_run(); }), 1);
  const std::string report = out().substr(before);
  // Two empty lines (2 + 2), STOP (4), the location (67) and the closing line end (2) make 77
  // bytes. The location begins at 8, so its address digits stand at 8 + 63 = 71.
  ASSERT_EQ(report.size(), 2u + 2u + 4u + 67u + 2u);
  EXPECT_EQ(report.substr(0, 8), "\r\n\r\nSTOP");
  EXPECT_TRUE(std::regex_match(report.substr(8, 67), location_part)) << report;
  EXPECT_EQ(report.substr(71, 4), "0088") << "the address of the stopping statement";
  EXPECT_EQ(report.substr(75), "\r\n");
  EXPECT_EQ(ends.end_code(), 0x9006);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DESPACER_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DESPACER_ADDRESS_SANITIZER 1
#endif

TEST_F(RunEndsTest, MemoryTheLogicCannotGetEndsTheRunWithError7) {
#ifdef DESPACER_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer ends a run whose allocation is refused itself";
#endif
  start(false, false);
  ends.statement_check(StatementId{0x00AF});
  const int status = exit_status_of([&] {
    // A quarter of the size_t range is more than an allocator can give, so the request is refused
    // however much memory the machine has.
    void* never = ::operator new(std::numeric_limits<size_t>::max() / 4);
    ::operator delete(never);
  });
  EXPECT_EQ(status, 7);
  EXPECT_NE(out().find("Speicherkapazit\x84t reicht nicht aus"), std::string::npos) << out();
  EXPECT_NE(out().find("an Adresse 1000:00AF"), std::string::npos) << out();
  // Off the logic's thread, and once the run has ended, a refused
  // allocation fails as the language has it.
  bool refused = false;
  // The exception has to be caught inside the thread, since one that leaves a thread's function
  // terminates the process. The join comes before refused is read, so the two threads do not race
  // for it.
  std::thread([&] {
    try {
      void* never = ::operator new(std::numeric_limits<size_t>::max() / 4);
      ::operator delete(never);
    } catch (const std::bad_alloc&) {
      refused = true;
    }
  }).join();
  EXPECT_TRUE(refused);
  EXPECT_THROW(::operator delete(::operator new(std::numeric_limits<size_t>::max() / 4)),
               std::bad_alloc);
}

TEST_F(RunEndsTest, FatalErrorReportCarriesItsTextAndTheStatementsAddress) {
  start(false, false);
  ends.statement_check(StatementId{0x01A7});
  EXPECT_EQ(exit_status_of([&] { ends.raise_error(error::disk_full); }), 61);
  EXPECT_EQ(out(), std::string("\r\nDiskette/Festplatte voll") +
                       " in Zeile Keine Zeilennummer in Modul DESPACER an Adresse 1000:01A7\r\n");
}

TEST_F(RunEndsTest, ExitStatusFollowsTheEndCode) {
  // Small codes keep their number, as 0x003D gives 61. The programmed stop 0x9006 gives 1, the
  // break 0x800D gives 130, and the other codes from 0x9000 up listed here give 255.
  const std::pair<uint16_t, int> cases[] = {
      {0x0000, 0},  {0x9006, 1},   {0x0005, 5},   {0x003D, 61},  {0x004C, 76},
      {0x800D, 130}, {0x9000, 255}, {0x9802, 255}, {0x9A00, 255},
  };
  for (const auto& [code, status] : cases) EXPECT_EQ(ends.exit_status(code), status) << code;
}

TEST_F(RunEndsTest, CodesWithoutTextAndWithoutLocation) {
  start(false, false);
  EXPECT_EQ(exit_status_of([&] { ends.raise_error(200); }), 200);
  EXPECT_EQ(out().substr(0, 37), "\r\nFehler kann nicht ausgegeben werden");
  // A code without a text of its own gets the 35-byte substitute and still the 67-byte location:
  // 106 bytes with both line ends.
  EXPECT_EQ(out().size(), 2u + 35u + 67u + 2u);
}

// Both streams are the console, the set-up in which stop_run does prompt in the next test, so the
// missing prompt comes from the code alone.
TEST_F(RunEndsTest, StartUpFailureHasNoLocationAndNoPrompt) {
  start(true, true);
  // 0x9802: no room for the text store at start.
  EXPECT_EQ(exit_status_of([&] { ends.raise_error(0x9802); }), 255);
  for (const auto& e : events()) EXPECT_NE(e, "key awaited");
}

TEST_F(RunEndsTest, PromptOnlyWhenBothStandardStreamsAreTheConsole) {
  for (const bool input : {false, true}) {
    for (const bool output : {false, true}) {
      // Each combination gets its own host, because the events pile up in a list and the checks
      // read it from its end.
      TestPlatform h;
      Console c{h.console};
      RunEnds e{h.platform, c};
      h.set_console(input, output);
      e.start();
      h.keyboard.press({});  // typed ahead: must not answer the prompt
      EXPECT_EQ(exit_status_of([&] { e.stop_run(); }), 1);
      const bool prompted =
          std::find(h.events.entries.begin(), h.events.entries.end(), "key awaited") !=
          h.events.entries.end();
      EXPECT_EQ(prompted, input && output) << input << output;
      if (prompted) {
        // The prompt comes before anything is restored: pause, discard earlier keys, wait, and
        // only then hand back break checking and the console.
        const std::vector<std::string> tail(h.events.entries.end() - 6, h.events.entries.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"slept", "typed ahead discarded", "key awaited",
                                                  "break checking restored", "console restored",
                                                  "exit 1"}));
        EXPECT_EQ(h.process.slept_milliseconds(), 500);
        // The literal is split after \x81 because a hex escape takes in every hex digit that
        // follows, and the c of "cken" is one.
        EXPECT_EQ(h.console.row(5).substr(0, 38), "Beliebige Taste zum Fortsetzen dr\x81" "cken");
      }
    }
  }
}

TEST_F(RunEndsTest, FailingEndStepIsReportedAndTheClosingStartsAgain) {
  start(true, true);
  int closings = 0;
  // Only the first closing fails. The error raised inside the step starts the closing over, the
  // step runs a second time and passes, and the run ends with the later error's status, 61.
  ends.add_end_step([&] {
    if (++closings == 1) ends.raise_error(error::disk_full);
  });
  ends.statement_check(StatementId{0x00AF});
  EXPECT_EQ(exit_status_of([&] { ends.raise_error(error::illegal_function_call); }), 61);
  EXPECT_EQ(closings, 2);
  // Although the closing begins twice, the prompt and the console restore each happen once.
  EXPECT_EQ(std::count(events().begin(), events().end(), "key awaited"), 1);
  EXPECT_EQ(std::count(events().begin(), events().end(), "console restored"), 1);
  // Both reports carry the address of the statement that began the end.
  // Both reports carry the address of the statement that began the end;
  // at 95 bytes each wraps onto a second row.
  EXPECT_EQ(host.console.row(2).substr(0, 28), "Unzul\x84ssiger Funktionsaufruf");
  EXPECT_EQ(host.console.row(5).substr(0, 24), "Diskette/Festplatte voll");
  const std::string first = host.console.row(3);
  const std::string second = host.console.row(6);
  // Checked first because substr throws when it is given npos as its start.
  ASSERT_NE(first.find("1000:"), std::string::npos);
  ASSERT_NE(second.find("1000:"), std::string::npos);
  EXPECT_EQ(first.substr(first.find("1000:"), 9), second.substr(second.find("1000:"), 9));
}

// An end that began as normal does not keep status 0 once its closing fails: the error replaces
// both the exit status and the end code.
TEST_F(RunEndsTest, NormalEndWhoseClosingFailsEndsAsThatError) {
  start(false, false);
  int closings = 0;
  ends.add_end_step([&] {
    if (++closings == 1) ends.raise_error(error::disk_full);
  });
  EXPECT_EQ(exit_status_of([&] { ends.end_run(); }), 61);
  EXPECT_EQ(ends.end_code(), error::disk_full);
}

TEST_F(RunEndsTest, No87ValueIsWrittenFirstFromItsFirstNonBlank) {
  // Leading blanks are cut and a line end is added. A value that is blank throughout writes
  // nothing at all, not even the line end.
  const std::pair<std::string, std::string> cases[] = {
      {"  Koprozessor aus", "Koprozessor aus\r\n"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [value, written] : cases) {
    TestPlatform h;
    Console c{h.console};
    RunEnds e{h.platform, c};
    h.process.set_environment("NO87", value);
    e.start();
    EXPECT_EQ(h.console.output(), written);
  }
}

TEST_F(RunEndsTest, BreakRequestEndsAtTheNextStatementWithoutLineEnds) {
  start(false, false);
  console.print("abc");
  // Posting only leaves the request. The run goes on until statement_check finds it, which is why
  // the exit is expected there.
  ends.requests().post(ends.requests().break_request);
  EXPECT_EQ(exit_status_of([&] { ends.statement_check(StatementId{0x00AF}); }), 130);
  EXPECT_EQ(out(), "abc*Unterbrochen*");
  EXPECT_EQ(ends.end_code(), 0x800D);
}

// The host's number replaces the 130 that the test above gets for the same break.
TEST_F(RunEndsTest, BreakExitsWithTheStatusOfTheHostsConvention) {
  host.process.set_break_exit_status(3);
  start(false, false);
  ends.requests().post(ends.requests().break_request);
  EXPECT_EQ(exit_status_of([&] { ends.statement_check(StatementId{0x00AF}); }), 3);
}

}  // namespace
}  // namespace despacer
