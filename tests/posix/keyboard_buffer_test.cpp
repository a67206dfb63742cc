// The real keyboard watch on a terminal of its own (a pseudo-terminal
// that controls a child process): the keyboard buffer, full while it
// carries the run's input, loses no byte, and the break still comes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix/keyboard.h"
#include "platform/posix/typed_keys.h"
#include "support/sanitizers.h"


namespace despacer {
namespace {

// More than the buffer holds: the rest waits in the terminal's own
// input buffer.
std::string typed_bytes(size_t beyond) {
  std::string bytes;
  for (size_t i = 0; i < TypedKeyQueue::capacity + beyond; ++i) {
    bytes += static_cast<char>('a' + i % 26);
  }
  return bytes;
}

struct CountingListener final : KeyListener {
  std::atomic<int> breaks{0};
  std::atomic<long> keys{0};
  bool on_key(const Keystroke& key) override {
    ++keys;
    if (key.kind == KeyKind::break_key) ++breaks;
    return key.kind == KeyKind::other;
  }
  void on_end_request(int) override {}
  bool break_pending() const override { return breaks.load() > 0; }
};

template <typename Condition>
bool within_seconds(int seconds, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// In the child: the watch on the terminal `slave`, the buffer carrying
// the input; `told` tells the parent how far it is. Gives 0, or the
// number of the step that failed.
int watch_a_full_buffer(const std::string& slave, int told) {
  if (setsid() < 0) return 20;
  const int terminal = ::open(slave.c_str(), O_RDWR);
  if (terminal < 0) return 21;
  CountingListener listener;
  HostKeyboard keyboard;
  keyboard.switch_break_checking_off();
  keyboard.start_watch(listener);
  if (!typed_keys().serves(terminal)) return 22;
  typed_keys().carry_input();
  if (::write(told, "r", 1) != 1) return 23;
  // The buffer fills; taken a few at a time, every byte comes once and
  // in order, those the terminal held meanwhile too.
  if (!within_seconds(10, [] { return typed_keys().room() == 0; })) return 24;
  const std::string expected = typed_bytes(1000);
  std::string got;
  uint8_t into[100];
  if (!within_seconds(10, [&] {
        got.append(into, into + typed_keys().take_bytes(into));
        return got.size() >= expected.size();
      })) {
    return 25;
  }
  if (got != expected) return 26;
  if (::write(told, "d", 1) != 1) return 27;
  // Full again, the break still comes: it needs no room.
  if (!within_seconds(10, [] { return typed_keys().room() == 0; })) return 28;
  if (::write(told, "f", 1) != 1) return 29;
  if (!within_seconds(10, [&] { return listener.breaks.load() > 0; })) return 30;
  if (typed_keys().room() != 0) return 31;
  keyboard.stop_watch();
  keyboard.restore_break_checking();
  return 0;
}

// Types `bytes` into the terminal's master side, which does not block:
// false when the child is gone before they are all taken, or after a
// deadline.
bool write_all(int master, const std::string& bytes, pid_t child, int& status, bool& ended) {
  size_t written = 0;
  return within_seconds(20, [&] {
    if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
    if (ended) return true;
    const ssize_t n = ::write(master, bytes.data() + written, bytes.size() - written);
    if (n > 0) written += static_cast<size_t>(n);
    return written == bytes.size();
  }) && written == bytes.size();
}

// Runs `child` in a process of its own whose controlling terminal is a
// new pseudo-terminal; at each step the child tells, the bytes that go
// with it are typed. Gives the child's wait status, or -1.
template <typename Child>
int on_a_terminal_of_its_own(Child child,
                             const std::vector<std::pair<char, std::string>>& steps) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const std::string slave = ptsname(master);
  int told[2];
  if (pipe(told) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::close(master);
    ::close(told[0]);
    _exit(child(slave, told[1]));
  }
  ::close(told[1]);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  int status = 0;
  bool ended = false;
  for (const auto& [step, typed] : steps) {
    char byte = 0;
    if (::read(told[0], &byte, 1) != 1 || byte != step) break;
    if (!write_all(master, typed, pid, status, ended)) break;
  }
  ::close(told[0]);
  if (!ended) {
    ended = within_seconds(30, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ::close(master);
  return ended ? status : -1;
}

void expect_success(int status) {
  ASSERT_NE(status, -1) << "no child, or one that did not end";
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
}

TEST(KeyboardBufferTest, AFullBufferCarryingTheInputLosesNoByteAndTheBreakStillComes) {
  expect_success(on_a_terminal_of_its_own(
      watch_a_full_buffer, {{'r', typed_bytes(1000)}, {'d', typed_bytes(10)}, {'f', "\x03"}}));
}

// The child's address space held to what it uses, and a little: the
// watch takes every key typed meanwhile, far more than the buffer holds,
// without asking for memory, and puts the terminal back at its stop.
int watch_in_a_full_address_space(const std::string& slave, int told) {
  if (setsid() < 0) return 40;
  const int terminal = ::open(slave.c_str(), O_RDWR);
  if (terminal < 0) return 41;
  termios before{};
  if (tcgetattr(terminal, &before) != 0) return 42;
  CountingListener listener;
  HostKeyboard keyboard;
  keyboard.switch_break_checking_off();
  keyboard.start_watch(listener);
  if (!typed_keys().serves(terminal)) return 43;
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  if (pages <= 0) return 44;
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  const rlim_t unlimited = limit.rlim_cur;
  limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                   128 * 1024;
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 45;
  if (::write(told, "r", 1) != 1) return 46;
  const long typed = 40000;
  const bool all = within_seconds(20, [&] { return listener.keys.load() >= typed; });
  limit.rlim_cur = unlimited;
  setrlimit(RLIMIT_AS, &limit);
  if (!all) return 47;
  keyboard.stop_watch();
  keyboard.restore_break_checking();
  termios after{};
  if (tcgetattr(terminal, &after) != 0) return 48;
  if (after.c_lflag != before.c_lflag || after.c_iflag != before.c_iflag) return 49;
  return 0;
}

TEST(KeyboardBufferTest, TheWatchAsksForNoMemoryHoweverManyKeysAreTyped) {
#if DESPACER_TESTS_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime needs more address space itself";
#endif
  expect_success(on_a_terminal_of_its_own(watch_in_a_full_address_space,
                                          {{'r', std::string(40000, 'k')}}));
}

}  // namespace
}  // namespace despacer
