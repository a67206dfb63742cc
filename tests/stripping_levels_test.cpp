// The stripping loop's levels do what they say: at the removals level
// every line goes by the removals one by one, at the lines level no
// line goes in a batch, at the batches level the ordinary lines do; all
// three end every run alike; and a run that names no level runs at the
// one the program was built with.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stripper/despacer.h"
#include "support/every_path.h"
#include "support/ordinary_lines.h"
#include "support/plain_line_rules.h"
#include "support/whole_run.h"

namespace despacer {
namespace {

using testing::EveryPath;
using testing::PathSweep;
using testing::run_every_path;
using testing::run_whole;
using testing::WholeRun;

// The names before the harness, for a row written against them.
using Outcome = WholeRun;
[[maybe_unused]] WholeRun run(const std::string& input, StrippingPaths paths,
                              std::optional<uint64_t> free = {}) {
  testing::RunSetting setting;
  setting.free_space = free;
  return run_whole(input, paths, setting);
}

uint64_t lines_taken(const LinesTaken& taken) {
  return taken.in_batches + taken.in_one_pass + taken.by_removals;
}

using testing::ordinary_lines;

struct Input {
  const char* what;
  std::string bytes;
  int status;
  // Whether every line fits beside its removals, so that the lines
  // level takes each in one pass.
  bool all_fit;
};

std::vector<Input> inputs() {
  std::string odd = ordinary_lines(2, 3000);
  for (size_t at = 7; at < odd.size(); at += 211) odd[at] = "\r\n\t\0"[at % 4];
  std::string long_ones = ordinary_lines(3, 2000);
  for (const size_t length : {size_t{700}, size_t{9000}, size_t{19000}}) {
    std::string line(length, 'w');
    line[length / 2] = ' ';
    long_ones += "  " + line + " \r\n" + ordinary_lines(4, 900);
  }
  // Its inner blank's removal finds no room in the text store: 14.
  std::string too_long = ordinary_lines(5, 1500) + "a" + std::string(25000, ' ') + "b\r\n";
  return {
      {"ordinary lines", ordinary_lines(1, 40000), 0, true},
      {"odd bytes among them", odd, 0, true},
      {"long lines among them", long_ones, 0, true},
      {"a line the store cannot strip", too_long, 14, false},
  };
}

TEST(StrippingLevelsTest, EachLevelTakesOnlyTheWaysItNamesAndAllEndAlike) {
  for (const Input& input : inputs()) {
    SCOPED_TRACE(input.what);
    const uint64_t lines = testing::plain_lines(input.bytes).size();
    const EveryPath every =
        run_every_path(input.bytes, {.batch_sizes = {SIZE_MAX}, .on_a_pipe = true});
    const WholeRun& removals = every.rule;
    const WholeRun& lines_alone = every.lines_alone();
    const WholeRun& batches = every.batched();
    EXPECT_EQ(removals.status, input.status) << removals;
    // The lines alone and the batches end as the removals one by one, on
    // the file and on a pipe.
    EXPECT_TRUE(every.alike()) << every.differences;

    // Every line by the removals one by one.
    EXPECT_EQ(removals.taken.in_batches, 0u);
    EXPECT_EQ(removals.taken.in_one_pass, 0u);
    EXPECT_EQ(removals.taken.by_removals, lines);

    // No line in a batch; one pass wherever the removals fit.
    EXPECT_EQ(lines_alone.taken.in_batches, 0u);
    EXPECT_EQ(lines_taken(lines_alone.taken), lines);
    EXPECT_EQ(lines_alone.taken.by_removals, input.all_fit ? 0u : 1u);

    // The ordinary lines in batches.
    EXPECT_EQ(lines_taken(batches.taken), lines);
    EXPECT_GT(batches.taken.in_batches, lines / 2);
  }
}

// The lines a batch leaves to the lines one at a time, as users meet
// them: a text file with LF line ends (read as one line, its LFs
// inside it), several of them one after the other, ordinary lines with
// NUL bytes among them, and long lines. Above the removals level each
// goes in one pass (their removals all fit), never by the removals one
// by one, and every level ends alike.
TEST(StrippingLevelsTest, TheLinesABatchLeavesGoInOnePass) {
  const auto with_lf_ends = [](uint32_t seed, size_t size) {
    std::string text = ordinary_lines(seed, size);
    std::string lf;
    for (size_t at = 0; at < text.size(); ++at) {
      if (text[at] != '\r') lf += text[at];
    }
    return lf + "end";  // a CR right after an LF would stay in the line
  };
  std::string nuls = ordinary_lines(8, 12000);
  for (size_t at = 5; at < nuls.size(); at += 97) {
    if (nuls[at] != '\r' && nuls[at] != '\n') nuls[at] = '\0';
  }
  std::string long_lines;
  for (const size_t length : {size_t{3000}, size_t{12000}, size_t{19000}}) {
    std::string line;
    while (line.size() < length) line += "  wo rd";
    long_lines += line + " \r\n";
  }
  const struct {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"a file with LF ends", with_lf_ends(9, 15000)},
      {"files with LF ends in a row", with_lf_ends(10, 6000) + "\r\n" + with_lf_ends(11, 9000) +
                                          "\r\n" + with_lf_ends(12, 3000) + "\r\n"},
      {"NUL bytes among the lines", nuls},
      {"long lines", long_lines},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const uint64_t lines = testing::plain_lines(row.bytes).size();
    const EveryPath every = run_every_path(row.bytes, {.on_a_pipe = true});
    ASSERT_EQ(every.rule.status, 0) << every.rule;
    EXPECT_TRUE(every.alike()) << every.differences;
    for (const WholeRun* run : {&every.lines_alone(), &every.batched()}) {
      EXPECT_EQ(run->lines(), lines);
      EXPECT_EQ(run->taken.by_removals, 0u) << *run;
      EXPECT_GT(run->taken.in_one_pass, 0u) << *run;
    }
  }
}

// A disk that runs full, at sizes about the output's: the same ends at
// every level, and below the batches no line in a batch.
TEST(StrippingLevelsTest, AFullDiskEndsAlikeAtEveryLevel) {
  const std::string input = ordinary_lines(6, 6000);
  for (uint64_t free = 0; free < 5000; free += 293) {
    SCOPED_TRACE(free);
    PathSweep sweep{.batch_sizes = {SIZE_MAX}};
    sweep.setting.free_space = free;
    const EveryPath every = run_every_path(input, sweep);
    EXPECT_EQ(every.rule.taken.in_batches + every.rule.taken.in_one_pass, 0u);
    EXPECT_TRUE(every.alike()) << every.differences;
    EXPECT_EQ(every.lines_alone().taken.in_batches, 0u);
  }
}

// The build's level (-DDESPACER_STRIPPING_LEVEL) is the default of every
// run that names none, the program's own included: a run with no level
// named takes the ways of that level alone.
TEST(StrippingLevelsTest, ARunThatNamesNoLevelRunsAtTheBuiltOne) {
  EXPECT_EQ(std::string_view(testing::level_name(built_stripping_level)),
            DESPACER_BUILT_STRIPPING_LEVEL);
  const std::string input = ordinary_lines(7, 20000);
  const uint64_t lines = testing::plain_lines(input).size();
  const WholeRun unnamed = run_whole(input, {});
  ASSERT_EQ(unnamed.status, 0);
  EXPECT_EQ(lines_taken(unnamed.taken), lines);
  switch (built_stripping_level) {
    case StrippingLevel::removals:
      EXPECT_EQ(unnamed.taken.by_removals, lines);
      break;
    case StrippingLevel::lines:
      EXPECT_EQ(unnamed.taken.in_batches, 0u);
      EXPECT_EQ(unnamed.taken.in_one_pass, lines);
      break;
    case StrippingLevel::batches:
      EXPECT_GT(unnamed.taken.in_batches, lines / 2);
      break;
  }
}

}  // namespace
}  // namespace despacer
