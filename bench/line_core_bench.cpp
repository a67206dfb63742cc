// The per-line core in bytes per second, at every vector level this
// processor has: lines found in 512-byte blocks, their blanks taken out
// (in one pass into the output for a line that lies whole in its block),
// the kept bytes and CR LF put in a 64 KiB output buffer; and the run of
// whole lines in 64 KiB batches (`*_batches`). No files, no store.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "services/text_file_lines.h"
#include "kernels/line_kernels.h"
#include "stripper/blank_removal.h"

namespace {

using namespace despacer;

// The ordinary corpus's kind of lines, made here the same way each time.
std::string sample(bool long_lines) {
  uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 16);
  };
  const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over",
                         "a",   "lazy",  "dog",   "und", "die",   "Katze"};
  std::string bytes;
  while (bytes.size() < (long_lines ? 4u << 20 : 1u << 20)) {
    std::string line;
    if (long_lines) {
      while (line.size() < 19000) line += {static_cast<char>('a' + next() % 26), ' '};
    } else {
      if (next() % 100 < 20) line = "    ";
      for (uint32_t i = 0, n = next() % 12; i < n; ++i) {
        line += words[next() % 12];
        line += next() % 100 < 10 ? "  " : " ";
      }
    }
    bytes += line + "\r\n";
  }
  return bytes;
}

void strip_all(benchmark::State& state, bool long_lines) {
  use_kernel_level(*kernel_levels_here()[static_cast<size_t>(state.range(0))]);
  const std::string input = sample(long_lines);
  std::array<uint8_t, disk_buffer_size + kernel_slack> block{};
  std::vector<uint8_t> out(65536);
  std::string line;
  line.reserve(32767 + 64);
  size_t kept_total = 0;
  for (auto _ : state) {
    size_t out_fill = 0;
    for (size_t at = 0; at < input.size(); at += disk_buffer_size) {
      const size_t fill = std::min(disk_buffer_size, input.size() - at);
      std::memcpy(block.data(), input.data() + at, fill);
      const uint8_t* from = block.data();
      const uint8_t* end = block.data() + fill;
      while (from < end) {
        const uint8_t* stop = find_line_stop(from, end, true);
        // A line that lies whole in the block, CR LF and all, goes
        // straight into the output without its blanks, as the program
        // takes it.
        if (line.empty() && end - stop >= 2 && stop[0] == carriage_return &&
            stop[1] == line_feed) {
          const auto length = static_cast<size_t>(stop - from);
          // A block went out.
          if (out_fill + length + 2 + kernel_slack > out.size()) out_fill = 0;
          const StrippedCopy copy = copy_without_blanks(reinterpret_cast<const char*>(from),
                                                        length, reinterpret_cast<char*>(out.data() + out_fill));
          out[out_fill + copy.kept] = carriage_return;
          out[out_fill + copy.kept + 1] = line_feed;
          out_fill += copy.kept + 2;
          kept_total += copy.kept;
          from = stop + 2;
          continue;
        }
        line.append(reinterpret_cast<const char*>(from), static_cast<size_t>(stop - from));
        if (stop == end) break;
        from = stop + 1;
        if (*stop != carriage_return) continue;
        if (from < end && *from == line_feed) ++from;
        remove_all_blanks(line);
        // A block went out.
        if (out_fill + line.size() + 2 + kernel_slack > out.size()) out_fill = 0;
        std::memcpy(out.data() + out_fill, line.data(), line.size());
        out[out_fill + line.size()] = carriage_return;
        out[out_fill + line.size() + 1] = line_feed;
        out_fill += line.size() + 2;
        kept_total += line.size();
        line.clear();
      }
    }
    benchmark::DoNotOptimize(out);
  }
  benchmark::DoNotOptimize(kept_total);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  use_kernel_level(best_kernel_level());
}

// The run of whole lines (line_kernels.h: strip_lines) over the same
// lines in windows of 64 KiB, as the program's batches take them.
void strip_batches(benchmark::State& state, bool long_lines) {
  use_kernel_level(*kernel_levels_here()[static_cast<size_t>(state.range(0))]);
  std::string input = sample(long_lines);
  const size_t size = input.size();
  input.resize(size + kernel_slack);
  constexpr size_t window = 65536;
  std::vector<char> out(window + kernel_slack);
  std::vector<uint16_t> ends(window / 2 + 1);
  uint64_t lines = 0;
  for (auto _ : state) {
    for (size_t at = 0; at < size;) {
      const size_t count = std::min(window, size - at);
      const StrippedLines run = line_kernels().strip_lines(input.data() + at, input.data() + at + count,
                                                           out.data(), 32766, ends.data(), 0);
      if (run.lines == 0) {
        state.SkipWithError("no whole line in a window");
        break;
      }
      at += run.taken;
      lines += run.lines;
    }
    benchmark::DoNotOptimize(out);
  }
  benchmark::DoNotOptimize(lines);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  use_kernel_level(best_kernel_level());
}

void levels(benchmark::internal::Benchmark* bench) {
  // Each level here by its place among them.
  for (size_t k = 0; k < kernel_levels_here().size(); ++k) bench->Arg(static_cast<int64_t>(k));
  bench->ArgName("level");
}

void ordinary_lines(benchmark::State& state) { strip_all(state, false); }
void long_lines(benchmark::State& state) { strip_all(state, true); }

void ordinary_batches(benchmark::State& state) { strip_batches(state, false); }
void long_batches(benchmark::State& state) { strip_batches(state, true); }

BENCHMARK(ordinary_lines)->Apply(levels);
BENCHMARK(long_lines)->Apply(levels);
BENCHMARK(ordinary_batches)->Apply(levels);
BENCHMARK(long_batches)->Apply(levels);

}  // namespace

BENCHMARK_MAIN();
