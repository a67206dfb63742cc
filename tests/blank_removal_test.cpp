/*
 * Checks the blank removals against tables written by hand and against a plain copy that leaves
 * out each ' '. The leading, trailing and inner removals change the line in place and return how
 * many blanks they took, so the checks compare both the count and the bytes left. Generated lines
 * come from fixed seeds, so a failure repeats on every run.
 */
#include "stripper/blank_removal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace despacer {
namespace {

// As the stripping loop calls it: from the first blank, when there is one.
size_t remove_all_inner_blanks(std::string& line) {
  // The inner removal takes the index of a blank, so a line without one must not reach it with
  // npos.
  const size_t first = line.find(' ');
  return first == std::string::npos ? 0 : remove_inner_blanks(line, first);
}

struct RemovalCase {
  std::string line;
  std::string kept;
  // What each removal takes when run in this order; a line of blanks only counts wholly as
  // leading.
  size_t leading, trailing, inner;
};

TEST(BlankRemovalTest, CountsEachPlaceAndKeepsEveryOtherByteInOrder) {
  // The last row states its lengths because its strings hold a NUL, where a plain literal would be
  // cut short.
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
    // The inner removal takes every blank still there, so it has to come last: "  a b  c  " loses
    // 2 in front and 2 behind, and "a b  c" then has 3 left.
    EXPECT_EQ(remove_leading_blanks(line), c.leading) << '"' << c.line << '"';
    EXPECT_EQ(remove_trailing_blanks(line), c.trailing) << '"' << c.line << '"';
    EXPECT_EQ(remove_all_inner_blanks(line), c.inner) << '"' << c.line << '"';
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
  EXPECT_EQ(remove_all_inner_blanks(line), 19999u);
  EXPECT_EQ(line, kept);
}

TEST(BlankRemovalTest, InnerRemovalAgreesWithAPlainCopyOnIrregularLines) {
  // Irregular lengths, runs and byte values: a fault that only shows
  // when the words around a blank differ is caught here.
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are dropped.
    return seed >> 8;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string line;
    const size_t length = next() % 120;
    // Density 1 makes the line all blanks, 6 about one byte in six; the other bytes run from '!'
    // to 'z', so none is a blank by chance.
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
    EXPECT_EQ(remove_all_inner_blanks(stripped), blanks) << line;
    ASSERT_EQ(stripped, expected) << line;
  }
}

TEST(BlankRemovalTest, InnerRemovalAgreesWithAPlainCopyAtEveryLengthAndStart) {
  // Every length around the multiples of eight, every byte value (0x21
  // and 0xA0 sit next to the blank in a word's arithmetic), and both
  // ways in: from a search of its own and from a given first blank.
  uint32_t seed = 777;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const char neighbours[] = {'!', '\xA0', '\0', '\x1F', '\x7F', '\xFF', 'a'};
  for (size_t length = 1; length <= 72; ++length) {
    for (int round = 0; round < 60; ++round) {
      std::string line;
      const unsigned density = 1 + next() % 5;
      for (size_t i = 0; i < length; ++i) {
        const unsigned pick = next();
        if (pick % density == 0) {
          line += ' ';
        } else if (pick % 3 == 0) {
          line += neighbours[(pick >> 4) % sizeof neighbours];
        } else {
          line += static_cast<char>(pick >> 12);
        }
      }
      // Gives every fourth round at least one blank, so that short lines also reach the check with
      // a given first blank.
      if (round % 4 == 0) line[next() % length] = ' ';
      std::string expected;
      for (const char c : line) {
        if (c != ' ') expected += c;
      }
      // Taken from the lengths, since the cast of pick >> 12 can produce a blank as well.
      const size_t blanks = line.size() - expected.size();
      std::string searched = line;
      EXPECT_EQ(remove_all_inner_blanks(searched), blanks) << length;
      ASSERT_EQ(searched, expected) << length;
      const size_t first = line.find(' ');
      if (first == std::string::npos) continue;
      std::string given = line;
      EXPECT_EQ(remove_inner_blanks(given, first), blanks) << length;
      ASSERT_EQ(given, expected) << length;
    }
  }
}

TEST(BlankRemovalTest, InnerRemovalOfLinesThatAreAllBlanksOrHaveOne) {
  for (size_t length = 1; length <= 40; ++length) {
    std::string blanks(length, ' ');
    EXPECT_EQ(remove_all_inner_blanks(blanks), length);
    EXPECT_EQ(blanks, "");
    // The blank also stands at index 0 and at length - 1: the inner removal spares neither end of
    // the line.
    for (size_t at = 0; at < length; ++at) {
      std::string line(length, 'w');
      line[at] = ' ';
      EXPECT_EQ(remove_inner_blanks(line, at), 1u) << length << ' ' << at;
      EXPECT_EQ(line, std::string(length - 1, 'w')) << length << ' ' << at;
    }
  }
}

TEST(BlankRemovalTest, SqueezeLeavesOneBlankOfEveryRun) {
  // Only ' ' forms a run, so two tabs stay two.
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
