#include "platform/posix/console.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/cp850_glyphs.h"
#include "platform/posix/devices.h"
#include "platform/posix/interrupted.h"
#include "platform/posix/terminal_io.h"

namespace despacer {
namespace {

constexpr int output_fd = 1;
constexpr int cursor_answer_milliseconds = 200;
constexpr size_t pending_room = 8192;

std::string cursor_position_sequence(ScreenPosition at) {
  return "\x1b[" + std::to_string(at.row) + ";" + std::to_string(at.column) + "H";
}

// Asks the terminal where its cursor is (ESC [ 6 n); false when it does
// not answer in time.
bool ask_cursor(int fd, ScreenPosition& at) {
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return false;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  write_fully(fd, "\x1b[6n");
  std::string answer;
  bool done = false;
  while (!done && answer.size() < 32) {
    pollfd p{fd, POLLIN, 0};
    const int ready = retry_interrupted([&] { return poll(&p, 1, cursor_answer_milliseconds); });
    if (ready <= 0) break;
    char c = 0;
    const ssize_t n = retry_interrupted([&] { return ::read(fd, &c, 1); });
    if (n <= 0) break;
    answer.push_back(c);
    done = c == 'R';
  }
  tcsetattr(fd, TCSANOW, &saved);
  const size_t start = answer.rfind("\x1b[");
  if (!done || start == std::string::npos) return false;
  int row = 0;
  int column = 0;
  if (std::sscanf(answer.c_str() + start, "\x1b[%d;%dR", &row, &column) != 2) return false;
  at = {row, column};
  return row > 0 && column > 0;
}

}  // namespace

HostConsole::HostConsole() {
  terminal_fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  const char* term = std::getenv("TERM");
  dumb_ = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
  // Room for the longest piece of screen output there is (a row of
  // glyphs, the clearing of every row), taken at start: a report and
  // the restore at the end are shown however little memory is left.
  pending_.reserve(pending_room);
}

HostConsole::~HostConsole() {
  if (terminal_fd_ >= 0) ::close(terminal_fd_);
  if (printer_fd_ >= 0) ::close(printer_fd_);
}

bool HostConsole::is_console(int handle) { return isatty(handle) == 1; }

void HostConsole::write_output(std::span<const uint8_t> bytes) {
  write_fully(output_fd,
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

ScreenSize HostConsole::screen_size() {
  if (size_known_) return size_;
  size_known_ = true;
  winsize ws{};
  const int fd = terminal_fd_ >= 0 ? terminal_fd_ : output_fd;
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 1) {
    size_ = {ws.ws_col, ws.ws_row};
  }
  return size_;
}

ScreenPosition HostConsole::screen_cursor() {
  const ScreenSize size = screen_size();
  // A terminal that cannot position is a plain stream that goes on where
  // it stands: nothing to make room for.
  ScreenPosition at = dumb_ ? ScreenPosition{1, 1} : ScreenPosition{size.rows, 1};
  const int fd = terminal_fd_ >= 0 ? terminal_fd_ : output_fd;
  // Only a run in the foreground may ask: a background job that touches
  // the terminal's modes is stopped.
  if (!dumb_ && isatty(output_fd) == 1 && tcgetpgrp(fd) == getpgrp()) {
    if (!ask_cursor(fd, at)) at = {size.rows, 1};
  }
  at_ = at;
  placed_ = at;
  return at;
}

void HostConsole::begin_screen(int text_rows) {
  if (dumb_) return;
  screen_begun_ = true;
  // A scrolling region keeps the last row out of every scroll; setting
  // it homes the cursor, so it is put back at once.
  pending_ += "\x1b[1;" + std::to_string(text_rows) + "r";
  pending_ += "\x1b[0;37;40m";
  at_ = {0, 0};
  move_to(placed_);
  flush();
}

void HostConsole::move_to(ScreenPosition at) {
  if (dumb_) {
    // A terminal that cannot position only goes on to new lines.
    if (at_.row != 0 && at.row > at_.row) pending_ += "\r\n";
    at_ = at;
    return;
  }
  if (at_.row == at.row && at_.column == at.column) return;
  pending_ += cursor_position_sequence(at);
  at_ = at;
}

void HostConsole::show(ScreenPosition at, std::span<const uint8_t> bytes) {
  move_to(at);
  for (const uint8_t b : bytes) pending_ += cp850_glyph(b);
  at_.column += static_cast<int>(bytes.size());
  if (!dumb_ && at_.column > screen_size().columns) at_ = {0, 0};
  flush();
}

void HostConsole::scroll_text_area(int text_rows) {
  if (dumb_) {
    pending_ += "\r\n";
    at_ = {text_rows, 1};
  } else {
    pending_ += "\x1b[S";
  }
  flush();
}

void HostConsole::clear_text_area(int text_rows) {
  if (!dumb_) {
    for (int row = 1; row <= text_rows; ++row) {
      pending_ += cursor_position_sequence({row, 1});
      pending_ += "\x1b[2K";
    }
    at_ = {0, 0};
  }
  flush();
}

void HostConsole::place_cursor(ScreenPosition at) {
  placed_ = at;
  move_to(at);
  flush();
}

void HostConsole::bell() {
  pending_ += '\a';
  flush();
}

void HostConsole::printer_byte(uint8_t byte) {
  if (!printer_tried_) {
    printer_tried_ = true;
    // The first parallel printer is the one DOS calls LPT1.
    if (open_host_device(dos_names::DosDevice::lpt1, Access::write, printer_fd_) != 0) printer_fd_ = -1;
  }
  if (printer_fd_ < 0) return;
  const char c = static_cast<char>(byte);
  write_fully(printer_fd_, std::string_view(&c, 1));
}

void HostConsole::restore() {
  if (screen_begun_) {
    screen_begun_ = false;
    pending_ += "\x1b[0m\x1b[r";
    at_ = {0, 0};
    move_to(placed_);
  }
  flush();
}

void HostConsole::flush() {
  if (pending_.empty()) return;
  write_fully(output_fd, pending_);
  pending_.clear();
}

}  // namespace despacer
