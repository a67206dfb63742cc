// How many lines of a file go each way through the stripping loop (in
// batches of whole lines, alone in one pass, alone by the removals one
// by one): a whole run of despacer on the in-memory platform, the file's
// bytes given on standard input.
//
//   despacer_block_share < FILE
#include <cstdint>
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
  const auto share = [total](uint64_t lines) {
    return 100.0 * static_cast<double>(lines) / static_cast<double>(total);
  };
  const LinesTaken& taken = run.taken;
  std::printf(
      "%llu of %llu lines in batches (%.2f %%), %llu alone in one pass "
      "(%.2f %%), %llu by the removals (%.2f %%)\n",
      static_cast<unsigned long long>(taken.in_batches), total, share(taken.in_batches),
      static_cast<unsigned long long>(taken.in_one_pass), share(taken.in_one_pass),
      static_cast<unsigned long long>(taken.by_removals), share(taken.by_removals));
  return 0;
}
