// The host's console: standard output as a byte stream, or a terminal
// driven with ECMA-48 control sequences as the text screen. Bytes are
// code page 850 and reach a terminal as the glyphs of that screen font.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <string>

#include "platform/console_device.h"

namespace despacer {

class HostConsole final : public ConsoleDevice {
 public:
  HostConsole();
  ~HostConsole() override;
  HostConsole(const HostConsole&) = delete;
  HostConsole& operator=(const HostConsole&) = delete;

  bool is_console(int handle) override;
  void write_output(std::span<const uint8_t> bytes) override;
  ScreenSize screen_size() override;
  ScreenPosition screen_cursor() override;
  void begin_screen(int text_rows) override;
  void show(ScreenPosition at, std::span<const uint8_t> bytes) override;
  void scroll_text_area(int text_rows) override;
  void clear_text_area(int text_rows) override;
  void place_cursor(ScreenPosition at) override;
  void bell() override;
  void printer_byte(uint8_t byte) override;
  void restore() override;

 private:
  void move_to(ScreenPosition at);
  void flush();

  int terminal_fd_ = -1;  // the controlling terminal, for its size and cursor
  int printer_fd_ = -1;
  bool printer_tried_ = false;
  bool dumb_ = false;
  bool screen_begun_ = false;
  ScreenSize size_;
  bool size_known_ = false;
  // Where the terminal's cursor is; row 0 when it is not known (after a
  // glyph in the last column the terminal may be waiting to wrap).
  ScreenPosition at_{0, 0};
  ScreenPosition placed_{1, 1};
  std::string pending_;
};

}  // namespace despacer
