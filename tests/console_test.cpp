/*
 * Pins down how the console lays out text in its two modes, with an in-memory device in place of a
 * real one. The stream tests compare bytes and the number of writes; the screen tests look at
 * rows, cursor, scrolls and printer output. In both fixtures events, device and console are
 * declared in that order because each is built on the one before. The console is started before
 * the first print. Columns count from 1, so column 81 means that a row of 80 is full.
 */
#include "services/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/memory_console.h"

namespace despacer {
namespace {

// One step of a case: end_line picks print_line instead of print.
struct Piece {
  bool end_line;
  std::string text;
};

struct StreamCase {
  const char* name;
  std::vector<Piece> pieces;
  std::string expected;
};

class StreamConsoleTest : public ::testing::Test {
 protected:
  MemoryEvents events;
  MemoryConsole device{events};
  Console console{device};

  // Starts the console itself, so a test that calls run does not call start.
  std::string run(const std::vector<Piece>& pieces) {
    console.start();
    for (const Piece& p : pieces) {
      if (p.end_line) {
        console.print_line(p.text);
      } else {
        console.print(p.text);
      }
    }
    return device.output();
  }
};

TEST_F(StreamConsoleTest, FitRuleAndLineEnds) {
  const std::string x79(79, 'x');
  const std::string x78(78, 'x');
  const std::string x100(100, 'y');
  const std::string refusal =
      "The output file C:\\WORK\\AB.TXT X exists. Please erase it before running DESPACER!";
  ASSERT_EQ(refusal.size(), 81u);
  // The fit depends on the current column. After 79 bytes it is 80, and two more would lead to 82,
  // past 81, so a line end goes first. After 78 bytes the same two end exactly at 81 and stay. At
  // column 1 a text longer than the line is left whole.
  const std::vector<StreamCase> cases = {
      {"short line", {{true, "1.0"}}, "1.0\r\n"},
      {"empty line", {{true, ""}}, "\r\n"},
      {"79 then 2 starts a new line", {{false, x79}, {false, "ab"}}, x79 + "\r\nab"},
      {"78 then 2 stays on the line", {{false, x78}, {false, "ab"}}, x78 + "ab"},
      {"empty text never starts a line", {{false, x79}, {false, ""}, {false, "a"}}, x79 + "a"},
      {"100 bytes stay whole", {{true, x100}}, x100 + "\r\n"},
      {"81-byte refusal is one line", {{true, refusal}}, refusal + "\r\n"},
      {"long text after a column moves first", {{false, "a"}, {true, x100}},
       "a\r\n" + x100 + "\r\n"},
  };
  for (const StreamCase& c : cases) {
    MemoryEvents e;
    MemoryConsole d{e};
    // A new device and console for each case keep the column left by one from changing the fit of
    // the next.
    Console fresh{d};
    fresh.start();
    for (const Piece& p : c.pieces) {
      const size_t bytes_before = d.output().size();
      const int writes_before = d.output_writes();
      if (p.end_line) {
        fresh.print_line(p.text);
      } else {
        fresh.print(p.text);
      }
      // Its line ends included, a print is one write, or none when it
      // gives no byte.
      EXPECT_EQ(d.output_writes() - writes_before, d.output().size() > bytes_before ? 1 : 0)
          << c.name << ": " << p.text;
    }
    EXPECT_EQ(d.output(), c.expected) << c.name;
  }
}

// A text longer than what one operation gathers goes out whole, in
// order, in a few writes.
TEST_F(StreamConsoleTest, LongestTextGoesOutWhole) {
  std::string text;
  for (int i = 0; i < 32767; ++i) text.push_back(static_cast<char>(i % 7 == 0 ? '\n' : 'a' + i % 26));
  // 4000 leaves 3 when divided by 7, so the NUL replaces a letter and not a line feed.
  text[4000] = '\0';
  std::string expected;
  for (const char c : text) {
    if (c == '\n') {
      expected += "\r\n";
    } else if (c != '\0') {
      expected += c;
    }
  }
  expected += "\r\n";
  console.start();
  console.print_line(text);
  EXPECT_EQ(device.output(), expected);
  // The output is 37449 bytes, so fewer than 200 writes means more than 180 bytes a write on
  // average.
  EXPECT_LT(device.output_writes(), 200);
}

// The reports go out between the prints, in the order they were made.
TEST_F(StreamConsoleTest, ReportsKeepTheirPlaceBetweenPrints) {
  console.start();
  console.print("one");
  console.report("R1");
  console.report_line_end();
  console.print_line("two");
  console.report("R2");
  EXPECT_EQ(device.output(), "oneR1\r\ntwo\r\nR2");
  // The five writes are "one", "R1", the line end, "two" with its line end, and "R2".
  EXPECT_EQ(device.output_writes(), 5);
}

TEST_F(StreamConsoleTest, BytesAreWrittenUnchangedButForNulAndLineFeeds) {
  // A lone CR and a lone LF both come out as CR LF, and the NUL is dropped without moving the
  // column.
  const std::string out =
      run({{false, std::string("\x94\xEF\t", 3)}, {false, std::string("a\0b", 3)},
           {false, "c\nd\re"}});
  EXPECT_EQ(out, std::string("\x94\xEF\tab") + "c\r\nd\r\ne");
  // The tab moved the column to 9, "ab" to 11, then the line ends reset it.
  EXPECT_EQ(console.column(), 2);
}

TEST_F(StreamConsoleTest, TabColumnDecidesTheFit) {
  // A tab at column 1 moves to 9; 72 more bytes end at column 80.
  const std::string zs(72, 'z');
  run({{false, "\t"}, {false, zs}});
  EXPECT_EQ(device.output(), std::string(1, '\t').append(zs));
  // Column 81 proves that the tab counted as eight columns; counted as one byte it would leave 74.
  EXPECT_EQ(console.column(), 81);
}

class ScreenConsoleTest : public ::testing::Test {
 protected:
  MemoryEvents events;
  MemoryConsole device{events};
  Console console{device};

  void SetUp() override {
    device.set_console(1, true);
    // Row 25 is outside the text area; later tests read it to see that clearing and scrolling
    // leave it alone.
    device.set_row(25, "STATUS ROW");
  }
  std::string row(int r) { return device.row(r); }
  // Takes at most 80 bytes: with more, the unsigned 80 - s.size() wraps to a huge count and the
  // string constructor throws.
  static std::string padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }
};

TEST_F(ScreenConsoleTest, LongTextWrapsAtTheWidthAndTheCursorFollows) {
  console.start();
  console.print_line(std::string(100, 'y'));
  EXPECT_EQ(row(1), std::string(80, 'y'));
  EXPECT_EQ(row(2), padded(std::string(20, 'y')));
  EXPECT_EQ(device.cursor().row, 3);
  EXPECT_EQ(device.cursor().column, 1);
  EXPECT_TRUE(device.output().empty()) << "screen mode writes nothing to the stream";
}

TEST_F(ScreenConsoleTest, FullRowEndsWithOneMove) {
  console.start();
  console.print_line(std::string(80, 'x'));
  // The wrap of the full row and the line end together move down once, to row 2 and not row 3.
  EXPECT_EQ(console.column(), 1);
  EXPECT_EQ(device.cursor().row, 2);
  console.print(std::string(80, 'a'));
  EXPECT_EQ(console.column(), 81) << "a filled row waits in column W + 1";
  EXPECT_EQ(device.cursor().column, 80) << "the visible cursor stays on column W";
  console.print("b");
  EXPECT_EQ(row(3), padded("b"));
}

TEST_F(ScreenConsoleTest, RefusalOf81BytesPutsTheLastByteOnTheNextRow) {
  console.start();
  const std::string refusal =
      "The output file C:\\WORK\\AB.TXT X exists. Please erase it before running DESPACER!";
  console.print_line(refusal);
  EXPECT_EQ(row(1), refusal.substr(0, 80));
  EXPECT_EQ(row(2), padded("!"));
  EXPECT_EQ(device.cursor().row, 3);
}

TEST_F(ScreenConsoleTest, ControlCodesActOnTheCursor) {
  console.start();
  console.print(std::string("ab\tc", 4));
  // The tab goes from column 3 to 9, which leaves six blanks, and c moves the column on to 10.
  EXPECT_EQ(row(1), padded("ab      c"));
  console.print(std::string("\x07", 1));
  EXPECT_EQ(device.bells(), 1);
  EXPECT_EQ(console.column(), 10);
  console.print(std::string("\x1D" "X", 2));  // one left, then show
  EXPECT_EQ(row(1), padded("ab      X"));
  console.print(std::string("\x1F\x1F" "Y\x1E" "Z", 5));  // down twice, up once
  // Up and down keep the column: Y stands in column 10, and Z in column 11 one row higher.
  EXPECT_EQ(row(3), padded(std::string(9, ' ') + "Y"));
  EXPECT_EQ(row(2), padded(std::string(10, ' ') + "Z"));
  console.print(std::string("\x0B" "H", 2));
  EXPECT_EQ(row(1), padded("Hb      X"));
  // H left the column at 2. Two steps right pass over the b and a blank without erasing them, so R
  // lands in column 4.
  console.print(std::string("\x1C\x1C" "R", 3));
  EXPECT_EQ(row(1), padded("Hb R    X"));
  // The length 1 is needed, as the literal alone would give an empty string.
  console.print(std::string("\x00", 1));
  EXPECT_EQ(row(1)[4], '\0') << "NUL is shown as its glyph and moves on";
  console.print(std::string("\x0C", 1));
  EXPECT_EQ(row(1), padded(""));
  EXPECT_EQ(row(25), padded("STATUS ROW")) << "clearing keeps the last row";
  EXPECT_EQ(console.column(), 1);
}

TEST_F(ScreenConsoleTest, CursorStaysAtTheEdgesOfTheTextArea) {
  console.start();
  console.print(std::string("\x1D\x1E", 2));  // left and up on the top row: stay
  EXPECT_EQ(device.cursor().row, 1);
  EXPECT_EQ(device.cursor().column, 1);
  for (int i = 0; i < 30; ++i) console.print(std::string("\x1F", 1));
  EXPECT_EQ(device.cursor().row, 24);
  // The 80 bytes fill the bottom row and wait in column 81; neither that nor the step right may
  // scroll.
  console.print(std::string(80, 'q') + "\x1C");
  EXPECT_EQ(device.cursor().row, 24) << "right from column W on the bottom row stays";
  EXPECT_EQ(device.scrolls(), 0);
}

TEST_F(ScreenConsoleTest, ScrollingMovesOnlyTheTextArea) {
  console.start();
  for (int i = 1; i <= 30; ++i) console.print_line("line " + std::to_string(i));
  EXPECT_EQ(row(23), padded("line 30"));
  EXPECT_EQ(row(1), padded("line 8"));
  EXPECT_EQ(row(24), padded(""));
  EXPECT_EQ(row(25), padded("STATUS ROW"));
  EXPECT_EQ(device.begun_text_rows(), 24);
}

TEST_F(ScreenConsoleTest, StartOnTheLastRowMovesUpAndScrollsBeforeTheFirstGlyph) {
  device.set_row(24, "old");
  device.set_cursor({25, 1});
  console.start();
  // Starting only moves the cursor off the last row; the scroll waits until there is something to
  // show.
  EXPECT_EQ(device.scrolls(), 0);
  console.print("new");
  EXPECT_EQ(device.scrolls(), 1);
  EXPECT_EQ(row(23), padded("old"));
  EXPECT_EQ(row(24), padded("new"));
  EXPECT_EQ(row(25), padded("STATUS ROW"));
}

TEST_F(ScreenConsoleTest, FittingTextGoesToTheScreenInOnePiece) {
  console.start();
  console.print_line("Stripping all (!) blanks in the lines of file:");
  EXPECT_EQ(row(1), padded("Stripping all (!) blanks in the lines of file:"));
}

TEST_F(ScreenConsoleTest, PrinterEchoGetsEveryByteAndLineEnds) {
  console.start();
  console.toggle_printer_echo();
  console.print_line("ab");
  console.print(std::string(85, 'p'));
  // The wrap after 80 bytes is echoed as CR LF although the text holds none, which gives 4 + 82 +
  // 5 bytes.
  EXPECT_EQ(device.printed(), "ab\r\n" + std::string(80, 'p') + "\r\n" + std::string(5, 'p'));
  console.toggle_printer_echo();
  console.print_line("c");
  EXPECT_EQ(device.printed().size(), 4u + 82u + 5u) << "off again: nothing more";
}

TEST_F(StreamConsoleTest, PrinterEchoIsOnlyForTheScreen) {
  console.start();
  console.toggle_printer_echo();
  console.print_line("ab");
  EXPECT_TRUE(device.printed().empty());
}

}  // namespace
}  // namespace despacer
