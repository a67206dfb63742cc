// An in-memory console for tests: the bytes written to standard output,
// a screen grid with its cursor, the bell and the printer.
#pragma once

#ifndef DESPACER_TESTING_LAYER
#error "the in-memory platform is for tests only"
#endif

#include <string>
#include <vector>

#include "platform/console_device.h"
#include "testing/memory_events.h"

namespace despacer {

class MemoryConsole final : public ConsoleDevice {
 public:
  explicit MemoryConsole(MemoryEvents& events, ScreenSize size = {80, 25});

  // Set-up.
  void set_console(int handle, bool is_console);
  void set_cursor(ScreenPosition at) { cursor_ = at; }
  // Row `row` (from 1) of the screen, as bytes, blanks where empty.
  void set_row(int row, std::string_view bytes);

  // Inspection.
  const std::string& output() const { return output_; }
  // How many writes standard output was handed.
  int output_writes() const { return output_writes_; }
  std::string row(int row) const;
  ScreenPosition cursor() const { return cursor_; }
  int bells() const { return bells_; }
  int scrolls() const { return scrolls_; }
  const std::string& printed() const { return printed_; }
  int begun_text_rows() const { return begun_text_rows_; }

  // ConsoleDevice
  bool is_console(int handle) override;
  void write_output(std::span<const uint8_t> bytes) override;
  ScreenSize screen_size() override { return size_; }
  ScreenPosition screen_cursor() override { return cursor_; }
  void begin_screen(int text_rows) override;
  void show(ScreenPosition at, std::span<const uint8_t> bytes) override;
  void scroll_text_area(int text_rows) override;
  void clear_text_area(int text_rows) override;
  void place_cursor(ScreenPosition at) override { cursor_ = at; }
  void bell() override { ++bells_; }
  void printer_byte(uint8_t byte) override {
    const refused_allocations::OwnRecords own;
    printed_.push_back(static_cast<char>(byte));
  }
  void restore() override;

 private:
  char& cell(int row, int column);

  MemoryEvents& events_;
  ScreenSize size_;
  std::vector<std::string> grid_;
  bool console_[2] = {false, false};
  ScreenPosition cursor_;
  std::string output_;
  int output_writes_ = 0;
  int bells_ = 0;
  int scrolls_ = 0;
  std::string printed_;
  int begun_text_rows_ = 0;
};

}  // namespace despacer
