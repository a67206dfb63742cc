/*
 * Drives standard output either as a stream of raw bytes or as a screen of cells through the
 * console calls. The window's place is read once into start_, and all later positions are reckoned
 * from it, so begin_screen, screen_size or screen_cursor has to come before anything is drawn.
 * begin_screen changes the console's mode and colours, and restore puts them back. Positions count
 * from 1 within the window, while the console counts from 0 within its whole buffer.
 */
#include "platform/windows/console.h"

#include <algorithm>

#include "platform/windows/code_page.h"
#include "platform/windows/devices.h"

namespace despacer {
namespace {

// Light grey on black, as the text screen writes and clears.
constexpr WORD screen_colours = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

// GetConsoleMode fails on a file or a pipe, so its success is the test for a console.
bool console_mode(HANDLE handle, DWORD& mode) {
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

SHORT short_of(int value) { return static_cast<SHORT>(value); }

}  // namespace

HostConsole::HostConsole() : output_(GetStdHandle(STD_OUTPUT_HANDLE)) {}

HostConsole::~HostConsole() {
  // Only the printer is closed here: output_ comes from GetStdHandle and belongs to the process.
  if (printer_ != INVALID_HANDLE_VALUE) CloseHandle(printer_);
}

bool HostConsole::is_console(int handle) {
  DWORD mode = 0;
  return console_mode(GetStdHandle(handle == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE), mode);
}

void HostConsole::write_output(std::span<const uint8_t> bytes) {
  if (output_ == INVALID_HANDLE_VALUE || output_ == nullptr) return;
  while (!bytes.empty()) {
    DWORD written = 0;
    // A DWORD cannot hold every size_t, so a long span goes out in pieces of at most 1 GiB.
    const DWORD count = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(output_, bytes.data(), count, &written, nullptr) || written == 0) return;
    bytes = bytes.subspan(written);
  }
}

ScreenSize HostConsole::screen_size() {
  if (!screen_known_) {
    screen_known_ = true;
    if (GetConsoleScreenBufferInfo(output_, &start_)) {
      // The window's edges are inclusive: Left 0 and Right 79 make 80 columns.
      const int columns = start_.srWindow.Right - start_.srWindow.Left + 1;
      const int rows = start_.srWindow.Bottom - start_.srWindow.Top + 1;
      if (columns > 0 && rows > 1) size_ = {columns, rows};
    } else {
      // Without a console, a window of the default size at the origin stands in, so the position
      // arithmetic still works.
      start_ = {};
      start_.srWindow = {0, 0, short_of(size_.columns - 1), short_of(size_.rows - 1)};
      start_.wAttributes = screen_colours;
    }
  }
  return size_;
}

ScreenPosition HostConsole::screen_cursor() {
  screen_size();
  const int row = start_.dwCursorPosition.Y - start_.srWindow.Top + 1;
  const int column = start_.dwCursorPosition.X - start_.srWindow.Left + 1;
  // A cursor outside the window is taken as standing on its last row.
  if (row < 1 || row > size_.rows || column < 1 || column > size_.columns) {
    return {size_.rows, 1};
  }
  return {row, column};
}

COORD HostConsole::buffer_position(ScreenPosition at) const {
  // The reverse of screen_cursor: with the window's top at buffer row 100, screen row 5 is Y 104.
  return {short_of(start_.srWindow.Left + at.column - 1), short_of(start_.srWindow.Top + at.row - 1)};
}

SMALL_RECT HostConsole::text_area(int text_rows) const {
  return {start_.srWindow.Left, start_.srWindow.Top,
          short_of(start_.srWindow.Left + size_.columns - 1),
          short_of(start_.srWindow.Top + text_rows - 1)};
}

void HostConsole::begin_screen(int /*text_rows*/) {
  screen_size();
  // When output is no console, screen_begun_ stays false and restore has nothing to undo.
  if (!console_mode(output_, start_mode_)) return;
  screen_begun_ = true;
  // The screen is written cell by cell: no wrap at the end of a row, no
  // escape sequences; the bell still sounds.
  DWORD mode = start_mode_ | ENABLE_PROCESSED_OUTPUT;
  mode &= ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  SetConsoleMode(output_, mode);
  SetConsoleTextAttribute(output_, screen_colours);
}

void HostConsole::show(ScreenPosition at, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  units_.clear();
  // One unit for each byte, so the text fills as many cells as it has bytes.
  for (const uint8_t b : bytes) units_ += cp850_glyph_unit(b);
  SetConsoleCursorPosition(output_, buffer_position(at));
  DWORD written = 0;
  WriteConsoleW(output_, units_.data(), static_cast<DWORD>(units_.size()), &written, nullptr);
}

void HostConsole::scroll_text_area(int text_rows) {
  const SMALL_RECT area = text_area(text_rows);
  SMALL_RECT moved = area;
  moved.Top = short_of(area.Top + 1);
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = screen_colours;
  // An area of one row has nothing to move up, so scrolling it is clearing it.
  if (moved.Top > moved.Bottom) {
    clear_text_area(text_rows);
    return;
  }
  // The area is also the clip, so rows outside it stay untouched while the blank fills the row
  // left free at the bottom.
  ScrollConsoleScreenBufferW(output_, &moved, &area, {area.Left, area.Top}, &blank);
}

void HostConsole::clear_text_area(int text_rows) {
  // Row by row, because a fill runs on into the next buffer row and the buffer may be wider than
  // the window.
  for (int row = 1; row <= text_rows; ++row) {
    const COORD start = buffer_position({row, 1});
    DWORD done = 0;
    FillConsoleOutputCharacterW(output_, L' ', static_cast<DWORD>(size_.columns), start, &done);
    FillConsoleOutputAttribute(output_, screen_colours, static_cast<DWORD>(size_.columns), start,
                               &done);
  }
}

void HostConsole::place_cursor(ScreenPosition at) {
  SetConsoleCursorPosition(output_, buffer_position(at));
}

void HostConsole::bell() {
  DWORD written = 0;
  // Sent directly, since show would draw byte 7 as its glyph instead of sounding it.
  WriteConsoleW(output_, L"\a", 1, &written, nullptr);
}

void HostConsole::printer_byte(uint8_t byte) {
  // Opened at the first byte and tried once, so a missing printer does not cost an open for each
  // byte.
  if (!printer_tried_) {
    printer_tried_ = true;
    // The first parallel printer is the one DOS calls LPT1.
    if (open_host_device(dos_names::DosDevice::lpt1, Access::write, printer_) != 0) printer_ = INVALID_HANDLE_VALUE;
  }
  if (printer_ == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  if (!WriteFile(printer_, &byte, 1, &written, nullptr)) {
    // A printer that refuses a byte is given up, not asked again.
    CloseHandle(printer_);
    printer_ = INVALID_HANDLE_VALUE;
  }
}

void HostConsole::restore() {
  // Makes a second call do nothing, and keeps start_mode_ from being applied before begin_screen
  // has read it.
  if (!screen_begun_) return;
  screen_begun_ = false;
  SetConsoleTextAttribute(output_, start_.wAttributes);
  SetConsoleMode(output_, start_mode_);
}

}  // namespace despacer
