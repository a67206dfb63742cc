#include "platform/posix/end_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/posix/interrupted.h"
#include "platform/posix/process.h"
#include "platform/posix/started_with.h"

namespace despacer::end_signals {
namespace {

constexpr int end_signal_numbers[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int pipe_less_poll_milliseconds = 30;

struct sigaction saved_actions[4] = {};
bool taken = false;

std::atomic<KeyListener*> listener_now{nullptr};
// Signals that came before the listener did.
std::atomic<bool> held_break{false};
std::atomic<int> held_end_status{0};
std::atomic<bool> end_signal_seen{false};
std::atomic<uint64_t> rousing_count{0};
int wake_pipe[2] = {-1, -1};

sigset_t end_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : end_signal_numbers) sigaddset(&set, number);
  return set;
}

void on_end_signal(int signal_number) {
  const int saved_errno = errno;
  KeyListener* const listener = listener_now.load();
  if (signal_number == SIGINT) {
    if (listener != nullptr) {
      listener->on_key({KeyKind::break_key, false, false});
    } else {
      held_break.store(true);
    }
  } else {
    end_signal_seen.store(true);
    const int status = signal_exit_status(signal_number);
    if (listener != nullptr) {
      listener->on_end_request(status);
    } else {
      held_end_status.store(status);
    }
  }
  rouse();
  errno = saved_errno;
}

void make_wake_pipe() {
  if (wake_pipe[0] >= 0) return;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  for (const int fd : ends) note_private_descriptor(fd);
  wake_pipe[1] = ends[1];
  wake_pipe[0] = ends[0];
}

void drain_wake_pipe() {
  char bytes[64];
  while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

void hold() {
  const sigset_t set = end_signal_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void take() {
  if (taken) return;
  taken = true;
  make_wake_pipe();
  struct sigaction action {};
  action.sa_handler = on_end_signal;
  // While one end signal is handled the others wait.
  action.sa_mask = end_signal_set();
  action.sa_flags = SA_RESTART;
  // Each handler is put in place as the one before it is read, held
  // until then, so that a signal that comes meanwhile waits for the
  // disposition that was meant for it.
  hold();
  for (size_t i = 0; i < 4; ++i) {
    sigaction(end_signal_numbers[i], &action, &saved_actions[i]);
    // A run in the background of a script, or under nohup, is meant to
    // go on: the signal stays ignored, and one that came meanwhile is
    // gone with it.
    if (saved_actions[i].sa_handler == SIG_IGN) {
      sigaction(end_signal_numbers[i], &saved_actions[i], nullptr);
    }
  }
  const sigset_t set = end_signal_set();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void put_back() {
  if (!taken) return;
  taken = false;
  // The run's end is decided by now: a signal that comes while the
  // process ends stays held and dies with it, where the disposition put
  // back would have killed the process after its end was written.
  hold();
  listener_now.store(nullptr);
  for (size_t i = 0; i < 4; ++i) sigaction(end_signal_numbers[i], &saved_actions[i], nullptr);
}

void set_listener(KeyListener* listener) {
  // Held while the listener changes, so that no signal falls between
  // the test for a listener and the store of a held one.
  const sigset_t set = end_signal_set();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &set, &before);
  listener_now.store(listener);
  if (listener != nullptr) {
    const int status = held_end_status.exchange(0);
    if (status != 0) listener->on_end_request(status);
    if (held_break.exchange(false)) listener->on_key({KeyKind::break_key, false, false});
    if (status != 0) rouse();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool end_requested() { return end_signal_seen.load(); }

void rouse() {
  rousing_count.fetch_add(1);
  if (wake_pipe[1] >= 0) {
    const char byte = 'W';
    [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], &byte, 1);
  }
}

uint64_t rousings() { return rousing_count.load(); }

uint64_t rousings_for_input() {
  // The count first: a break posted after the test below rouses too.
  const uint64_t count = rousing_count.load();
  const KeyListener* const listener = listener_now.load();
  return listener != nullptr && listener->break_pending() ? count - 1 : count;
}

Wait wait_for(int descriptor, uint64_t seen, bool for_writing) {
  while (true) {
    if (rousing_count.load() != seen) {
      if (wake_pipe[0] >= 0) drain_wake_pipe();
      return Wait::roused;
    }
    pollfd fds[2] = {{descriptor, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0},
                     {wake_pipe[0], POLLIN, 0}};
    const int timeout = wake_pipe[0] >= 0 ? -1 : pipe_less_poll_milliseconds;
    const int ready = ::poll(fds, 2, timeout);
    if (failed_for_now(ready)) continue;
    if (ready < 0) return Wait::failed;
    if ((fds[1].revents & POLLIN) != 0) {
      // A byte left by a rousing that nobody waited for is gone with
      // this; the count tells whether this wait was roused.
      drain_wake_pipe();
      continue;
    }
    if (descriptor >= 0 && fds[0].revents != 0) return Wait::ready;
  }
}

}  // namespace despacer::end_signals
