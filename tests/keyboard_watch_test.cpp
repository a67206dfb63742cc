/*
 * Checks how keystrokes turn into requests and how the next statement check acts on them. The
 * watch sets flags in a RunRequests as keys arrive and says whether a key is passed on;
 * statement_check later acts on the flags by pausing, toggling the printer echo or ending the run.
 * The first test drives the watch alone, the others drive it through a test platform, where keys
 * are pressed before the check that is to see them.
 */
#include "services/keyboard_watch.h"

#include <gtest/gtest.h>

#include "services/run_ends.h"
#include "support/test_platform.h"

namespace despacer {
namespace {

using testing::exit_status_of;
using testing::TestPlatform;

// One row: the key and whether the run is paused when it arrives, then the expected answer of
// on_key and the requests it should leave set.
struct KeyCase {
  const char* name;
  Keystroke key;
  bool paused;
  bool passed_on;
  bool breaks, pauses, echoes;
};

TEST(KeyboardWatchTest, EachKeystrokeIsSwallowedOrPassedWithItsRequest) {
  const Keystroke ctrl_break{KeyKind::break_key};
  const Keystroke ctrl_alt_break{KeyKind::break_key, true};
  const Keystroke pause{KeyKind::pause_key};
  const Keystroke alt_pause{KeyKind::pause_key, true};
  const Keystroke print{KeyKind::print_screen};
  // The third field separates Shift, which passes through a pause, from Caps Lock, which a pause
  // swallows.
  const Keystroke shift{KeyKind::shift_or_lock, false, true};
  const Keystroke caps_lock{KeyKind::shift_or_lock, false, false};
  const Keystroke space{KeyKind::other};
  const KeyCase cases[] = {
      {"break", ctrl_break, false, false, true, false, false},
      {"break with alt", ctrl_alt_break, false, false, false, false, false},
      {"break while paused resumes", ctrl_break, true, false, false, true, false},
      {"pause", pause, false, false, false, true, false},
      {"pause with alt", alt_pause, false, false, false, false, false},
      {"pause while paused", pause, true, false, false, false, false},
      {"print screen", print, false, true, false, false, true},
      {"print screen while paused", print, true, true, false, false, true},
      {"shift while paused goes on, no resume", shift, true, true, false, false, false},
      {"caps lock while paused is swallowed", caps_lock, true, false, false, false, false},
      {"space while paused resumes", space, true, false, false, true, false},
      {"space while running goes on", space, false, true, false, false, false},
      {"shift while running goes on", caps_lock, false, true, false, false, false},
  };
  for (const KeyCase& c : cases) {
    RunRequests requests;
    requests.paused = c.paused;
    KeyboardWatch watch(requests);
    EXPECT_EQ(watch.on_key(c.key), c.passed_on) << c.name;
    EXPECT_EQ(requests.break_request.load(), c.breaks) << c.name;
    EXPECT_EQ(requests.pause_request.load(), c.pauses) << c.name;
    EXPECT_EQ(requests.printer_echo_request.load(), c.echoes) << c.name;
    // event_pending must follow the three requests: set when one of them is, clear for a key that
    // asks for nothing.
    EXPECT_EQ(requests.event_pending.load(), c.breaks || c.pauses || c.echoes) << c.name;
  }
}

// Any statement of the logic: these checks end with no located report.
constexpr StatementId a_statement{0x00AF};

// The members are built in the order declared, and each later one is built from one above it, so
// the order must stay.
class StatementCheckTest : public ::testing::Test {
 protected:
  TestPlatform host;
  Console console{host.console};
  RunEnds ends{host.platform, console};
  KeyboardWatch watch{ends.requests()};

  void SetUp() override {
    host.set_console(false, false);
    ends.set_key_listener(&watch);
    ends.start();
    ends.statement_check(a_statement);  // puts the watch in place
  }
};

TEST_F(StatementCheckTest, WatchIsInPlaceFromTheFirstCheckUntilTheEnd) {
  EXPECT_TRUE(host.keyboard.watching());
  EXPECT_EQ(exit_status_of([&] { ends.end_run(); }), 0);
  EXPECT_FALSE(host.keyboard.watching());
}

TEST_F(StatementCheckTest, PauseHoldsTheRunUntilAResumingKey) {
  host.keyboard.press({KeyKind::pause_key});
  // Both keys are queued ahead because the check below does not return until the pause ends.
  host.keyboard.press_while_paused({KeyKind::shift_or_lock, false, true});  // no resume
  host.keyboard.press_while_paused({KeyKind::break_key});  // resumes, no break
  ends.statement_check(a_statement);
  EXPECT_FALSE(ends.requests().paused.load());
  EXPECT_EQ(host.keyboard.buffered(), 1) << "only Shift reached the buffer";
  ends.statement_check(a_statement);  // nothing pending: the run goes on
  EXPECT_EQ(ends.end_code(), 0);
}

TEST_F(StatementCheckTest, RequestsOfOneKindBetweenTwoChecksCountAsOne) {
  host.keyboard.press({KeyKind::print_screen});
  host.keyboard.press({KeyKind::print_screen});
  // The two presses set the same flag, so the check toggles the echo once; counting each press
  // would leave it off.
  ends.statement_check(a_statement);
  EXPECT_TRUE(console.printer_echo());
  host.keyboard.press({KeyKind::print_screen});
  ends.statement_check(a_statement);
  EXPECT_FALSE(console.printer_echo()) << "pressed twice over two checks: as it was";
}

TEST_F(StatementCheckTest, BreakEndsWithInterruptedAndDiscardsTypedAhead) {
  // This key goes to the buffer, so the count of zero below shows that the break emptied it.
  host.keyboard.press({KeyKind::other});
  host.keyboard.press({KeyKind::break_key});
  EXPECT_EQ(exit_status_of([&] { ends.statement_check(a_statement); }), 130);
  EXPECT_EQ(host.console.output(), "*Unterbrochen*");
  EXPECT_EQ(host.keyboard.buffered(), 0);
}

TEST_F(StatementCheckTest, TerminationRequestEndsLikeABreakWithItsOwnStatus) {
  host.keyboard.press({KeyKind::pause_key});
  // The end request arrives while the check is holding the pause, and its number becomes the exit
  // status.
  host.keyboard.request_end_while_paused(143);
  EXPECT_EQ(exit_status_of([&] { ends.statement_check(a_statement); }), 143);
  EXPECT_EQ(host.console.output(), "*Unterbrochen*");
}

}  // namespace
}  // namespace despacer
