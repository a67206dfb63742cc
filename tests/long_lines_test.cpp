// Long lines near the limits of the text store and of a text: the lines
// level (one pass whenever every removal fits beside the line) and the
// batches against the removals one by one with their peak checks,
// which are the rule.
// Both must end alike: the same status, the same report at the same
// statement, the same output file.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "stripper/despacer.h"
#include "support/every_path.h"
#include "support/whole_run.h"

namespace despacer {
namespace {

using testing::EveryPath;
using testing::run_every_path;
using testing::run_whole;
using testing::RunSetting;
using testing::WholeRun;

struct Names {
  std::string input, output;  // as typed
  std::string input_path, output_path;
};

RunSetting placed(const Names& names) {
  RunSetting setting;
  setting.folders = {"C:\\WORK", "C:\\WORK\\SUB"};
  setting.input_name = names.input;
  setting.output_name = names.output;
  setting.input_path = names.input_path;
  setting.output_path = names.output_path;
  return setting;
}

// The names before the harness, for a row written against them.
using Outcome = WholeRun;
[[maybe_unused]] WholeRun run(const Names& names, const std::string& input,
                              StrippingPaths paths) {
  return run_whole(input, paths, placed(names));
}

// Lines of `length` bytes with their blanks where each removal's peak
// differs: inner only, at one end or both, none, blanks only.
std::vector<std::string> shapes(size_t n) {
  // Pieces of `count` bytes of a kind, one after the other.
  const auto line = [](std::initializer_list<std::pair<size_t, char>> pieces) {
    std::string bytes;
    for (const auto& [count, byte] : pieces) bytes.append(count, byte);
    return bytes;
  };
  const size_t half = (n - 3) / 2;
  return {
      line({{1, 'a'}, {n - 2, ' '}, {1, 'b'}}),
      line({{n / 2, 'a'}, {1, ' '}, {n - n / 2 - 1, 'a'}}),
      line({{1, ' '}, {n - 1, 'a'}}),
      line({{n - 1, 'a'}, {1, ' '}}),
      line({{1, ' '}, {n - 2, 'a'}, {1, ' '}}),
      line({{1, ' '}, {half, 'a'}, {1, ' '}, {n - 3 - half, 'a'}, {1, ' '}}),
      line({{n, 'a'}}),
      line({{n, ' '}}),
  };
}

TEST(LongLinesTest, EveryLengthAboutTheLimitsEndsAsTheRemovalsOneByOneEnd) {
  const std::vector<Names> all_names = {
      {"i", "o", "C:\\WORK\\I", "C:\\WORK\\O"},
      {"in.txt", "out.txt", "C:\\WORK\\IN.TXT", "C:\\WORK\\OUT.TXT"},
      {"sub\\longname.txt", "sub\\longout.txt", "C:\\WORK\\SUB\\LONGNAME.TXT",
       "C:\\WORK\\SUB\\LONGOUT.TXT"},
  };
  std::vector<size_t> lengths;
  for (size_t n = 19695; n < 19735; ++n) lengths.push_back(n);  // inner blanks
  for (size_t n = 29550; n < 29600; n += 3) lengths.push_back(n);  // blanks at an end
  for (size_t n = 32762; n < 32769; ++n) lengths.push_back(n);  // too long a text
  const std::vector<std::string> before = {"", "x y\r\n", std::string(20000, 'z') + "\r\n"};
  std::set<int> statuses;
  for (const Names& names : all_names) {
    for (size_t n : lengths) {
      const std::vector<std::string> lines = shapes(n);
      for (size_t shape = 0; shape < lines.size(); ++shape) {
        for (size_t lead = 0; lead < before.size(); ++lead) {
          const std::string input = before[lead] + lines[shape] + "\r\nend line\r\n";
          // With the names of the middle row, also from a pipe fed in
          // random pieces.
          const EveryPath every = run_every_path(
              input, {.batch_sizes = {SIZE_MAX},
                      .on_a_pipe = &names == &all_names[1],
                      .pieces_seed = static_cast<uint32_t>(n + shape + lead),
                      .setting = placed(names)});
          ASSERT_TRUE(every.alike()) << names.input << " length " << n << " shape " << shape
                                     << " after line " << lead << "\n" << every.differences;
          statuses.insert(every.rule.status);
        }
      }
    }
  }
  // Both sides of each limit were met: whole runs, 14 and 5.
  EXPECT_EQ(statuses, (std::set<int>{0, 5, 14}));
}

// On either side of the exact test: the longest line with inner blanks
// that the store lets through is stripped and written; one byte longer
// ends the run with 14 and keeps the lines before.
TEST(LongLinesTest, TheLongestLineThatFitsGoesThroughAndOneMoreByteEndsTheRun) {
  const Names names{"in.txt", "out.txt", "C:\\WORK\\IN.TXT", "C:\\WORK\\OUT.TXT"};
  const auto input = [](size_t n) {
    std::string bytes = "x y\r\na";
    bytes.append(n - 2, ' ');
    return bytes.append("b\r\n");
  };
  size_t longest = 0;
  for (size_t n = 19000; n < 20500; ++n) {
    if (run_whole(input(n), {}, placed(names)).status != 0) break;
    longest = n;
  }
  ASSERT_GT(longest, 19000u);
  ASSERT_LT(longest, 20499u);
  const WholeRun fits = run_whole(input(longest), {}, placed(names));
  EXPECT_EQ(fits.status, 0);
  EXPECT_EQ(fits.output, "xy\r\nab\r\n");
  const WholeRun too_long = run_whole(input(longest + 1), {}, placed(names));
  EXPECT_EQ(too_long.status, 14);
  EXPECT_NE(too_long.console.find("Platz f\x81r Zeichenkette nicht ausreichend"),
            std::string::npos);
  EXPECT_EQ(too_long.output, "xy\r\n");
}

}  // namespace
}  // namespace despacer
