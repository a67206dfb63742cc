#include "platform/posix/keyboard.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <iterator>

#include "platform/posix/end_signals.h"
#include "platform/posix/interrupted.h"
#include "platform/posix/key_bytes.h"
#include "platform/posix/started_with.h"
#include "platform/posix/typed_keys.h"

namespace despacer {
namespace {

constexpr int input_fd = 0;
constexpr unsigned char pause_byte = 0x13;    // Ctrl+S
constexpr unsigned char printer_byte = 0x10;  // Ctrl+P
// The watch needs little: a small stack lets it start under a tight
// address-space limit.
constexpr size_t watch_stack_size = 256 * 1024;
// Without a stop pipe the watch looks at its stop flag this often.
constexpr int pipe_less_poll_milliseconds = 30;
// In the background the watch looks this often whether the run is in
// the foreground again.
constexpr int background_poll_milliseconds = 100;
// A watch that waits for the run to take keys from a full keyboard
// buffer looks for room this often.
constexpr int room_poll_milliseconds = 10;

bool in_foreground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

// Another process group has the terminal: the run is a background job,
// which leaves the terminal alone. Not so for a terminal that cannot
// tell (hung up): its reads tell that it is gone.
bool in_background(int fd) {
  const pid_t owner = tcgetpgrp(fd);
  return owner > 0 && owner != getpgrp();
}

// While the watch holds the terminal in the run's modes, a stop takes
// them away: the stop signals that the run may take give the terminal
// back as it was found before the run stops, and SIGCONT sets the run's
// modes again, as does the watch when a job that went on in the
// background is brought to the foreground (a shell continues no job
// that runs). Only in the foreground: a background job that set them
// would be stopped by SIGTTOU, and it leaves the terminal alone.
// What the handlers need is set before they are in place.
constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
int held_terminal = -1;
int watch_rousing = -1;  // the watch looks again whether it is in the background
termios found_modes{};
termios run_modes{};
std::atomic<bool> modes_held{false};
struct sigaction saved_on_continue {};
struct sigaction saved_on_stop[std::size(stop_signals)] = {};
bool stop_taken[std::size(stop_signals)] = {};

// Safe in a signal handler.
void set_run_modes_again() {
  if (modes_held.load() && in_foreground(held_terminal)) {
    tcsetattr(held_terminal, TCSANOW, &run_modes);
  }
}

void on_continue(int) {
  const int saved_errno = errno;
  set_run_modes_again();
  // Perhaps continued in the background: the watch stops reading.
  if (watch_rousing >= 0) {
    const char byte = 'C';
    [[maybe_unused]] const ssize_t ignored = ::write(watch_rousing, &byte, 1);
  }
  errno = saved_errno;
}

// The signal's own action, the stop, with the terminal as found; once
// the run goes on (and SIGCONT has set its modes again), this handler is
// back in place.
void on_stop_signal(int number) {
  const int saved_errno = errno;
  if (modes_held.load() && in_foreground(held_terminal)) {
    tcsetattr(held_terminal, TCSANOW, &found_modes);
  }
  struct sigaction stop_itself {};
  stop_itself.sa_handler = SIG_DFL;
  sigemptyset(&stop_itself.sa_mask);
  struct sigaction ours {};
  sigaction(number, &stop_itself, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  raise(number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  pthread_sigmask(SIG_BLOCK, &only, nullptr);
  sigaction(number, &ours, nullptr);
  // Also where the host did not stop the run (an orphaned process
  // group is not stopped): it goes on with its modes.
  set_run_modes_again();
  errno = saved_errno;
}

void take_stops_and_continue(int terminal, const termios& found, const termios& run,
                             int rousing) {
  held_terminal = terminal;
  watch_rousing = rousing;
  found_modes = found;
  run_modes = run;
  modes_held.store(true);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = on_continue;
  sigaction(SIGCONT, &action, &saved_on_continue);
  action.sa_handler = on_stop_signal;
  for (size_t i = 0; i < std::size(stop_signals); ++i) {
    sigaction(stop_signals[i], nullptr, &saved_on_stop[i]);
    // One the caller set to be ignored stays ignored.
    stop_taken[i] = saved_on_stop[i].sa_handler == SIG_DFL &&
                    (saved_on_stop[i].sa_flags & SA_SIGINFO) == 0;
    if (stop_taken[i]) sigaction(stop_signals[i], &action, nullptr);
  }
}

// Before the terminal is given back at the end.
void put_back_stops_and_continue() {
  modes_held.store(false);
  watch_rousing = -1;
  for (size_t i = 0; i < std::size(stop_signals); ++i) {
    if (stop_taken[i]) sigaction(stop_signals[i], &saved_on_stop[i], nullptr);
    stop_taken[i] = false;
  }
  sigaction(SIGCONT, &saved_on_continue, nullptr);
}

}  // namespace

HostKeyboard::HostKeyboard() {
  terminal_fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

HostKeyboard::~HostKeyboard() {
  stop_watch();
  if (terminal_fd_ >= 0) ::close(terminal_fd_);
  for (const int fd : stop_pipe_) {
    if (fd < 0) continue;
    forget_private_descriptor(fd);
    ::close(fd);
  }
}

void HostKeyboard::switch_break_checking_off() { end_signals::take(); }

void HostKeyboard::restore_break_checking() { end_signals::put_back(); }

void HostKeyboard::start_watch(KeyListener& listener) {
  if (watching_) return;
  watching_ = true;
  listener_ = &listener;
  end_signals::set_listener(&listener);
  if (terminal_fd_ < 0 || tcgetattr(terminal_fd_, &saved_terminal_) != 0) return;
  // Keys one at a time, not echoed, Enter as the CR a DOS console gives,
  // and Ctrl+S and Ctrl+P as bytes of their own; Ctrl+C still raises its
  // signal. Quit and suspend are plain keys for the run: neither may
  // leave the terminal as the run had set it.
  termios raw = saved_terminal_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
  raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  // A run in the background of a shell leaves the terminal alone
  // (touching it would stop the job): the watch sets the run's modes
  // once the run is in the foreground.
  started_in_background_ = !in_foreground(terminal_fd_);
  if (!started_in_background_ && tcsetattr(terminal_fd_, TCSANOW, &raw) != 0) return;
  terminal_mode_changed_ = true;
  // The stops and SIGCONT are taken before the watch starts: from its
  // first look on, the run's modes are there to be set in the
  // foreground.
  if (stop_pipe_[0] < 0 && ::pipe2(stop_pipe_, O_CLOEXEC) == 0) {
    for (const int fd : stop_pipe_) note_private_descriptor(fd);
    // A signal handler writes to it too: it never waits for room.
    ::fcntl(stop_pipe_[1], F_SETFL, ::fcntl(stop_pipe_[1], F_GETFL) | O_NONBLOCK);
  }
  take_stops_and_continue(terminal_fd_, saved_terminal_, raw, stop_pipe_[1]);
  if (!start_watch_thread()) {
    // No watch: the terminal stays as it was, the signals still count.
    put_back_stops_and_continue();
    if (in_foreground(terminal_fd_)) tcsetattr(terminal_fd_, TCSANOW, &saved_terminal_);
    terminal_mode_changed_ = false;
    return;
  }
  typed_keys().serve();
}

bool HostKeyboard::start_watch_thread() {
  stopping_ = false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, watch_stack_size);
  // Every signal goes to the logic's thread, never to the watch.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  watcher_running_ = pthread_create(&watcher_, &attributes, run_watch, this) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
  return watcher_running_;
}

void HostKeyboard::stop_watch() {
  if (!watching_) return;
  watching_ = false;
  if (watcher_running_) {
    stopping_ = true;
    if (stop_pipe_[1] >= 0) {
      const char byte = 'S';
      [[maybe_unused]] const ssize_t ignored = ::write(stop_pipe_[1], &byte, 1);
    }
    pthread_join(watcher_, nullptr);
    watcher_running_ = false;
  }
  typed_keys().stop_serving();
  end_signals::set_listener(nullptr);
  listener_ = nullptr;
  if (terminal_mode_changed_) {
    put_back_stops_and_continue();
    // In the background the terminal is the shell's, in its modes: a
    // run that touched them would be stopped at its end.
    if (in_foreground(terminal_fd_)) tcsetattr(terminal_fd_, TCSANOW, &saved_terminal_);
    terminal_mode_changed_ = false;
  }
}

void* HostKeyboard::run_watch(void* self) {
  static_cast<HostKeyboard*>(self)->watch_loop();
  return nullptr;
}

// Allocates nothing: the keys go to the fixed room of the keyboard
// buffer. While that buffer carries the run's input (the terminal read
// as the input file), no more is read than it has room for, so no byte
// is lost: a full buffer holds the terminal's bytes in the terminal
// until the run takes some. Every byte read goes to the listener at
// once, and the break key is the terminal's own signal besides.
void HostKeyboard::watch_loop() {
  bool terminal_there = true;
  // A run started in the background has yet to set its modes.
  bool was_background = started_in_background_;
  while (!stopping_.load()) {
    // A background job does not read the terminal (its read would fail,
    // the terminal is not gone): the watch waits for the foreground.
    const bool background = terminal_there && in_background(terminal_fd_);
    if (was_background && !background) set_run_modes_again();
    was_background = background;
    unsigned char bytes[64];
    size_t wanted = sizeof bytes;
    if (typed_keys().carries_input()) wanted = std::min(wanted, typed_keys().room());
    const bool reading = terminal_there && !background && wanted > 0;
    pollfd fds[2] = {{stop_pipe_[0], POLLIN, 0}, {reading ? terminal_fd_ : -1, POLLIN, 0}};
    int timeout = background            ? background_poll_milliseconds
                  : stop_pipe_[0] >= 0 ? -1
                                       : pipe_less_poll_milliseconds;
    if (terminal_there && !background && !reading) timeout = room_poll_milliseconds;
    const int ready = ::poll(fds, 2, timeout);
    if (stopping_.load()) return;
    if (ready < 0 && !failed_for_now(ready)) return;
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
      // Continued: the loop looks again where the run is.
      char wake[16];
      [[maybe_unused]] const ssize_t ignored = ::read(stop_pipe_[0], wake, sizeof wake);
      continue;
    }
    if (ready <= 0 || (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const ssize_t n = ::read(terminal_fd_, bytes, wanted);
    if (failed_for_now(n)) continue;
    // Sent to the background since the poll: the terminal is there.
    if (n < 0 && errno == EIO && in_background(terminal_fd_)) continue;
    if (n <= 0) {
      // The terminal went away: nobody can answer a prompt any more.
      terminal_there = false;
      typed_keys().set_terminal_gone();
      end_signals::rouse();
      continue;
    }
    take_key_bytes(bytes, static_cast<size_t>(n));
  }
}

// One keystroke may arrive as several bytes (an escape sequence for an
// arrow key, a UTF-8 letter): each counts once, so that it resumes a
// paused run once and waits in the buffer as one key.
void HostKeyboard::take_key_bytes(const unsigned char* bytes, size_t count) {
  size_t i = 0;
  while (i < count) {
    const size_t length = keystroke_length({bytes + i, count - i});
    Keystroke key;
    if (bytes[i] == pause_byte) key.kind = KeyKind::pause_key;
    if (bytes[i] == printer_byte) key.kind = KeyKind::print_screen;
    // A key the buffer has no room for is lost, as a full keyboard
    // buffer loses it; none is while the buffer carries the input.
    if (listener_->on_key(key)) typed_keys().add({bytes + i, length});
    end_signals::rouse();
    i += length;
  }
}

void HostKeyboard::discard_typed_ahead() {
  typed_keys().clear();
  if (terminal_fd_ >= 0 && in_foreground(terminal_fd_)) tcflush(terminal_fd_, TCIFLUSH);
  if (isatty(input_fd) == 1 && in_foreground(input_fd)) tcflush(input_fd, TCIFLUSH);
}

void HostKeyboard::wait_for_key() {
  if (watcher_running_ && terminal_mode_changed_) {
    // The watch reads the terminal: its buffer gets the keystroke.
    while (true) {
      const uint64_t seen = end_signals::rousings();
      if (typed_keys().take_key() || typed_keys().terminal_gone() ||
          end_signals::end_requested()) {
        return;
      }
      if (end_signals::wait_for(-1, seen) == end_signals::Wait::failed) return;
    }
  }
  wait_for_input_key();
}

// One byte from standard input, its terminal (if it is one) set to give
// it unechoed; a termination signal also ends the wait.
void HostKeyboard::wait_for_input_key() {
  termios saved{};
  // A background job leaves the terminal's modes alone (setting them
  // would stop it), and so does a wait that a termination signal has
  // ended already.
  const bool is_terminal = !end_signals::end_requested() && !in_background(input_fd) &&
                           tcgetattr(input_fd, &saved) == 0;
  if (is_terminal) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(input_fd, TCSANOW, &raw);
  }
  while (!end_signals::end_requested()) {
    const uint64_t seen = end_signals::rousings();
    const end_signals::Wait waited = end_signals::wait_for(input_fd, seen);
    if (waited == end_signals::Wait::failed) break;
    if (waited == end_signals::Wait::roused) continue;
    char c = 0;
    const ssize_t n = ::read(input_fd, &c, 1);
    if (failed_for_now(n)) continue;
    break;
  }
  if (is_terminal) tcsetattr(input_fd, TCSANOW, &saved);
}

void HostKeyboard::wait_for_event(std::atomic<bool>& event_pending) {
  while (!event_pending.load()) {
    const uint64_t seen = end_signals::rousings();
    if (event_pending.load()) return;
    if (end_signals::wait_for(-1, seen) == end_signals::Wait::failed) return;
  }
}

}  // namespace despacer
