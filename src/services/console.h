// The console service: the program's messages, on the text screen when
// standard output is the console, or as a byte stream when it has been
// redirected. Both modes keep a column and start a new line before a
// text that does not fit into the rest of the current one. In stream
// mode the bytes of each operation reach standard output in one write
// when it ends (a very long text in a few), so that its output and the
// reports stay in the order they were made.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/console_device.h"

namespace despacer {

class Console {
 public:
  explicit Console(ConsoleDevice& device) : device_(device) {}

  // Chooses the mode and takes the width and the cursor from the screen.
  void start();

  // Print and end the line.
  void print_line(std::string_view text);
  // Print and stay on the line.
  void print(std::string_view text);

  // The reports of the run's ends bypass the fit rule and the printer
  // echo: their bytes go out as they come, and each of their line ends
  // moves this service's cursor too.
  void report(std::string_view bytes);
  void report_line_end();

  void toggle_printer_echo() { printer_echo_ = !printer_echo_; }
  bool printer_echo() const { return printer_echo_; }
  // The cursor column (screen mode; may be width + 1) or the stream column.
  int column() const { return screen_mode_ ? cursor_.column : stream_column_; }

 private:
  void fit(size_t length);
  void write(std::string_view text);
  void end_line();

  void stream_byte(uint8_t byte);
  void stream_put(uint8_t byte);
  void stream_line_end();
  void hand_on_stream();
  void screen_text(std::string_view text);
  void screen_byte(uint8_t byte);
  void show_byte(uint8_t byte);
  void screen_new_line();
  void before_first_glyph();
  void place_visible_cursor();
  void echo(uint8_t byte);
  void echo_line_end();

  ConsoleDevice& device_;
  bool screen_mode_ = false;
  bool started_ = false;
  int width_ = 80;
  int text_rows_ = 24;
  ScreenPosition cursor_;
  bool scroll_before_first_glyph_ = false;
  int stream_column_ = 1;
  // The bytes of the operation in hand, not yet handed on.
  std::array<uint8_t, 512> stream_bytes_{};
  size_t stream_held_ = 0;
  bool printer_echo_ = false;
  int printer_column_ = 0;
};

}  // namespace despacer
