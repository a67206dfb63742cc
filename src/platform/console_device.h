// The console as the services see it: the standard handles, the text
// screen with its cursor, and the printer for the echo. Rows and columns
// count from 1.
#pragma once

#include <cstdint>
#include <span>

namespace despacer {

struct ScreenSize {
  int columns = 80;
  int rows = 25;
};

struct ScreenPosition {
  int row = 1;
  int column = 1;
};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // Whether a standard handle (0 or 1) is the console: a character
  // device with the console-input or console-output flag.
  virtual bool is_console(int handle) = 0;
  // Bytes to standard output in one write, completed where the host
  // takes only part of it; a refused write is lost without notice.
  virtual void write_output(std::span<const uint8_t> bytes) = 0;

  // The text screen, used only when standard output is the console.
  virtual ScreenSize screen_size() = 0;
  virtual ScreenPosition screen_cursor() = 0;
  // Prepares the screen for writing in rows 1 to `text_rows`; the rows
  // below are never touched.
  virtual void begin_screen(int text_rows) = 0;
  // Puts the glyphs of code page 850 bytes at a position, left to
  // right on one row; no byte is taken as a control code.
  virtual void show(ScreenPosition at, std::span<const uint8_t> bytes) = 0;
  // Scrolls rows 1 to `text_rows` up by one, a blank row coming in.
  virtual void scroll_text_area(int text_rows) = 0;
  virtual void clear_text_area(int text_rows) = 0;
  virtual void place_cursor(ScreenPosition at) = 0;
  virtual void bell() = 0;

  // One byte for the first parallel printer; dropped when there is none.
  virtual void printer_byte(uint8_t byte) = 0;

  // Puts back every console setting taken at start; the cursor stays
  // where the last output left it.
  virtual void restore() = 0;
};

}  // namespace despacer
