/*
 * Stands in for a console in memory: the screen is a grid of equally long strings, and plain
 * output is gathered in a separate string. Rows and columns count from 1, so each access to the
 * grid takes one off. Writes to the screen go through the bounds check in `cell`, while scrolling
 * and clearing work on whole rows.
 */
#include "testing/memory_console.h"

#include <stdexcept>

#include "testing/refused_allocations.h"

namespace despacer {

MemoryConsole::MemoryConsole(MemoryEvents& events, ScreenSize size)
    : events_(events),
      size_(size),
      grid_(static_cast<size_t>(size.rows), std::string(static_cast<size_t>(size.columns), ' ')) {}

void MemoryConsole::set_console(int handle, bool is_console) {
  // Handle 0 has its own slot; every other handle shares the second.
  console_[handle == 0 ? 0 : 1] = is_console;
}

void MemoryConsole::set_row(int row, std::string_view bytes) {
  std::string& line = grid_.at(static_cast<size_t>(row - 1));
  // Blanked first, so that a short text leaves nothing of the old row and the row keeps its width;
  // a longer text is cut.
  line.assign(static_cast<size_t>(size_.columns), ' ');
  line.replace(0, std::min(bytes.size(), line.size()), bytes.substr(0, line.size()));
}

std::string MemoryConsole::row(int row) const { return grid_.at(static_cast<size_t>(row - 1)); }

bool MemoryConsole::is_console(int handle) { return console_[handle == 0 ? 0 : 1]; }

void MemoryConsole::write_output(std::span<const uint8_t> bytes) {
  const refused_allocations::OwnRecords own;
  output_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  ++output_writes_;
}

void MemoryConsole::begin_screen(int text_rows) { begun_text_rows_ = text_rows; }

char& MemoryConsole::cell(int row, int column) {
  if (row < 1 || row > size_.rows || column < 1 || column > size_.columns) {
    throw std::out_of_range("screen position outside the screen");
  }
  return grid_[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
}

void MemoryConsole::show(ScreenPosition at, std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    cell(at.row, at.column + static_cast<int>(i)) = static_cast<char>(bytes[i]);
  }
  // No wrapping: text ending in the last column leaves the cursor one past it.
  cursor_ = {at.row, at.column + static_cast<int>(bytes.size())};
}

void MemoryConsole::scroll_text_area(int text_rows) {
  ++scrolls_;
  // From the top down, so each row is copied before it is overwritten; with 3 text rows, 2 goes to
  // 1, 3 to 2, and 3 is blanked.
  for (int r = 1; r < text_rows; ++r) {
    grid_[static_cast<size_t>(r - 1)] = grid_[static_cast<size_t>(r)];
  }
  grid_[static_cast<size_t>(text_rows - 1)].assign(static_cast<size_t>(size_.columns), ' ');
}

void MemoryConsole::clear_text_area(int text_rows) {
  for (int r = 1; r <= text_rows; ++r) {
    grid_[static_cast<size_t>(r - 1)].assign(static_cast<size_t>(size_.columns), ' ');
  }
}

void MemoryConsole::restore() {
  events_.add("console restored");
}

}  // namespace despacer
