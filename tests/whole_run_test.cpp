// The whole-run harness reads what a run ends with as the console shows
// it (the counts, the report, its address), tells where two runs part,
// and its tester runs every way it names, the pipe fed in pieces
// included.
#include "support/whole_run.h"

#include <gtest/gtest.h>

#include <string>

#include "support/every_path.h"

namespace despacer {
namespace {

using testing::EveryPath;
using testing::run_every_path;
using testing::run_whole;
using testing::RunSetting;
using testing::WholeRun;

TEST(WholeRunTest, ARunThatEndsNormallyGivesItsCountsAndNoReport) {
  const WholeRun run = run_whole("a b\r\n\r\n x \r\n", testing::at_removals);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.counts(), "3/1/1/1/1");
  EXPECT_EQ(run.report(), "");
  EXPECT_EQ(run.address(), "");
  EXPECT_EQ(run.output, "ab\r\nx\r\n");
  EXPECT_EQ(run.lines(), 3u);
  EXPECT_EQ(run.taken.by_removals, 3u);
}

TEST(WholeRunTest, ARefusedOutputGivesItsReportAndAddress) {
  RunSetting setting;
  setting.files = {{"C:\\WORK\\OUT.TXT", "precious\r\n"}};
  const WholeRun run = run_whole("a b\r\n", {}, setting);
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.counts(), "");
  EXPECT_EQ(run.report(),
            "STOP in Zeile Keine Zeilennummer in Modul DESPACER an Adresse 1000:009D");
  EXPECT_EQ(run.address(), "1000:009D");
  EXPECT_EQ(run.output, "precious\r\n");
}

TEST(WholeRunTest, TheDifferenceNamesWhereTwoRunsPart) {
  const WholeRun one = run_whole("a b\r\n", {});
  const WholeRun other = run_whole("a  b\r\n", {});
  EXPECT_EQ(testing::difference(one, one), "");
  const std::string parted = testing::difference(one, other);
  EXPECT_NE(parted.find("counts 1/0/1/0/0, not 1/0/2/0/0"), std::string::npos) << parted;
  EXPECT_EQ(parted.find("output"), std::string::npos) << parted;  // both "ab"
  EXPECT_EQ(parted.find("status"), std::string::npos) << parted;
}

TEST(WholeRunTest, TheTesterRunsEveryWayItNamesOnTheFileAndOnThePipe) {
  std::string input;
  for (int k = 0; k < 400; ++k) input += " word " + std::to_string(k) + "  x \r\n";
  const EveryPath every = run_every_path(input, {.batch_sizes = {7, SIZE_MAX}, .on_a_pipe = true});
  EXPECT_TRUE(every.alike()) << every.differences;
  ASSERT_EQ(every.runs.size(), 6u);  // the lines alone and two batch sizes, twice
  EXPECT_EQ(every.runs.back().way, "pipe, batches");
  EXPECT_EQ(every.rule.taken.by_removals, 400u);
  EXPECT_GT(every.batched().lines_in_batches, 200u);
  // The pipe brings the same lines: the same output and counts.
  EXPECT_EQ(every.pipe_rule.output, every.rule.output);
  EXPECT_EQ(every.pipe_rule.counts(), "400/400/1200/400/0");
  EXPECT_NE(every.pipe_rule.console.find("Input:  AUX"), std::string::npos)
      << every.pipe_rule.console;
}

}  // namespace
}  // namespace despacer
