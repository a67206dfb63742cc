// The run of whole lines alone (line_kernels.h: strip_lines), at one
// kernel level, over a file in windows of 64 KiB as the program's
// batches take them, the kept lines written to OUTPUT: for callgrind's
// count of the instructions a line at each level (bench/run). The file
// must be whole ordinary lines, each CR LF ended.
//
//   despacer_batch_lines LEVEL INPUT OUTPUT
//   despacer_batch_lines --levels        the levels here, one a line
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kernels/line_kernels.h"

int main(int argc, char** argv) {
  using namespace despacer;
  if (argc == 2 && std::strcmp(argv[1], "--levels") == 0) {
    for (const KernelLevel* here : kernel_levels_here()) std::printf("%s\n", here->name);
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: despacer_batch_lines LEVEL INPUT OUTPUT\n");
    return 2;
  }
  const KernelLevel* level = nullptr;
  for (const KernelLevel* here : kernel_levels_here()) {
    if (std::strcmp(here->name, argv[1]) == 0) level = here;
  }
  if (level == nullptr) {
    std::fprintf(stderr, "despacer_batch_lines: no level %s on this processor\n", argv[1]);
    return 2;
  }
  use_kernel_level(*level);
  // The file read whole in one read, into room not filled first (its
  // filling would count as much as the kernel).
  std::FILE* in = std::fopen(argv[2], "rb");
  if (in == nullptr || std::fseek(in, 0, SEEK_END) != 0) {
    std::perror("despacer_batch_lines");
    return 1;
  }
  const auto size = static_cast<size_t>(std::ftell(in));
  std::rewind(in);
  const std::unique_ptr<char[]> input(new char[size + kernel_slack]);
  if (std::fread(input.get(), 1, size, in) != size) {
    std::perror("despacer_batch_lines");
    return 1;
  }
  std::fclose(in);
  constexpr size_t window = 65536;
  std::vector<char> output(window + kernel_slack);
  std::vector<uint16_t> ends(window / 2 + 1);
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::perror("despacer_batch_lines");
    return 1;
  }
  uint64_t lines = 0;
  for (size_t at = 0; at < size;) {
    const size_t count = std::min(window, size - at);
    const StrippedLines run = line_kernels().strip_lines(input.get() + at, input.get() + at + count,
                                                         output.data(), 32766, ends.data(), 0);
    if (run.lines == 0) {
      std::fprintf(stderr, "despacer_batch_lines: no whole ordinary line at byte %zu\n", at);
      return 1;
    }
    if (std::fwrite(output.data(), 1, run.written, out) != run.written) return 1;
    at += run.taken;
    lines += run.lines;
  }
  if (std::fclose(out) != 0) return 1;
  std::printf("%llu lines\n", static_cast<unsigned long long>(lines));
  return 0;
}
