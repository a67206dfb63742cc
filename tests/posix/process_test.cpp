/*
 * Checks, with argument lists built in the test, the command tail HostProcess makes from argv and
 * the exit statuses it gives for signals.
 */
#include "platform/posix/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace despacer {
namespace {

TEST(HostProcessTest, CommandTailIsTheArgumentsJoinedWithSingleBlanks) {
  struct Case {
    std::vector<const char*> argv;
    std::string tail;
  };
  // The program name is left out and empty arguments still get their separator: the last case has
  // three blanks before "c", one its own, two joining.
  const Case cases[] = {
      {{"despacer"}, ""},
      {{"despacer", "in.txt"}, "in.txt"},
      {{"despacer", "in.txt", "out.txt"}, "in.txt out.txt"},
      {{"despacer", "  a b ", "", "c"}, "  a b   c"},
  };
  for (const Case& c : cases) {
    HostProcess process(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(process.command_tail(), c.tail);
  }
}

TEST(HostProcessTest, EndsBySignalExitAsShellsShowThem) {
  const char* const argv[] = {"despacer"};
  HostProcess process(1, argv);
  // 128 plus the signal number: SIGINT is 2, hence 130.
  EXPECT_EQ(process.break_exit_status(), 130);
  EXPECT_EQ(signal_exit_status(SIGTERM), 143);
  EXPECT_EQ(signal_exit_status(SIGHUP), 129);
}

}  // namespace
}  // namespace despacer
