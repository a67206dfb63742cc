/*
 * Waits for keys on standard input and discards what was typed ahead; break checking and the
 * keystroke watch do nothing here.
 */
#include "platform/host_keyboard.h"

#include <cerrno>
#include <termios.h>
#include <unistd.h>

namespace despacer {
namespace {
constexpr int input_fd = 0;
}  // namespace

void HostKeyboard::switch_break_checking_off() {}

void HostKeyboard::restore_break_checking() {}

void HostKeyboard::start_watch(KeyListener&) {}

void HostKeyboard::stop_watch() {}

void HostKeyboard::discard_typed_ahead() { tcflush(input_fd, TCIFLUSH); }

void HostKeyboard::wait_for_key() {
  termios saved{};
  const bool is_terminal = tcgetattr(input_fd, &saved) == 0;
  if (is_terminal) {
    termios raw = saved;
    // Without ICANON a key arrives at once, not after Enter.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(input_fd, TCSANOW, &raw);
  }
  char c = 0;
  // Only an interrupted read is repeated; end of input ends the wait too.
  while (::read(input_fd, &c, 1) < 0 && errno == EINTR) {
  }
  if (is_terminal) tcsetattr(input_fd, TCSANOW, &saved);
}

void HostKeyboard::wait_for_event(std::atomic<bool>& event_pending) {
  // Returns at once when the flag is already set; otherwise its setter must also notify.
  event_pending.wait(false);
}

}  // namespace despacer
