#include "platform/posix/keyboard.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/process.h"

namespace despacer {
namespace {

constexpr int input_fd = 0;
constexpr unsigned char pause_byte = 0x13;    // Ctrl+S
constexpr unsigned char printer_byte = 0x10;  // Ctrl+P
constexpr unsigned char escape_byte = 0x1B;

// A signal handler may only write a byte to a pipe; the watch thread
// reads it. These live for the process, as signal dispositions do.
int signal_pipe[2] = {-1, -1};
struct sigaction saved_interrupt {};
struct sigaction saved_terminate {};
struct sigaction saved_hangup {};
termios saved_terminal{};

constexpr char stop_byte = 'Q';

bool in_foreground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

void on_signal(int signal_number) {
  const int saved_errno = errno;
  const char byte = signal_number == SIGINT    ? 'I'
                    : signal_number == SIGTERM ? 'T'
                                               : 'H';
  [[maybe_unused]] const ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

void make_signal_pipe() {
  if (signal_pipe[0] >= 0) return;
  if (::pipe(signal_pipe) != 0) return;
  for (const int fd : signal_pipe) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
}

}  // namespace

HostKeyboard::HostKeyboard() {
  terminal_fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

HostKeyboard::~HostKeyboard() {
  stop_watch();
  if (terminal_fd_ >= 0) ::close(terminal_fd_);
}

void HostKeyboard::switch_break_checking_off() {
  make_signal_pipe();
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // A signal that the caller set to be ignored stays ignored: a run in
  // the background of a script, or under nohup, is meant to go on.
  const auto take = [&action](int signal_number, struct sigaction& saved) {
    sigaction(signal_number, nullptr, &saved);
    if (saved.sa_handler != SIG_IGN) sigaction(signal_number, &action, nullptr);
  };
  take(SIGINT, saved_interrupt);
  take(SIGTERM, saved_terminate);
  take(SIGHUP, saved_hangup);
}

void HostKeyboard::restore_break_checking() {
  sigaction(SIGINT, &saved_interrupt, nullptr);
  sigaction(SIGTERM, &saved_terminate, nullptr);
  sigaction(SIGHUP, &saved_hangup, nullptr);
}

void HostKeyboard::start_watch(KeyListener& listener) {
  if (watching_) return;
  make_signal_pipe();
  // A run in the background of a shell leaves the terminal alone (touching
  // it would stop the job); it still takes the termination signals.
  if (terminal_fd_ >= 0 && in_foreground(terminal_fd_) &&
      tcgetattr(terminal_fd_, &saved_terminal) == 0) {
    // Keys one at a time, not echoed, and Ctrl+S and Ctrl+P as bytes of
    // their own; Ctrl+C still raises its signal. Quit and suspend are
    // plain keys for the run: neither may leave the terminal as the run
    // had set it.
    termios raw = saved_terminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    terminal_mode_changed_ = tcsetattr(terminal_fd_, TCSANOW, &raw) == 0;
  }
  watching_ = true;
  watcher_ = std::thread([this, &listener] { watch_loop(listener); });
}

void HostKeyboard::stop_watch() {
  if (!watching_) return;
  watching_ = false;
  const char byte = stop_byte;
  [[maybe_unused]] const ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
  watcher_.join();
  if (terminal_mode_changed_) {
    tcsetattr(terminal_fd_, TCSANOW, &saved_terminal);
    terminal_mode_changed_ = false;
  }
}

void HostKeyboard::watch_loop(KeyListener& listener) {
  while (true) {
    pollfd fds[2] = {{signal_pipe[0], POLLIN, 0}, {terminal_fd_, POLLIN, 0}};
    const nfds_t count = terminal_mode_changed_ ? 2 : 1;
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      char byte = 0;
      while (::read(signal_pipe[0], &byte, 1) == 1) {
        if (byte == stop_byte) return;
        take_signal(listener, byte);
      }
    }
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      unsigned char bytes[64];
      const ssize_t n = ::read(terminal_fd_, bytes, sizeof bytes);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        // The terminal went away: nobody can answer a prompt any more.
        terminal_mode_changed_ = false;
        std::lock_guard lock(buffer_mutex_);
        terminal_gone_ = true;
        key_arrived_.notify_all();
        continue;
      }
      take_key_bytes(listener, bytes, static_cast<size_t>(n));
    }
  }
}

void HostKeyboard::take_signal(KeyListener& listener, char signal_byte) {
  switch (signal_byte) {
    case 'I':
      listener.on_key({KeyKind::break_key, false, false});
      return;
    case 'T':
    case 'H': {
      listener.on_end_request(signal_exit_status(signal_byte == 'T' ? SIGTERM : SIGHUP));
      // Nobody is to answer a prompt any more either.
      std::lock_guard lock(buffer_mutex_);
      end_requested_ = true;
      key_arrived_.notify_all();
      return;
    }
    default:
      return;
  }
}

// One keystroke may arrive as several bytes (an escape sequence for an
// arrow key, a UTF-8 letter): each counts once, so that it resumes a
// paused run once and waits in the buffer as one key.
void HostKeyboard::take_key_bytes(KeyListener& listener, const unsigned char* bytes,
                                  size_t count) {
  size_t i = 0;
  while (i < count) {
    const unsigned char first = bytes[i++];
    Keystroke key;
    if (first == pause_byte) key.kind = KeyKind::pause_key;
    if (first == printer_byte) key.kind = KeyKind::print_screen;
    if (first == escape_byte) {
      while (i < count && bytes[i] != escape_byte) ++i;
    } else if (first >= 0xC0) {
      while (i < count && (bytes[i] & 0xC0) == 0x80) ++i;
    }
    if (listener.on_key(key)) {
      std::lock_guard lock(buffer_mutex_);
      ++buffered_keys_;
      key_arrived_.notify_all();
    }
  }
}

void HostKeyboard::discard_typed_ahead() {
  {
    std::lock_guard lock(buffer_mutex_);
    buffered_keys_ = 0;
  }
  if (terminal_fd_ >= 0 && in_foreground(terminal_fd_)) tcflush(terminal_fd_, TCIFLUSH);
  if (isatty(input_fd) == 1 && in_foreground(input_fd)) tcflush(input_fd, TCIFLUSH);
}

void HostKeyboard::wait_for_key() {
  if (watching_ && terminal_mode_changed_) {
    // The watch reads the terminal: its buffer gets the keystroke.
    std::unique_lock lock(buffer_mutex_);
    key_arrived_.wait(lock, [this] {
      return buffered_keys_ > 0 || terminal_gone_ || end_requested_;
    });
    if (buffered_keys_ > 0) --buffered_keys_;
    return;
  }
  termios saved{};
  const bool is_terminal = tcgetattr(input_fd, &saved) == 0;
  if (is_terminal) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(input_fd, TCSANOW, &raw);
  }
  // Polled, so that a termination signal taken by the watch also ends
  // this wait.
  while (true) {
    {
      std::lock_guard lock(buffer_mutex_);
      if (end_requested_) break;
    }
    pollfd p{input_fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char c = 0;
    const ssize_t n = ::read(input_fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  if (is_terminal) tcsetattr(input_fd, TCSANOW, &saved);
}

void HostKeyboard::wait_for_event(std::atomic<bool>& event_pending) {
  event_pending.wait(false);
}

}  // namespace despacer
