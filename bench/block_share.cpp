// How many lines of a file go in batches of whole lines, and how many
// one at a time: a whole run of despacer on the in-memory platform, the
// file's bytes given on standard input.
//
//   despacer_block_share < FILE
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "stripper/despacer.h"
#include "support/whole_run.h"

int main() {
  using namespace despacer;
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const testing::WholeRun run = testing::run_whole(input, testing::at_batches);
  if (run.status != 0 || run.counts().empty()) {
    std::fprintf(stderr, "despacer_block_share: the run ended with %d\n", run.status);
    return 1;
  }
  const unsigned long long total = std::stoull(run.counts());
  std::printf("%llu of %llu lines in batches (%.1f %%)\n",
              static_cast<unsigned long long>(run.lines_in_batches), total,
              100.0 * static_cast<double>(run.lines_in_batches) / static_cast<double>(total));
  return 0;
}
