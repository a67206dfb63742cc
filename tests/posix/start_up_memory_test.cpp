// Memory refused before the run has started: the start-up failure of no
// room, reported and ended at once, in a child process of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <limits>
#include <new>
#include <span>
#include <string>

#include "services/run_ends.h"

namespace despacer {
namespace {

// Global because the callback gets only the bytes to write. The child sets it after the fork, so
// the parent's copy stays -1.
int report_pipe = -1;

void write_to_report_pipe(std::span<const uint8_t> bytes) {
  // The count is dropped here; a failed or short write shows up as a mismatch in the parent's
  // comparison of the report.
  [[maybe_unused]] const ssize_t n = ::write(report_pipe, bytes.data(), bytes.size());
}

TEST(StartUpMemoryTest, MemoryRefusedBeforeTheStartIsTheStartUpFailureOfNoRoom) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer ends a run whose allocation is refused itself";
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer ends a run whose allocation is refused itself";
#endif
#endif
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ends[0]);
    report_pipe = ends[1];
    RunEnds::refuse_memory_until_started(write_to_report_pipe);
    void* never = ::operator new(std::numeric_limits<size_t>::max() / 4);
    ::operator delete(never);
    // Reached only if the huge allocation returns; status 0 then fails the parent's check for 255.
    // `_exit` keeps the forked child from running the test program's exit handlers.
    _exit(0);
  }
  ::close(ends[1]);
  // Read to the end before `waitpid`, so the child cannot block on a full pipe.
  std::string report;
  char bytes[256];
  ssize_t n = 0;
  while ((n = ::read(ends[0], bytes, sizeof bytes)) > 0) report.append(bytes, static_cast<size_t>(n));
  ::close(ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(report, "\r\nSpeicherkapazit\x84t reicht nicht aus\r\n");
}

}  // namespace
}  // namespace despacer
