// The one place to ask "do all paths agree?": an input run at every
// stripping level and batch size, and where it applies on a pipe fed in
// random pieces as well as on a file, each run held to the removals
// one by one on the same way in (the rule): the same status, console
// (counts, report, address) and output bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/whole_run.h"

namespace despacer::testing {

// Batch sizes that put a batch boundary after every line, or in the
// middle of lines, and the buffers' own.
inline const std::vector<size_t> every_batch_size = {1, 7, 61, SIZE_MAX};

struct PathSweep {
  std::vector<size_t> batch_sizes = every_batch_size;
  // Whether the lines level is run too (it is held to the rule as well).
  bool lines_level = true;
  // Whether the input is also read from a pipe (a stream device, AUX
  // where a serial port would be), fed in pieces of 1 to `largest_piece`
  // bytes drawn from `pieces_seed`; there it is held to the removals one
  // by one on the pipe.
  bool on_a_pipe = false;
  uint32_t pieces_seed = 1;
  size_t largest_piece = 700;
  RunSetting setting{};
};

struct PathRun {
  std::string way;  // "lines", "batches of 61", "pipe, batches"
  StrippingPaths paths;
  bool on_a_pipe = false;
  WholeRun run;
};

struct EveryPath {
  WholeRun rule;       // the removals one by one, on the file
  WholeRun pipe_rule;  // and on the pipe, where it was run
  std::vector<PathRun> runs;
  // Every run that did not end as its rule, with where it parted.
  std::string differences;

  bool alike() const { return differences.empty(); }
  // The run on the file in batches of at most `bytes` (the buffers'
  // own by default); the rule where there was none.
  const WholeRun& batched(size_t bytes = SIZE_MAX) const {
    for (const PathRun& tried : runs) {
      if (!tried.on_a_pipe && tried.paths.level == StrippingLevel::batches &&
          tried.paths.batch_bytes == bytes) {
        return tried.run;
      }
    }
    return rule;
  }
  const WholeRun& lines_alone() const {
    for (const PathRun& tried : runs) {
      if (!tried.on_a_pipe && tried.paths.level == StrippingLevel::lines) return tried.run;
    }
    return rule;
  }
};

// Pieces of 1 to `largest` bytes, enough of them to feed `size` bytes.
inline std::vector<size_t> random_pieces(uint32_t seed, size_t largest, size_t size) {
  std::vector<size_t> pieces;
  size_t fed = 0;
  while (fed < size || pieces.empty()) {
    seed = seed * 1103515245u + 12345u;
    const size_t piece = 1 + (seed >> 8) % largest;
    pieces.push_back(piece);
    fed += piece;
  }
  return pieces;
}

inline std::string batch_way(const StrippingPaths& paths) {
  if (paths.level != StrippingLevel::batches) return level_name(paths.level);
  if (paths.batch_bytes == SIZE_MAX) return "batches";
  return "batches of " + std::to_string(paths.batch_bytes);
}

inline EveryPath run_every_path(const std::string& input, const PathSweep& sweep = {}) {
  std::vector<StrippingPaths> others;
  if (sweep.lines_level) others.push_back(at_lines);
  for (const size_t bytes : sweep.batch_sizes) others.push_back(batches_of(bytes));

  EveryPath every;
  const auto held_to = [&every](PathRun tried, const WholeRun& rule) {
    const std::string parted = difference(tried.run, rule);
    if (!parted.empty()) {
      every.differences += "-- " + tried.way + " against the removals one by one:\n" + parted;
    }
    every.runs.push_back(std::move(tried));
  };
  every.rule = run_whole(input, at_removals, sweep.setting);
  for (const StrippingPaths& paths : others) {
    held_to({batch_way(paths), paths, false, run_whole(input, paths, sweep.setting)}, every.rule);
  }
  if (sweep.on_a_pipe) {
    RunSetting piped = sweep.setting;
    piped.input_name = "aux";
    piped.input_path.clear();
    const auto feed = sweep.setting.prepare;
    const std::vector<size_t> pieces =
        random_pieces(sweep.pieces_seed, sweep.largest_piece, input.size());
    piped.prepare = [feed, &input, pieces](TestPlatform& host) {
      host.files.add_device("AUX", false, true);
      host.files.set_device_input("AUX", input);
      host.files.set_device_read_sizes("AUX", pieces);
      if (feed) feed(host);
    };
    every.pipe_rule = run_whole(input, at_removals, piped);
    for (const StrippingPaths& paths : others) {
      held_to({"pipe, " + batch_way(paths), paths, true, run_whole(input, paths, piped)},
              every.pipe_rule);
    }
  }
  return every;
}

}  // namespace despacer::testing
