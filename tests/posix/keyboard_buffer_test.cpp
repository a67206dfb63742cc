// The real keyboard watch on a terminal of its own (a pseudo-terminal
// that controls a child process): the keyboard buffer, full while it
// carries the run's input, loses no byte, and the break still comes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/posix/keyboard.h"
#include "platform/posix/typed_keys.h"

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
  bool on_key(const Keystroke& key) override {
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

bool write_all(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

TEST(KeyboardBufferTest, AFullBufferCarryingTheInputLosesNoByteAndTheBreakStillComes) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(master);
    ::close(ready[0]);
    _exit(watch_a_full_buffer(slave, ready[1]));
  }
  ::close(ready[1]);
  // Each step of the child, then what the terminal's user types next.
  const std::pair<char, std::string> steps[] = {
      {'r', typed_bytes(1000)}, {'d', typed_bytes(10)}, {'f', "\x03"}};
  for (const auto& [step, typed] : steps) {
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1 || byte != step) break;
    EXPECT_TRUE(write_all(master, typed)) << step;
  }
  ::close(ready[0]);
  int status = 0;
  const bool ended = within_seconds(30, [&] { return waitpid(child, &status, WNOHANG) == child; });
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ::close(master);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
}

}  // namespace
}  // namespace despacer
