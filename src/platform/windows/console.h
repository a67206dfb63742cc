// The Windows console: standard output as a byte stream, or the console
// window as the text screen, driven through the classic console calls
// (not escape sequences). Bytes are code page 850 and reach the window
// as the glyphs of that screen font, whatever the console's code page.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <windows.h>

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
  COORD buffer_position(ScreenPosition at) const;
  SMALL_RECT text_area(int text_rows) const;

  HANDLE output_ = INVALID_HANDLE_VALUE;
  HANDLE printer_ = INVALID_HANDLE_VALUE;
  bool printer_tried_ = false;
  bool screen_known_ = false;
  bool screen_begun_ = false;
  CONSOLE_SCREEN_BUFFER_INFO start_{};
  DWORD start_mode_ = 0;
  ScreenSize size_;
  std::wstring units_;
};

}  // namespace despacer
