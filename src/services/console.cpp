/*
 * Puts messages on the text screen or gathers them into a byte stream, in the mode that the first
 * start() settles. A message first passes the fit rule, which may end the current line, then goes
 * out as glyphs and control actions or as stream bytes. Each operation finishes by placing the
 * visible cursor or by handing on the held bytes. On the screen, cursor_ may rest one column past
 * the edge, so that a full row wraps only when another glyph comes.
 */
#include "services/console.h"

#include <algorithm>
#include <array>

namespace despacer {
namespace {

constexpr uint8_t cr = 0x0D;
constexpr uint8_t lf = 0x0A;

// Has to list the control bytes that screen_byte acts on: one left out here would be shown as a
// glyph whenever its text went out in one piece.
constexpr bool is_screen_control(uint8_t byte) {
  switch (byte) {
    case 0x07: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x1C: case 0x1D: case 0x1E: case 0x1F:
      return true;
    default:
      return false;
  }
}

// Columns 1 to 8 lead to 9, and 9 leads to 17.
constexpr int next_tab_column(int column) { return ((column - 1) / 8 + 1) * 8 + 1; }

}  // namespace

void Console::start() {
  if (started_) return;
  started_ = true;
  const ScreenSize size = device_.screen_size();
  width_ = size.columns > 0 ? size.columns : 80;
  // One row is set aside below, so a height of 1 falls back to 25 just as an unknown one does.
  const int rows = size.rows > 1 ? size.rows : 25;
  text_rows_ = rows - 1;
  screen_mode_ = device_.is_console(1);
  if (!screen_mode_) return;
  cursor_ = device_.screen_cursor();
  cursor_.column = std::clamp(cursor_.column, 1, width_);
  if (cursor_.row >= rows) {
    // The last row is never written: start on the row above it, and make
    // room there once something is shown.
    cursor_.row = text_rows_;
    scroll_before_first_glyph_ = true;
  }
  cursor_.row = std::clamp(cursor_.row, 1, text_rows_);
  device_.begin_screen(text_rows_);
}

void Console::print_line(std::string_view text) {
  fit(text.size());
  write(text);
  end_line();
  hand_on_stream();
}

void Console::print(std::string_view text) {
  fit(text.size());
  write(text);
  hand_on_stream();
}

void Console::fit(size_t length) {
  const int c = column();
  // At width 80 and column 71, 10 bytes stay on the line (70 + 10) and 11 start a new one. At
  // column 1 a longer text starts where it is, since a new line would give it no more room.
  if (static_cast<size_t>(c - 1) + length <= static_cast<size_t>(width_)) return;
  if (c > 1) end_line();
}

void Console::write(std::string_view text) {
  if (screen_mode_) {
    screen_text(text);
  } else {
    for (const char c : text) stream_byte(static_cast<uint8_t>(c));
  }
}

void Console::end_line() {
  if (screen_mode_) {
    screen_new_line();
    place_visible_cursor();
    // screen_new_line sends nothing to the printer, so the line ends made by print_line and fit
    // are echoed here.
    echo_line_end();
  } else {
    stream_line_end();
  }
}

void Console::stream_byte(uint8_t byte) {
  switch (byte) {
    case 0x00:
      return;
    // CR and LF each become a full CR LF pair, so a text with both in a row gives two line ends.
    case lf:
    case cr:
      stream_line_end();
      return;
    case 0x0B:
    case 0x0C:
      stream_put(byte);
      stream_column_ = 1;
      return;
    case 0x09:
      stream_put(byte);
      stream_column_ = next_tab_column(stream_column_);
      return;
    default:
      stream_put(byte);
      ++stream_column_;
  }
}

void Console::stream_line_end() {
  stream_put(cr);
  stream_put(lf);
  stream_column_ = 1;
}

void Console::stream_put(uint8_t byte) {
  // The 513th byte of an operation first sends the 512 held, which keeps the index below within
  // the array.
  if (stream_held_ == stream_bytes_.size()) hand_on_stream();
  stream_bytes_[stream_held_++] = byte;
}

void Console::hand_on_stream() {
  if (stream_held_ == 0) return;
  device_.write_output({stream_bytes_.data(), stream_held_});
  stream_held_ = 0;
}

void Console::screen_text(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const bool has_control = std::any_of(bytes, bytes + text.size(), [](uint8_t b) {
    return b < 0x20 && is_screen_control(b);
  });
  // The common case, a text that fits into the rest of the row, goes to
  // the screen in one piece.
  if (!has_control && !printer_echo_ && !text.empty() &&
      cursor_.column <= width_ &&
      cursor_.column - 1 + static_cast<int>(text.size()) <= width_) {
    before_first_glyph();
    device_.show(cursor_, {bytes, text.size()});
    cursor_.column += static_cast<int>(text.size());
  } else {
    for (const uint8_t b : std::span(bytes, text.size())) screen_byte(b);
  }
  place_visible_cursor();
}

void Console::screen_byte(uint8_t byte) {
  echo(byte);
  switch (byte) {
    case 0x07:
      device_.bell();
      return;
    case 0x09:
      // At least one blank is written: from column 9, eight of them, up to column 17.
      do {
        show_byte(' ');
      } while ((cursor_.column - 1) % 8 != 0);
      return;
    case lf:
    case cr:
      screen_new_line();
      return;
    case 0x0B:
      cursor_ = {1, 1};
      return;
    case 0x0C:
      device_.clear_text_area(text_rows_);
      scroll_before_first_glyph_ = false;
      cursor_ = {1, 1};
      return;
    case 0x1C:
      if (cursor_.column < width_) {
        ++cursor_.column;
      } else if (cursor_.row < text_rows_) {
        cursor_ = {cursor_.row + 1, 1};
      }
      return;
    case 0x1D:
      if (cursor_.column > 1) {
        // From the resting place past the edge, column 81 of 80, this goes to 80.
        cursor_.column = std::min(cursor_.column, width_ + 1) - 1;
      } else if (cursor_.row > 1) {
        cursor_ = {cursor_.row - 1, width_};
      }
      return;
    case 0x1E:
      if (cursor_.row > 1) --cursor_.row;
      return;
    case 0x1F:
      if (cursor_.row < text_rows_) ++cursor_.row;
      return;
    default:
      show_byte(byte);
  }
}

void Console::show_byte(uint8_t byte) {
  // A row filled to column 80 leaves the cursor at 81; the next glyph moves it to a new row here,
  // before any scroll still owed is made.
  if (cursor_.column > width_) screen_new_line();
  before_first_glyph();
  device_.show(cursor_, {&byte, 1});
  ++cursor_.column;
}

void Console::screen_new_line() {
  if (cursor_.row < text_rows_) {
    ++cursor_.row;
  } else {
    device_.scroll_text_area(text_rows_);
    // This scroll has made the room that start() put off; left set, the flag would scroll again at
    // the next glyph.
    scroll_before_first_glyph_ = false;
  }
  cursor_.column = 1;
}

void Console::before_first_glyph() {
  if (!scroll_before_first_glyph_) return;
  scroll_before_first_glyph_ = false;
  device_.scroll_text_area(text_rows_);
}

void Console::place_visible_cursor() {
  // Column width + 1 is no cell of the screen, so the cursor is shown on the last one while
  // cursor_ keeps the true column.
  device_.place_cursor({cursor_.row, std::min(cursor_.column, width_)});
}

void Console::echo(uint8_t byte) {
  if (!printer_echo_) return;
  if (byte == cr || byte == lf) {
    echo_line_end();
    return;
  }
  device_.printer_byte(byte);
  // Control bytes take no column. The 80th printable byte ends the printer's line at once, without
  // waiting for another as the screen does.
  if (byte >= 0x20 && ++printer_column_ == 80) {
    device_.printer_byte(cr);
    device_.printer_byte(lf);
    printer_column_ = 0;
  }
}

void Console::echo_line_end() {
  if (!printer_echo_) return;
  device_.printer_byte(cr);
  device_.printer_byte(lf);
  printer_column_ = 0;
}

void Console::report(std::string_view bytes) {
  if (!screen_mode_) {
    // Going straight to stream_put leaves stream_column_ as it was until report_line_end sets it
    // to 1.
    for (const char c : bytes) stream_put(static_cast<uint8_t>(c));
    hand_on_stream();
    return;
  }
  // On the screen a report shows every byte's glyph: its texts hold no
  // control codes of their own.
  for (const char c : bytes) show_byte(static_cast<uint8_t>(c));
  place_visible_cursor();
}

void Console::report_line_end() {
  if (!screen_mode_) {
    stream_line_end();
    hand_on_stream();
    return;
  }
  screen_new_line();
  place_visible_cursor();
}

}  // namespace despacer
