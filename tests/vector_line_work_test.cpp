// The vector paths of the line work, at every level this processor has,
// against plain formulations of the same rules: random lines across
// every vector, block and buffer boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "services/text_file_lines.h"
#include "services/text_files.h"
#include "kernels/line_kernels.h"
#include "stripper/blank_removal.h"
#include "support/plain_line_rules.h"
#include "support/raised_error.h"
#include "testing/memory_file_system.h"

namespace despacer {
namespace {

using testing::plain_lines;
using testing::ThrowingFailureSink;

// Runs each test body at every level, and puts the best one back.
class VectorLineWorkTest : public ::testing::TestWithParam<const KernelLevel*> {
 protected:
  void SetUp() override { use_kernel_level(*GetParam()); }
  void TearDown() override { use_kernel_level(best_kernel_level()); }
};

std::string level_name(const ::testing::TestParamInfo<const KernelLevel*>& info) {
  return info.param->name;
}

TEST(KernelLevelTest, TheLevelInUseIsTheOneAskedForOrTheBestHere) {
  for (const KernelLevel* level : kernel_levels_here()) {
    use_kernel_level(*level);
    EXPECT_EQ(&kernel_level_in_use(), level);
    EXPECT_EQ(&line_kernels(), &level->kernels);
  }
  // A level the processor lacks gives the best one it has.
  for (const KernelLevel* level : kernel_levels().subspan(kernel_levels_here().size())) {
    use_kernel_level(*level);
    EXPECT_EQ(&kernel_level_in_use(), &best_kernel_level()) << level->name;
  }
  use_kernel_level(best_kernel_level());
  EXPECT_EQ(&kernel_level_in_use(), kernel_levels_here().back());
#if defined(DESPACER_FORCE_SCALAR)
  EXPECT_EQ(kernel_levels().size(), 1u);
#endif
}

// The levels from the portable one up: the first needs nothing, the
// levels here are those up to the first one the processor lacks, each
// with every instruction set it names, and every level has a name of
// its own and its three kernels.
TEST(KernelLevelTest, TheLevelsHereAreTheFirstOnesUpToTheFirstTheProcessorLacks) {
  const auto all = kernel_levels();
  const auto here = kernel_levels_here();
  ASSERT_GE(here.size(), 1u);
  EXPECT_STREQ(all[0]->name, "portable");
  EXPECT_STREQ(all[0]->instruction_sets, "");
  for (size_t k = 0; k < all.size(); ++k) {
    const KernelLevel& level = *all[k];
    SCOPED_TRACE(level.name);
    if (k < here.size()) {
      EXPECT_EQ(here[k], &level);
      EXPECT_TRUE(processor_has(level));
    } else if (k == here.size()) {
      EXPECT_FALSE(processor_has(level));
    }
    EXPECT_NE(level.kernels.find_line_stop, nullptr);
    EXPECT_NE(level.kernels.copy_without_blanks, nullptr);
    EXPECT_NE(level.kernels.strip_lines, nullptr);
    for (size_t j = 0; j < k; ++j) EXPECT_STRNE(all[j]->name, level.name);
  }
  // A level naming an instruction set no processor test knows is not here.
  const KernelLevel unknown{"unknown", all[0]->kernels, "sse2,no-such-set"};
  EXPECT_FALSE(processor_has(unknown));
}

struct Random {
  uint32_t seed;
  uint32_t next() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  }
};

// A byte as lines hold them: mostly letters and blanks, now and then a
// stop byte, a tab or a byte above 0x7F.
uint8_t line_byte(Random& random, unsigned stops) {
  const uint32_t pick = random.next() % 100;
  if (pick < stops) {
    constexpr std::array<uint8_t, 5> stop_bytes = {0x0D, 0x0A, 0x00, 0x1A, 0x0D};
    return stop_bytes[random.next() % stop_bytes.size()];
  }
  if (pick < 40) return ' ';
  if (pick < 43) return '\t';
  if (pick < 46) return static_cast<uint8_t>(0x80 + random.next() % 0x80);
  return static_cast<uint8_t>('a' + random.next() % 26);
}

const uint8_t* plain_line_stop(const uint8_t* from, const uint8_t* end, bool disk_file) {
  for (; from < end; ++from) {
    if (*from == 0x0D || *from == 0x0A || *from == 0x00 || (disk_file && *from == 0x1A)) {
      return from;
    }
  }
  return end;
}

TEST_P(VectorLineWorkTest, StopSearchAgreesWithAPlainOneAtEveryOffset) {
  Random random{99};
  for (int round = 0; round < 200; ++round) {
    std::array<uint8_t, disk_buffer_size + kernel_slack> buffer{};
    const unsigned stops = round % 4 == 0 ? 0 : 1 + round % 5;
    for (uint8_t& byte : buffer) byte = line_byte(random, stops);
    for (size_t from = 0; from <= disk_buffer_size; from += 1 + random.next() % 7) {
      for (size_t end = from; end <= disk_buffer_size; end += 1 + random.next() % 23) {
        for (bool disk : {true, false}) {
          const uint8_t* begin = buffer.data();
          ASSERT_EQ(find_line_stop(begin + from, begin + end, disk) - begin,
                    plain_line_stop(begin + from, begin + end, disk) - begin)
              << "from " << from << " end " << end << " disk " << disk;
        }
      }
    }
  }
}

// The three removals as the logic states them, a byte at a time.
BlankCounts plain_removal(std::string& line) {
  BlankCounts counts;
  while (!line.empty() && line.front() == ' ') {
    line.erase(0, 1);
    ++counts.leading;
  }
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
    ++counts.trailing;
  }
  std::string kept;
  for (char c : line) {
    if (c == ' ') {
      ++counts.inner;
    } else {
      kept += c;
    }
  }
  line = kept;
  return counts;
}

TEST_P(VectorLineWorkTest, BlankRemovalAgreesWithThePlainRemovals) {
  Random random{4242};
  for (int round = 0; round < 4000; ++round) {
    // Short lines at every length, now and then a long one; every
    // density of blanks, runs of them at either end or none.
    const size_t length = round % 50 == 0 ? random.next() % 33000 : random.next() % 140;
    const unsigned density = random.next() % 8;
    std::string line;
    for (size_t i = 0; i < length; ++i) {
      const bool blank = density == 7 || (density > 0 && random.next() % 8 < density);
      line += blank ? ' ' : static_cast<char>(line_byte(random, 3));
    }
    if (round % 3 == 0) line = std::string(random.next() % 40, ' ') + line;
    if (round % 5 == 0) line += std::string(random.next() % 40, ' ');
    // Lines in a string that has room to spare, and in one that has none.
    std::string vector_line = line;
    if (round % 2 == 0) vector_line.shrink_to_fit();
    std::string plain_line = line;
    const BlankCounts got = remove_all_blanks(vector_line);
    const BlankCounts want = plain_removal(plain_line);
    ASSERT_EQ(vector_line, plain_line) << "round " << round;
    ASSERT_EQ(got.leading, want.leading) << "round " << round;
    ASSERT_EQ(got.inner, want.inner) << "round " << round;
    ASSERT_EQ(got.trailing, want.trailing) << "round " << round;
  }
}

TEST_P(VectorLineWorkTest, BlankFreeCopyAgreesWithThePlainRemovals) {
  Random random{777};
  for (int round = 0; round < 4000; ++round) {
    const size_t length = random.next() % 520;
    const unsigned density = random.next() % 8;
    // The line at every offset of a buffer whose bytes past it are not
    // blanks, copied into one whose bytes past the copy must not count.
    std::array<char, disk_buffer_size + 1024> from{};
    for (char& byte : from) byte = static_cast<char>(line_byte(random, 3));
    const size_t at = random.next() % 64;
    for (size_t i = 0; i < length; ++i) {
      const bool blank = density == 7 || (density > 0 && random.next() % 8 < density);
      if (blank) from[at + i] = ' ';
    }
    if (round % 3 == 0) {
      for (size_t i = 0, n = std::min<size_t>(length, random.next() % 40); i < n; ++i) {
        from[at + i] = ' ';
      }
    }
    if (round % 5 == 0) {
      for (size_t i = 0, n = std::min<size_t>(length, random.next() % 40); i < n; ++i) {
        from[at + length - 1 - i] = ' ';
      }
    }
    std::string plain_line(from.data() + at, length);
    const BlankCounts want = plain_removal(plain_line);
    std::array<char, disk_buffer_size + 1024> to;
    to.fill('#');
    const StrippedCopy got = copy_without_blanks(from.data() + at, length, to.data());
    ASSERT_EQ(std::string(to.data(), got.kept), plain_line) << "round " << round;
    ASSERT_EQ(got.counts.leading, want.leading) << "round " << round;
    ASSERT_EQ(got.counts.inner, want.inner) << "round " << round;
    ASSERT_EQ(got.counts.trailing, want.trailing) << "round " << round;
    for (size_t i = got.kept + kernel_slack; i < to.size(); ++i) {
      ASSERT_EQ(to[i], '#') << "round " << round << " wrote at " << i;
    }
  }
}

TEST_P(VectorLineWorkTest, BlankRemovalKeepsEdgeLines) {
  const struct {
    std::string line, kept;
    size_t leading, inner, trailing;
  } cases[] = {
      {"", "", 0, 0, 0},
      {std::string(100, ' '), "", 100, 0, 0},
      {std::string(31, ' ') + "x" + std::string(32, ' '), "x", 31, 0, 32},
      {"x" + std::string(64, ' ') + "y", "xy", 0, 64, 0},
      {std::string(32, 'a'), std::string(32, 'a'), 0, 0, 0},
      {std::string("a\0 b", 4), std::string("a\0b", 3), 0, 1, 0},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    const BlankCounts got = remove_all_blanks(line);
    EXPECT_EQ(line, c.kept);
    EXPECT_EQ(got.leading, c.leading);
    EXPECT_EQ(got.inner, c.inner);
    EXPECT_EQ(got.trailing, c.trailing);
  }
}

// The run of whole ordinary lines as its rules state it, a byte at a
// time.
StrippedLines plain_strip_lines(const std::string& bytes, size_t longest, std::string& out) {
  StrippedLines run;
  size_t at = 0;
  for (;;) {
    const size_t stop = bytes.find_first_of(std::string("\r\n\0\x1a", 4), at);
    if (stop == std::string::npos || bytes[stop] != '\r' || stop + 1 >= bytes.size() ||
        bytes[stop + 1] != '\n' || stop - at > longest) {
      break;
    }
    std::string line = bytes.substr(at, stop - at);
    const BlankCounts counts = plain_removal(line);
    ++run.lines;
    run.longest = std::max(run.longest, stop - at);
    run.leading += counts.leading;
    run.inner += counts.inner;
    run.trailing += counts.trailing;
    run.last_kept = line.size();
    if (line.empty()) {
      ++run.empty;
    } else {
      out += line + "\r\n";
    }
    at = stop + 2;
  }
  run.taken = at;
  run.written = out.size();
  return run;
}

// The run of whole lines on `bytes`, put `offset` bytes into a buffer
// whose bytes past them are not blanks, against the plain run: the same
// bytes, counts and line ends, nothing written past the write room.
void expect_run_as_plain(const std::string& bytes, size_t longest, size_t offset,
                         const std::string& trace) {
  std::vector<char> from(offset + bytes.size() + kernel_slack, 'x');
  std::copy(bytes.begin(), bytes.end(), from.begin() + static_cast<std::ptrdiff_t>(offset));
  std::vector<char> to(bytes.size() + kernel_slack + 64, '#');
  const char* begin = from.data() + offset;
  std::vector<uint16_t> ends(bytes.size() / 2 + 1);
  const StrippedLines got = line_kernels().strip_lines(begin, begin + bytes.size(), to.data(),
                                                       longest, ends.data(), 7);
  std::string want_bytes;
  const StrippedLines want = plain_strip_lines(bytes, longest, want_bytes);
  ASSERT_EQ(got.taken, want.taken) << trace;
  ASSERT_EQ(std::string(to.data(), got.written), want_bytes) << trace;
  EXPECT_EQ(got.lines, want.lines) << trace;
  EXPECT_EQ(got.empty, want.empty) << trace;
  EXPECT_EQ(got.leading, want.leading) << trace;
  EXPECT_EQ(got.inner, want.inner) << trace;
  EXPECT_EQ(got.trailing, want.trailing) << trace;
  EXPECT_EQ(got.longest, want.longest) << trace;
  EXPECT_EQ(got.last_kept, want.last_kept) << trace;
  for (size_t k = 0, at = 0; at < want_bytes.size(); ++k) {
    at = want_bytes.find('\n', at) + 1;
    ASSERT_EQ(ends[k], at + 7) << trace << " line " << k;
  }
  for (size_t i = got.written + kernel_slack; i < to.size(); ++i) {
    ASSERT_EQ(to[i], '#') << trace << " wrote at " << i;
  }
}

// A line of `length` bytes of one kind: kept bytes only, blanks only,
// runs of blanks at both ends and inside, or blanks and kept bytes in
// turn.
std::string line_of_kind(int kind, size_t length) {
  std::string line;
  for (size_t i = 0; i < length; ++i) {
    bool blank = false;
    switch (kind) {
      case 0: blank = false; break;
      case 1: blank = true; break;
      case 2: blank = i < length / 3 || i >= length - length / 3 || i == length / 2; break;
      default: blank = i % 2 == 0; break;
    }
    line += blank ? ' ' : static_cast<char>('a' + i % 26);
  }
  return line;
}

// Lines ending at and about every vector boundary (the first line's
// length moves the second's end across them), runs of blanks across
// vectors, lines over many vectors and lines of blanks only, each
// followed by a line that ends the run in another way or not at all.
TEST_P(VectorLineWorkTest, RunOfWholeLinesAgreesWithThePlainRulesAboutEveryVectorBoundary) {
  const size_t seconds[] = {0, 1, 2, 30, 31, 32, 33, 62, 63, 64, 65, 66, 127, 128, 129, 200, 700};
  const std::string tails[] = {"",      "z\r\n", "  \r\n", "ab",   "a\rb\r\n", "a\nb\r\n",
                               "\r",    "\n",    std::string("a\0\r\n", 4), "a\x1a\r\n"};
  for (size_t first = 0; first <= 130; ++first) {
    for (int first_kind = 0; first_kind < 4; ++first_kind) {
      for (const size_t second : seconds) {
        const int second_kind = static_cast<int>((first + second) % 4);
        const std::string& tail = tails[(first * 7 + second) % std::size(tails)];
        const std::string bytes = line_of_kind(first_kind, first) + "\r\n" +
                                  line_of_kind(second_kind, second) + "\r\n" + tail;
        const std::string trace = "first " + std::to_string(first) + " kind " +
                                  std::to_string(first_kind) + " second " + std::to_string(second);
        expect_run_as_plain(bytes, 32766, first % 64, trace);
        if (::testing::Test::HasFatalFailure()) return;
        // The limit just below, at and above each line's length.
        for (const size_t longest : {first, second, second + 1}) {
          if (longest == 0) continue;
          expect_run_as_plain(bytes, longest - 1, 0, trace + " longest " + std::to_string(longest - 1));
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

// Runs of many passes: thousands of lines, some of them thousands of
// bytes long, blank lines in long runs, now and then a stop byte.
TEST_P(VectorLineWorkTest, LongRunsOfWholeLinesAgreeWithThePlainRules) {
  Random random{2027};
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    const size_t size = 2000 + random.next() % 40000;
    while (bytes.size() < size) {
      const uint32_t pick = random.next() % 20;
      const size_t length = pick == 0 ? random.next() % 5000 : random.next() % 90;
      const int kind = pick < 3 ? 1 : static_cast<int>(random.next() % 4);
      std::string line = line_of_kind(kind, length);
      if (kind >= 2) {
        for (char& byte : line) {
          if (byte != ' ' && random.next() % 4 == 0) byte = static_cast<char>(line_byte(random, 0));
        }
      }
      bytes += line + "\r\n";
    }
    if (round % 2 == 1) {
      constexpr char odd[] = {'\0', '\x1a', '\r', '\n'};
      bytes[random.next() % bytes.size()] = odd[random.next() % 4];
    }
    const size_t longest = round % 4 == 0 ? 100 + random.next() % 4000 : 32766;
    expect_run_as_plain(bytes, longest, random.next() % 64, "round " + std::to_string(round));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Each kind of byte (blank, CR, LF, NUL, 0x1A, an ordinary one) put at
// every offset of lines that cross three chunks of 64 and the vectors
// in them: lines of blanks only, blank runs at both ends, lines of one
// byte and none; at every start offset of a vector, the limit at and
// about the longest line.
TEST_P(VectorLineWorkTest, RunOfWholeLinesAgreesWithThePlainRulesForEveryByteAtEveryOffset) {
  const std::string lines = "  ab  c \r\n" + std::string(70, ' ') + "\r\n\r\nx\r\n" +
                            line_of_kind(2, 45) + "\r\n" + std::string(3, ' ') + "\r\n" +
                            line_of_kind(3, 33) + "\r\n" + line_of_kind(0, 31) + "\r\n";
  const char kinds[] = {' ', '\r', '\n', '\0', '\x1a', 'q'};
  for (const char kind : kinds) {
    for (size_t at = 0; at < lines.size(); ++at) {
      std::string bytes = lines;
      bytes[at] = kind;
      const std::string trace = "byte " + std::to_string(static_cast<int>(kind)) + " at " +
                                std::to_string(at);
      for (const size_t offset :
           {size_t{0}, size_t{1}, size_t{15}, size_t{31}, size_t{33}, size_t{63}}) {
        expect_run_as_plain(bytes, 32766, offset, trace + " offset " + std::to_string(offset));
        if (::testing::Test::HasFatalFailure()) return;
      }
      for (const size_t longest : {size_t{44}, size_t{45}, size_t{70}, size_t{71}}) {
        expect_run_as_plain(bytes, longest, at % 64, trace + " longest " + std::to_string(longest));
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Where a pass of the masks ends (masked_pass_bytes, and 2 KiB, where
// it ended before): short lines up to and across it,
// then a line that ends just before, at or after the length that makes
// it go by the line-by-line work (256), or one of blanks only; at every
// offset of a 64-byte chunk.
TEST_P(VectorLineWorkTest, RunOfWholeLinesAgreesWithThePlainRulesWherePassesEnd) {
  for (size_t before = 1900; before <= masked_pass_bytes + 152;
       before = before + 7 > 2200 && before < masked_pass_bytes - 148 ? masked_pass_bytes - 148
                                                                      : before + 7) {
    std::string bytes;
    for (size_t k = 0; bytes.size() < before; ++k) {
      bytes += line_of_kind(static_cast<int>(k % 4), k % 40) + "\r\n";
    }
    for (const size_t length :
         {size_t{190}, size_t{254}, size_t{255}, size_t{256}, size_t{257}, size_t{300}}) {
      for (const int kind : {0, 1, 2}) {
        const std::string run =
            bytes + line_of_kind(kind, length) + "\r\n" + line_of_kind(2, 20) + "\r\n";
        const std::string trace = "before " + std::to_string(bytes.size()) + " length " +
                                  std::to_string(length) + " kind " + std::to_string(kind);
        expect_run_as_plain(run, 32766, before % 64, trace);
        if (::testing::Test::HasFatalFailure()) return;
        expect_run_as_plain(run, length - 1, 0, trace + " longest below it");
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Deep in a run of short lines, past the first chunk and across the end
// of a pass, where the look ahead takes the chunks by its short way:
// a CR without its LF (also as the last byte of a chunk, with the next
// chunk's first byte no LF), an LF without its CR, a NUL or 0x1A at
// every offset; and a line longer than all before it, at every offset,
// with the limit at and below its length.
TEST_P(VectorLineWorkTest, RunOfWholeLinesAgreesWithThePlainRulesDeepInARunOfShortLines) {
  std::string lines;
  for (size_t k = 0; lines.size() < masked_pass_bytes + 300; ++k) {
    lines += line_of_kind(static_cast<int>(k % 4), k % 37) + "\r\n";
  }
  // The first 600 bytes, and from 300 before the pass's end on.
  for (size_t at = 0; at < lines.size(); at = at == 599 ? masked_pass_bytes - 300 : at + 1) {
    for (const char odd : {'\r', '\n', '\0', '\x1a'}) {
      std::string bytes = lines;
      if (bytes[at] == '\r' || bytes[at] == '\n') {
        if (odd == '\r' || odd == '\n') continue;  // the pair broken below
      }
      bytes[at] = odd;
      const std::string trace =
          "byte " + std::to_string(static_cast<int>(odd)) + " at " + std::to_string(at);
      ASSERT_NO_FATAL_FAILURE(expect_run_as_plain(bytes, 32766, at % 2, trace));
    }
    if (lines[at] == '\r') {
      // The CR kept, its LF turned into another byte.
      std::string bytes = lines;
      bytes[at + 1] = 'q';
      ASSERT_NO_FATAL_FAILURE(
          expect_run_as_plain(bytes, 32766, 0, "LF turned at " + std::to_string(at + 1)));
      // The CR as the last byte of a chunk: the bytes start so that it is.
      ASSERT_NO_FATAL_FAILURE(expect_run_as_plain(bytes, 32766, 63 - at % 64,
                                                  "LF turned at a chunk's start " +
                                                      std::to_string(at + 1)));
    }
  }
  const std::string longer = line_of_kind(2, 50) + "\r\n";
  for (size_t at = 0; at < lines.size();
       at = at >= 600 && at < masked_pass_bytes - 300 ? masked_pass_bytes - 300 : at + 1 + at % 3) {
    const size_t line_start = lines.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t cut = line_start == std::string::npos || at == 0 ? 0 : line_start + 1;
    const std::string bytes = lines.substr(0, cut) + longer + lines.substr(cut);
    const std::string trace = "longer line at " + std::to_string(cut);
    for (const size_t longest : {size_t{50}, size_t{49}, size_t{36}}) {
      ASSERT_NO_FATAL_FAILURE(expect_run_as_plain(bytes, longest, at % 64,
                                                  trace + " longest " + std::to_string(longest)));
    }
  }
}

TEST_P(VectorLineWorkTest, RunOfWholeLinesAgreesWithThePlainRulesAtEveryOffset) {
  Random random{31337};
  for (int round = 0; round < 1500; ++round) {
    // Lines of every length about the vector widths, CR LF ended; now and
    // then a stop byte of another kind, or a CR without its LF, put at a
    // random offset, which the run must stop before.
    std::string bytes;
    const size_t size = random.next() % 1200;
    while (bytes.size() < size) {
      const size_t length = random.next() % 8 == 0 ? random.next() % 300 : random.next() % 70;
      const unsigned density = random.next() % 8;
      for (size_t i = 0; i < length; ++i) {
        const bool blank = density == 7 || (density > 0 && random.next() % 8 < density);
        bytes += blank ? ' ' : static_cast<char>(line_byte(random, 0));
      }
      bytes += "\r\n";
    }
    if (round % 2 == 1 && !bytes.empty()) {
      constexpr char odd[] = {'\0', '\x1a', '\r', '\n'};
      bytes[random.next() % bytes.size()] = odd[random.next() % 4];
    }
    const size_t longest = round % 3 == 0 ? random.next() % 100 : 32766;
    const size_t offset = random.next() % 64;
    ASSERT_NO_FATAL_FAILURE(
        expect_run_as_plain(bytes, longest, offset, "round " + std::to_string(round)));
  }
}

TEST_P(VectorLineWorkTest, LinesReadAgreeWithThePlainRulesAcrossBlocks) {
  Random random{777};
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const size_t length = random.next() % 3000;
    const unsigned stops = 1 + random.next() % 12;
    while (bytes.size() < length) {
      // CR LF line ends mostly, the other stop bytes now and then.
      if (random.next() % 30 == 0) {
        bytes += "\r\n";
      } else {
        bytes += static_cast<char>(line_byte(random, stops));
      }
    }
    if (round % 3 != 0) {  // 0x1A ends a disk file's text: seldom, so lines follow
      for (char& c : bytes) {
        if (c == '\x1a' && random.next() % 4 != 0) c = 'z';
      }
    }
    for (bool disk : {true, false}) {
      ThrowingFailureSink failures;
      MemoryFileSystem fs;
      TextStore store(failures);
      TextFiles files(fs, store, failures);
      fs.add_folder("C:\\WORK");
      fs.set_current_directory("WORK");
      fs.add_device("AUX", false, true);  // a pipe where a serial port would be
      if (disk) {
        fs.add_file("C:\\WORK\\IN.TXT", bytes);
      } else {
        fs.set_device_input("AUX", bytes);
      }
      files.open_file("I", 1, Text(store, disk ? "in.txt" : "aux"));
      std::vector<std::string> lines;
      Text line(store);
      while (files.at_end_of_file(1) == 0) {
        files.read_line(1, line);
        lines.emplace_back(line.view());
      }
      ASSERT_EQ(lines, plain_lines(bytes, disk)) << "round " << round << " disk " << disk;
      if (!disk) {  // a stream goes by blocks, not bytes
        EXPECT_LE(fs.calls(MemoryFileSystem::Call::read),
                  static_cast<int>(bytes.size() / disk_buffer_size + 2));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryLevelHere, VectorLineWorkTest,
                         ::testing::ValuesIn(kernel_levels_here().begin(),
                                             kernel_levels_here().end()),
                         level_name);

}  // namespace
}  // namespace despacer
