#include "stripper/blank_removal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace despacer {
namespace {

struct RemovalCase {
  std::string line;
  std::string kept;
  size_t leading, trailing, inner;
};

TEST(BlankRemovalTest, CountsEachPlaceAndKeepsEveryOtherByteInOrder) {
  const RemovalCase cases[] = {
      {"  a b  c  ", "abc", 2, 2, 3},
      {"", "", 0, 0, 0},
      {"     ", "", 5, 0, 0},
      {"a\tb", "a\tb", 0, 0, 0},
      {" x ", "x", 1, 1, 0},
      {"a\nb c\n", "a\nbc\n", 0, 0, 1},
      {"a   b    c", "abc", 0, 0, 7},
      {std::string("\x94 \xFF \0", 5), std::string("\x94\xFF\0", 3), 0, 0, 2},
  };
  for (const RemovalCase& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(remove_leading_blanks(line), c.leading) << '"' << c.line << '"';
    EXPECT_EQ(remove_trailing_blanks(line), c.trailing) << '"' << c.line << '"';
    EXPECT_EQ(remove_inner_blanks(line), c.inner) << '"' << c.line << '"';
    EXPECT_EQ(line, c.kept);
  }
}

TEST(BlankRemovalTest, LongLineFullOfBlanksIsStrippedInOnePass) {
  std::string line;
  std::string kept;
  for (int i = 0; i < 20000; ++i) {
    line += "ab ";
    kept += "ab";
  }
  line.pop_back();
  EXPECT_EQ(remove_inner_blanks(line), 19999u);
  EXPECT_EQ(line, kept);
}

TEST(BlankRemovalTest, InnerRemovalAgreesWithAPlainCopyOnIrregularLines) {
  // Irregular lengths, runs and byte values: a fault that only shows
  // when the words around a blank differ is caught here.
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string line;
    const size_t length = next() % 120;
    const unsigned density = 1 + next() % 6;
    for (size_t i = 0; i < length; ++i) {
      line += next() % density == 0 ? ' ' : static_cast<char>('!' + next() % 90);
    }
    std::string expected;
    size_t blanks = 0;
    for (const char c : line) {
      if (c == ' ') {
        ++blanks;
      } else {
        expected += c;
      }
    }
    std::string stripped = line;
    EXPECT_EQ(remove_inner_blanks(stripped), blanks) << line;
    ASSERT_EQ(stripped, expected) << line;
  }
}

TEST(BlankRemovalTest, SqueezeLeavesOneBlankOfEveryRun) {
  const std::pair<std::string, std::string> cases[] = {
      {"IN.TXT   OUT.TXT", "IN.TXT OUT.TXT"},
      {"A B  C", "A B C"},
      {"A\t\tB", "A\t\tB"},
      {"", ""},
  };
  for (const auto& [text, squeezed] : cases) {
    std::string t = text;
    squeeze_blank_runs(t);
    EXPECT_EQ(t, squeezed);
  }
}

}  // namespace
}  // namespace despacer
