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
#include "support/test_platform.h"

int main() {
  using namespace despacer;
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  testing::TestPlatform host;
  host.files.add_folder("C:\\WORK");
  host.files.set_current_directory("WORK");
  host.files.add_file("C:\\WORK\\IN.TXT", input);
  host.process.set_command_tail("in.txt out.txt");
  Runtime runtime(host.platform);
  runtime.ends.start();
  Despacer despacer(runtime, {.level = StrippingLevel::batches});
  const int status = testing::exit_status_of([&] { despacer.run(); });
  const std::string& shown = host.console.output();
  const size_t at = shown.find("Total/Left/Mid/Right/Empty=");
  if (status != 0 || at == std::string::npos) {
    std::fprintf(stderr, "despacer_block_share: the run ended with %d\n", status);
    return 1;
  }
  const unsigned long long total = std::stoull(shown.substr(at + 27));
  std::printf("%llu of %llu lines in batches (%.1f %%)\n",
              static_cast<unsigned long long>(despacer.lines_in_batches()), total,
              100.0 * static_cast<double>(despacer.lines_in_batches()) / static_cast<double>(total));
  return 0;
}
