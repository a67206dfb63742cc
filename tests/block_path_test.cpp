// Batches of whole lines against the lines one at a time and the
// removals one by one, which are the rule: on the same inputs, at every
// batch boundary and at every offset of each byte that sends a line
// back to the per-line path, the output file, the console (the five
// counts, any report and its address) and the status are the same.
#include <gtest/gtest.h>

#include "platform/buffered_file.h"
#include "platform/read_ahead.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "stripper/despacer.h"
#include "services/text_files.h"
#include "support/every_path.h"
#include "support/ordinary_lines.h"
#include "support/raised_error.h"
#include "support/sanitizers.h"
#include "support/whole_run.h"

namespace despacer {
namespace {

using testing::at_lines;
using testing::EveryPath;
using testing::PathSweep;
using testing::run_every_path;
using testing::run_whole;
using testing::WholeRun;

// The names of this file's own set-up before the harness took its
// place, kept so that a row written against them still reads as it did.
using Outcome = WholeRun;
using Setting = testing::RunSetting;
using testing::batches_of;
[[maybe_unused]] const StrippingPaths one_at_a_time = testing::at_lines;
[[maybe_unused]] const StrippingPaths in_batches = testing::at_batches;
[[maybe_unused]] const std::vector<size_t>& batch_sizes = testing::every_batch_size;
[[maybe_unused]] WholeRun run(const std::string& input, StrippingPaths paths,
                              const Setting& setting = {}) {
  return run_whole(input, paths, setting);
}

// On a disk that holds `free` bytes (keeping the room it promises or
// not), the run at every level, with batches of each size, ends as the
// removals one by one end it: the same status, console and output.
// Gives the status.
int expect_full_disk_ends_alike(const std::string& input, uint64_t free, bool kept,
                                const std::vector<size_t>& batches) {
  PathSweep sweep{.batch_sizes = batches};
  sweep.setting.free_space = free;
  sweep.setting.reservations_kept = kept;
  const EveryPath every = run_every_path(input, sweep);
  EXPECT_TRUE(every.alike()) << "free " << free << " kept " << kept << "\n" << every.differences;
  return every.rule.status;
}

using testing::ordinary_lines;

TEST(BlockPathTest, MostOrdinaryLinesGoInBatchesAndTheOutputIsTheSame) {
  const std::string input = ordinary_lines(1, 1600);
  // On a file, and on a pipe fed in random pieces.
  const EveryPath every = run_every_path(input, {.on_a_pipe = true});
  EXPECT_TRUE(every.alike()) << every.differences;
  // No 0x1A among them: the pipe gives what the file gives.
  EXPECT_EQ(every.pipe_rule.output, every.rule.output) << every.pipe_rule;
  EXPECT_EQ(every.pipe_rule.counts(), every.rule.counts()) << every.pipe_rule;
  EXPECT_EQ(every.lines_alone().lines_in_batches, 0u);
  const WholeRun& batched = every.batched();
  EXPECT_EQ(batched.status, 0);
  // Only the lines about the buffers' edges go one at a time.
  const size_t lines = static_cast<size_t>(std::count(input.begin(), input.end(), '\n'));
  EXPECT_GT(batched.lines_in_batches, lines * 3 / 4) << lines;
}

// Each byte that sends a line back to the per-line path, at every
// offset, with batch boundaries everywhere.
TEST(BlockPathTest, EveryOffsetOfEachFallbackByteEndsAsTheLinesOneAtATime) {
  const std::string base = ordinary_lines(2, 1100);
  for (const char odd : {'\x1a', '\0', '\r', '\n'}) {
    for (size_t at = 0; at < base.size(); ++at) {
      std::string input = base;
      input[at] = odd;
      // On the file, and on a pipe fed in random pieces (where 0x1A is
      // an ordinary byte).
      const EveryPath every =
          run_every_path(input, {.on_a_pipe = true, .pieces_seed = static_cast<uint32_t>(at)});
      ASSERT_TRUE(every.alike()) << "byte " << int{odd} << " at " << at << "\n"
                                 << every.differences;
    }
  }
}

// A line too long for a batch (longer than a buffer) and one too long
// for a text (5), at every line boundary.
TEST(BlockPathTest, ATooLongLineAtEveryLineEndsAsTheLinesOneAtATime) {
  const std::string base = ordinary_lines(3, 1100);
  for (const size_t length : {size_t{700}, size_t{32767}}) {
    std::string long_line(length, 'q');
    long_line[length / 3] = ' ';
    for (size_t at = 0; at <= base.size(); at = base.find('\n', at) + 1) {
      const std::string input = base.substr(0, at) + long_line + "\r\n" + base.substr(at);
      const EveryPath every = run_every_path(input, {.on_a_pipe = true});
      ASSERT_TRUE(every.alike()) << "length " << length << " at " << at << "\n"
                                 << every.differences;
      if (at == base.size()) break;
    }
  }
}

// The line's text after a batch holds the room of the batch's last line,
// as after the lines one at a time: the longest line, read while it
// still holds that room, fits only when the batch gave back the room of
// the long line before it (which leaves room in both buffers for it).
TEST(BlockPathTest, ALongLineAfterABatchFindsTheRoomTheLinesOneAtATimeLeave) {
  for (const std::string& last : {std::string("abc"), std::string("  "), std::string()}) {
    const std::string input = std::string(32000, 'x') + "\r\nab cd\r\n e f \r\n" + last +
                              "\r\n" + std::string(32766, 'y') + "\r\nend\r\n";
    const EveryPath every = run_every_path(input, {.batch_sizes = {SIZE_MAX}});
    EXPECT_EQ(every.rule.status, 0) << every.rule;
    EXPECT_TRUE(every.alike()) << every.differences;
    EXPECT_GE(every.batched().lines_in_batches, 3u) << every.batched();
  }
}

// A break pressed at each read lands at the same statement, with the
// same lines written: a request waiting when a batch would begin sends
// the line one at a time.
TEST(BlockPathTest, ABreakAtEachReadLandsAtTheSameStatement) {
  const std::string input = ordinary_lines(4, 3000);
  int breaks = 0;
  for (int read = 1; read <= 12; ++read) {
    PathSweep sweep;
    sweep.setting.break_at_read = read;
    const EveryPath every = run_every_path(input, sweep);
    if (every.rule.status == 130) ++breaks;
    ASSERT_TRUE(every.alike()) << "read " << read << "\n" << every.differences;
  }
  EXPECT_GE(breaks, 6);  // the reads of the input and past its end
}

// The batches meet the faults as the lines one at a time do: an answer
// injected for a read or a write of a block, or a break at a read, far
// into the file, is met at that very block with batches going on before
// it, on a file and on a pipe, with the same output, counts, report and
// status as the removals one by one.
TEST(BlockPathTest, BatchesGoOnUpToTheBlockThatMeetsAnInjectedFaultOrABreak) {
  const std::string input = ordinary_lines(13, 160000);  // about 310 blocks
  struct Fault {
    const char* what;
    MemoryFileSystem::Call call;
    DosAnswer answer;
    int at;  // the call it comes at, from 1
  };
  const std::vector<Fault> faults = {
      {"read fails", MemoryFileSystem::Call::read,
       DosAnswer::critical(CriticalNotice::disk_failure), 50},
      {"read refused", MemoryFileSystem::Call::read, DosAnswer::error(dos::access_denied), 201},
      {"write fails", MemoryFileSystem::Call::write,
       DosAnswer::critical(CriticalNotice::write_fault), 90},
      {"write refused", MemoryFileSystem::Call::write, DosAnswer::error(dos::access_denied), 170},
      {"break", MemoryFileSystem::Call::read, DosAnswer::success(), 120},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    PathSweep sweep{.batch_sizes = {SIZE_MAX}, .on_a_pipe = true};
    if (fault.answer.ok()) {
      sweep.setting.break_at_read = fault.at;
    } else {
      sweep.setting.prepare = [&fault](testing::TestPlatform& host) {
        // The reads and writes of the checks before the lines come first.
        host.files.inject(fault.call, fault.answer, 0,
                          host.files.calls(fault.call) + fault.at - 1);
      };
    }
    const EveryPath every = run_every_path(input, sweep);
    ASSERT_TRUE(every.alike()) << every.differences;
    EXPECT_NE(every.rule.status, 0);
    // Lines go one at a time only where a read-ahead or a gathering
    // ends, not at every block's end.
    const LinesTaken& taken = every.batched().taken;
    EXPECT_GT(taken.in_batches, 1000u) << every.batched();
    EXPECT_LT(taken.in_one_pass + taken.by_removals, 20u) << every.batched();
  }
}

// A full disk at every size about the output's: nothing is written out
// within a batch, so the line after meets it one at a time, and the
// file ends on the same whole line with the same report.
TEST(BlockPathTest, AFullDiskAtEverySizeEndsAsTheLinesOneAtATime) {
  const std::string input = ordinary_lines(5, 2600);
  std::set<int> statuses;
  for (uint64_t free = 0; free < 2600; free += 37) {
    statuses.insert(expect_full_disk_ends_alike(input, free, true, testing::every_batch_size));
  }
  EXPECT_EQ(statuses, (std::set<int>{0, 61}));
}

// A device as the output has no buffer to gather lines in: every line
// goes one at a time, as before.
TEST(BlockPathTest, ADeviceAsTheOutputTakesNoBatch) {
  const std::string input = ordinary_lines(6, 1600);
  PathSweep sweep{.batch_sizes = {SIZE_MAX}};
  sweep.setting.output_name = "aux";
  sweep.setting.output_path = "C:\\WORK\\AUX";
  const EveryPath every = run_every_path(input, sweep);
  EXPECT_TRUE(every.alike()) << every.differences;
  EXPECT_EQ(every.batched().lines_in_batches, 0u);
}

// Lines of `length` letters each (no blanks, so that the output's
// offsets are the input's), `count` of them.
std::string letter_lines(size_t length, size_t count) {
  std::string bytes;
  for (size_t k = 0; k < count; ++k) {
    bytes.append(length, static_cast<char>('a' + k % 26));
    bytes += "\r\n";
  }
  return bytes;
}

size_t lines_of(const std::string& input) {
  return static_cast<size_t>(std::count(input.begin(), input.end(), '\n'));
}

// Batches go on past the 512-byte buffers, into the blocks read ahead
// and the output's gathering, across their 64 KiB ends: lines that end
// on a block's last byte in the input, in the output or in both, and
// lines that cross every kind of boundary.
TEST(BlockPathTest, BatchesPastTheBuffersEndAsTheLinesOneAtATime) {
  std::string shifted = "  x\r\n";  // the output 3 bytes behind the input
  shifted += letter_lines(510, 300);
  std::string halves;
  for (size_t k = 0; k < 2000; ++k) halves += std::string(k % 3, ' ') + "ab cd ef gh\r\n";
  const std::vector<std::string> inputs = {
      ordinary_lines(7, 200000), letter_lines(510, 300), letter_lines(254, 600),
      shifted, halves, letter_lines(1, 70000), letter_lines(0, 40000) + "z\r\n"};
  for (size_t which = 0; which < inputs.size(); ++which) {
    const std::string& input = inputs[which];
    const EveryPath every = run_every_path(
        input, {.batch_sizes = {1, 61, 509, 513, 4096, SIZE_MAX}});
    ASSERT_EQ(every.rule.status, 0) << which;
    ASSERT_TRUE(every.alike()) << "input " << which << "\n" << every.differences;
    // Only a line about the read-ahead's own block ends goes alone.
    EXPECT_GT(every.batched().lines_in_batches, lines_of(input) * 95 / 100)
        << "input " << which << ": " << every.batched().lines_in_batches << " of "
        << lines_of(input);
  }
}

// Each byte that sends a line back, about the ends of the read-ahead
// and of the output's gathering (the same offsets, with no blanks in the
// lines), and about 512-byte ends far into the file.
TEST(BlockPathTest, FallbackBytesAboutTheReadAheadsAndGatheringsEndsEndAsTheLinesOneAtATime) {
  static_assert(ReadAhead::size == BufferedFile::capacity);
  constexpr size_t edge = ReadAhead::size;
  // Fewer offsets under the sanitizers, which take ten times as long.
  constexpr size_t thin = DESPACER_TESTS_SANITIZED ? 3 : 1;
  const std::string with_blanks = ordinary_lines(8, edge + 8000);
  const std::string letters = letter_lines(37, (edge + 8000) / 39);
  for (const std::string* base : {&with_blanks, &letters}) {
    std::vector<size_t> offsets;
    for (size_t at = edge - 70; at < edge + 70; at += 3 * thin) offsets.push_back(at);
    for (size_t at = edge - 1100; at < edge + 1100; at += 97 * thin) offsets.push_back(at);
    for (const char odd : {'\x1a', '\0', '\r', '\n'}) {
      for (const size_t at : offsets) {
        std::string input = *base;
        input[at] = odd;
        const EveryPath every = run_every_path(input, {.batch_sizes = {7, 513, SIZE_MAX}});
        ASSERT_TRUE(every.alike()) << "byte " << int{odd} << " at " << at << "\n"
                                   << every.differences;
      }
    }
  }
}

// A long line with its blanks at one place: leading, inner, trailing,
// all three, or none.
std::string long_line(size_t length, int blanks) {
  std::string line(length, 'w');
  if (blanks == 1 || blanks == 4) line.replace(0, 3, "   ");
  if (blanks == 2 || blanks == 4) line[length / 2] = ' ';
  if (blanks == 3 || blanks == 4) line.replace(length - 2, 2, "  ");
  return line;
}

// Long lines among ordinary ones, so that they cross 512-byte ends and
// the 64 KiB ends of the read-ahead and of the gathering.
std::string among_long_lines(size_t length, int blanks) {
  std::string input = ordinary_lines(9, 700);
  for (size_t k = 0; k < 4; ++k) {
    input += long_line(length + 3 * k, blanks) + "\r\n" + ordinary_lines(10 + k, 300 + 200 * k);
  }
  return input;
}

// Lines far longer than a buffer go in batches as long as every one's
// reading and removals find room, and end as the lines one at a time
// about the length where the store runs out for a line with an inner
// blank (14 there, at the same line), and for lines too long for it.
TEST(BlockPathTest, LongLinesInBatchesEndAsTheLinesOneAtATime) {
  const auto compare = [](size_t length, int blanks) {
    const std::string input = among_long_lines(length, blanks);
    const EveryPath every = run_every_path(input, {.batch_sizes = {4096, SIZE_MAX}});
    EXPECT_TRUE(every.alike()) << "length " << length << " blanks " << blanks << "\n"
                               << every.differences;
    return every.rule;
  };
  for (int blanks = 0; blanks <= 4; ++blanks) {
    for (const size_t length : {size_t{19700}, size_t{19770}, size_t{29500}, size_t{29580}}) {
      const WholeRun alone = compare(length, blanks);
      // Below the longest line with an inner blank that finds room.
      if (length == 19700) {
        EXPECT_EQ(alone.status, 0) << length;
        // Long lines alone: only those about the read-ahead's ends go
        // one at a time.
        std::string only_long;
        for (size_t k = 0; k < 16; ++k) only_long += long_line(length + k, blanks) + "\r\n";
        const EveryPath every = run_every_path(only_long, {.batch_sizes = {SIZE_MAX}});
        EXPECT_TRUE(every.alike()) << every.differences;
        EXPECT_GT(every.batched().lines_in_batches, 8u) << length << " blanks " << blanks;
      }
    }
  }
  // The longest line with an inner blank that the lines one at a time
  // still take, and the lengths about it.
  size_t fits = 19000;
  size_t fails = 30000;
  ASSERT_EQ(run_whole(among_long_lines(fits, 2), at_lines).status, 0);
  ASSERT_NE(run_whole(among_long_lines(fails, 2), at_lines).status, 0);
  while (fails - fits > 1) {
    const size_t middle = fits + (fails - fits) / 2;
    (run_whole(among_long_lines(middle, 2), at_lines).status == 0 ? fits : fails) = middle;
  }
  for (size_t length = fits - 9; length <= fits + 3; ++length) {
    for (int blanks = 0; blanks <= 4; ++blanks) compare(length, blanks);
  }
}

// A full disk about and past the first 64 KiB gathering: the gathering
// that finds no room is refused before any batch is made into it, and
// the file ends on the same whole line with the same report.
TEST(BlockPathTest, AFullDiskPastTheFirstGatheringEndsAsTheLinesOneAtATime) {
  const std::string input = ordinary_lines(9, 300000);
  std::set<int> statuses;
  for (uint64_t free = 60000; free < 320000; free += 4999) {
    statuses.insert(expect_full_disk_ends_alike(input, free, true, {61, SIZE_MAX}));
  }
  EXPECT_EQ(statuses, (std::set<int>{0, 61}));
}

// Lines longer than a block, taken in batches into the first gathering,
// and a disk that runs full right after it, or (with the reservations
// not kept, as on a copy-on-write file system) within the gathering as
// it goes out: the cut back finds the end of the same whole line among
// the ends the batches handed on with their blocks.
TEST(BlockPathTest, AFullDiskAfterBatchesCutsBackToTheSameLine) {
  std::set<int> statuses;
  for (const size_t length : {size_t{40}, size_t{700}, size_t{1500}, size_t{3000}}) {
    const std::string input = letter_lines(length, 200000 / length);
    for (const bool kept : {true, false}) {
      for (uint64_t free = kept ? 65536 - 1024 : 0; free < 65536 + 8192;
           free += kept ? 211 : 307) {
        SCOPED_TRACE("length " + std::to_string(length));
        statuses.insert(expect_full_disk_ends_alike(input, free, kept, {513, SIZE_MAX}));
      }
    }
  }
  EXPECT_EQ(statuses, (std::set<int>{61}));
}

// Pieces a writer might write a pipe in, from a fixed seed: mostly a
// few hundred bytes to a few KiB, now and then more than the pipe's
// first 64 KiB or a single byte.
std::vector<size_t> random_pieces(uint32_t seed, size_t count) {
  std::vector<size_t> pieces;
  for (size_t k = 0; k < count; ++k) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t pick = seed >> 8;
    pieces.push_back(pick % 11 == 0   ? 1
                     : pick % 7 == 0  ? 40000 + pick % 90000
                                      : 1 + pick % 5000);
  }
  return pieces;
}

// The input through a pipe (the device AUX, a stream): its writer
// writes it in these pieces, in turn (none: all at once), and the pipe
// may refuse to grow.
struct Pipe {
  std::vector<size_t> pieces;
  bool growth_refused = false;
  // The break key is pressed at this host read of the pipe, the read
  // that waits for the writer (0: never).
  int break_at_pipe_read = 0;
  std::optional<uint64_t> free_space;
};

Pipe through_pipe(std::vector<size_t> pieces, bool growth_refused = false) {
  return Pipe{std::move(pieces), growth_refused, 0, std::nullopt};
}

// What a run through a pipe left of it, as its last host read of the
// pipe found it.
struct PipeCounts {
  int host_reads = 0;
  int dos_reads = 0;
  size_t pipe_size = 0;
};

WholeRun run(const std::string& input, StrippingPaths paths, const Pipe& pipe,
             PipeCounts* counts = nullptr) {
  Setting setting;
  setting.input_path.clear();
  setting.input_name = "aux";
  setting.free_space = pipe.free_space;
  PipeCounts seen;
  setting.prepare = [&](testing::TestPlatform& host) {
    host.files.add_device("AUX", false, true);
    host.files.set_device_input("AUX", input);
    host.files.set_device_read_sizes("AUX", pipe.pieces);
    if (pipe.growth_refused) host.files.refuse_pipe_growth("AUX");
    host.files.before_each_stream_read("AUX", [&host, &seen, at = pipe.break_at_pipe_read] {
      if (++seen.host_reads == at) host.keyboard.press({KeyKind::break_key});
      seen.pipe_size = host.files.pipe_size("AUX");
      seen.dos_reads = host.files.calls(MemoryFileSystem::Call::read);
    });
  };
  WholeRun result = run_whole(input, paths, setting);
  if (counts != nullptr) *counts = seen;
  return result;
}

// Through a pipe, the batch takes the bytes its reads hold, well past
// the 512-byte buffer, and never more: the run makes the same host
// reads of the pipe as the lines one at a time, at the same places, and
// there the same reads of the input, the blocks a batch took at once
// counted one read each. The pipe is
// grown to 1 MiB, or keeps its 64 KiB where that is refused.
TEST(BlockPathTest, ThroughAPipeBatchesTakeWhatItsReadsHoldAndNoMore) {
  const std::string input = ordinary_lines(11, 400000);
  const std::vector<std::vector<size_t>> feeds = {
      {}, random_pieces(1, 200), random_pieces(2, 200), {65536}, {512}, {513, 70000}};
  for (const bool refused : {false, true}) {
    for (size_t which = 0; which < feeds.size(); ++which) {
      const Pipe setting = through_pipe(feeds[which], refused);
      PipeCounts alone_counts;
      PipeCounts batched_counts;
      const Outcome alone = run(input, one_at_a_time, setting, &alone_counts);
      const Outcome batched = run(input, in_batches, setting, &batched_counts);
      SCOPED_TRACE("feed " + std::to_string(which) + " refused " + std::to_string(refused));
      ASSERT_EQ(alone.status, 0);
      ASSERT_TRUE(batched.same_as(alone)) << batched << "\n---\n" << alone;
      EXPECT_EQ(batched_counts.host_reads, alone_counts.host_reads);
      EXPECT_EQ(batched_counts.pipe_size, refused ? size_t{65536} : size_t{1048576});
      // The output is the file's: the input holds no 0x1A.
      EXPECT_EQ(batched.output, run(input, {}).output);
      if (feeds[which].empty() || feeds[which][0] > 512) {
        EXPECT_GT(batched.lines_in_batches, lines_of(input) * 9 / 10);
        EXPECT_EQ(batched_counts.dos_reads, alone_counts.dos_reads);
      }
    }
  }
}

// Each byte that sends a line back, at every offset, on a pipe fed in
// pieces that end anywhere about the 512-byte buffer, at each batch
// size: the same as the lines one at a time, 0x1A an ordinary byte.
TEST(BlockPathTest, ThroughAPipeEveryOffsetOfEachFallbackByteEndsAsTheLinesOneAtATime) {
  const std::string base = ordinary_lines(12, 1100);
  // Reads that end within the 512-byte blocks, one of a single byte.
  const std::vector<std::vector<size_t>> feeds = {{700, 1, 299, 1000}};
  for (const char odd : {'\x1a', '\0', '\r', '\n'}) {
    for (size_t at = 0; at < base.size(); ++at) {
      std::string input = base;
      input[at] = odd;
      for (const std::vector<size_t>& feed : feeds) {
        const Pipe setting = through_pipe(feed);
        const Outcome alone = run(input, one_at_a_time, setting);
        for (size_t batch : batch_sizes) {
          const Outcome batched = run(input, batches_of(batch), setting);
          ASSERT_TRUE(batched.same_as(alone))
              << "byte " << int{odd} << " at " << at << " batch " << batch << " pieces "
              << feed.size() << "\n" << batched << "\n---\n" << alone;
        }
      }
    }
  }
}

// Each byte that sends a line back about the ends of the pipe's reads
// (64 KiB where growing is refused, 128 KiB otherwise, and where the
// writer's pieces end) and about 512-byte ends far into them.
TEST(BlockPathTest, ThroughAPipeFallbackBytesAboutTheEndsOfItsReadsEndAsTheLinesOneAtATime) {
  const std::string with_blanks = ordinary_lines(13, 230000);
  const std::vector<size_t> pieces = {100000, 30001, 512, 90000};
  // Where the reads end: all at once, after 128 KiB; in the pieces, at
  // 100000, 130001, 130513 and 220513; with growing refused, each read
  // 64 KiB at most, at 65536, 95537, 96049, 161585 and 227121.
  std::vector<size_t> offsets;
  for (const size_t edge :
       {size_t{65536}, size_t{95537}, size_t{96049}, size_t{100000}, size_t{130001},
        size_t{130513}, size_t{131072}, size_t{161585}, size_t{220513}, size_t{227121}}) {
    for (size_t at = edge - 14; at < edge + 14; at += 7) offsets.push_back(at);
    for (size_t at = edge - 1100; at < edge + 1100; at += 550) offsets.push_back(at);
  }
  // Growing refused: reads of 64 KiB, cut where the pieces end too.
  for (const bool refused : {false, true}) {
    for (const std::vector<size_t>& feed : {std::vector<size_t>{}, pieces}) {
      if (refused && feed.empty()) continue;
      for (const char odd : {'\x1a', '\0', '\r', '\n'}) {
        for (const size_t at : offsets) {
          std::string input = with_blanks;
          input[at] = odd;
          const Pipe setting = through_pipe(feed, refused);
          const Outcome alone = run(input, one_at_a_time, setting);
          for (size_t batch : {SIZE_MAX}) {
            const Outcome batched = run(input, batches_of(batch), setting);
            ASSERT_TRUE(batched.same_as(alone))
                << "byte " << int{odd} << " at " << at << " batch " << batch << " refused "
                << refused << " pieces " << feed.size() << "\n"
                << batched.status << "\n---\n" << alone.status;
          }
        }
      }
    }
  }
}

// A break pressed at each read of the pipe that waits for its writer
// lands at the same statement, with the same lines written: the batch
// never waits, so the break is seen at the same read.
TEST(BlockPathTest, ThroughAPipeABreakAtEachReadThatWaitsLandsAtTheSameStatement) {
  const std::string input = ordinary_lines(14, 300000);
  for (const std::vector<size_t>& feed : {random_pieces(4, 300), std::vector<size_t>{}}) {
    int breaks = 0;
    for (int read = 1; read <= 40; ++read) {
      Pipe setting = through_pipe(feed);
      setting.break_at_pipe_read = read;
      const Outcome alone = run(input, one_at_a_time, setting);
      if (alone.status == 130) ++breaks;
      for (size_t batch : {size_t{61}, SIZE_MAX}) {
        const Outcome batched = run(input, batches_of(batch), setting);
        ASSERT_TRUE(batched.same_as(alone))
            << "read " << read << " batch " << batch << "\n" << batched << "\n---\n" << alone;
      }
      if (alone.status != 130) break;  // past the pipe's end
    }
    EXPECT_GE(breaks, 3);
  }
}

// Long lines through a pipe, across the ends of its reads, and a full
// disk after batches from it: the same ends as the lines one at a time.
TEST(BlockPathTest, ThroughAPipeLongLinesAndAFullDiskEndAsTheLinesOneAtATime) {
  const std::string input = among_long_lines(19700, 4) + among_long_lines(19000, 2);
  for (const std::vector<size_t>& feed : {random_pieces(5, 100), std::vector<size_t>{}}) {
    const Pipe setting = through_pipe(feed);
    const Outcome alone = run(input, one_at_a_time, setting);
    EXPECT_EQ(alone.status, 0);
    for (size_t batch : {size_t{4096}, SIZE_MAX}) {
      EXPECT_TRUE(run(input, batches_of(batch), setting).same_as(alone)) << batch;
    }
    for (uint64_t free = 60000; free < 200000; free += 9973) {
      Pipe full = setting;
      full.free_space = free;
      const Outcome alone_full = run(input, one_at_a_time, full);
      EXPECT_TRUE(run(input, {}, full).same_as(alone_full)) << free;
    }
  }
}

// The service's batch on its own: what it refuses, and that what it
// takes leaves both files as the lines one at a time leave them.
struct TwoFiles {
  testing::ThrowingFailureSink failures;
  MemoryFileSystem fs;
  TextStore store{failures};
  TextFiles files{fs, store, failures};
  explicit TwoFiles(const std::string& input) {
    fs.add_folder("C:\\WORK");
    fs.set_current_directory("WORK");
    fs.add_device("NUL");
    fs.add_file("C:\\WORK\\IN.TXT", input);
  }
  void open(const char* in, const char* out) {
    files.open_file("I", 1, Text(store, in));
    files.open_file("O", 2, Text(store, out));
  }
};

TEST(BlockPathTest, TheServiceTakesNoLineLongerThanAskedAndNoneForADevice) {
  const std::string input = "ab c\r\nlonger line\r\n x \r\n";
  {
    TwoFiles both(input);
    both.open("in.txt", "out.txt");
    ASSERT_EQ(both.files.at_end_of_file(1), 0);  // the first block read
    const StrippedLines run = both.files.strip_whole_lines(1, 2, 5, SIZE_MAX);
    EXPECT_EQ(run.lines, 1u);
    EXPECT_EQ(run.taken, 6u);
    // The rest goes as the lines one at a time take it.
    Text line(both.store);
    both.files.read_line(1, line);
    EXPECT_EQ(line.view(), "longer line");
    both.files.write_line(2, "longerline");
    both.files.close_all();
    EXPECT_EQ(both.fs.contents("C:\\WORK\\OUT.TXT"), "abc\r\nlongerline\r\n");
  }
  {
    TwoFiles both(input);
    both.open("in.txt", "nul");
    ASSERT_EQ(both.files.at_end_of_file(1), 0);
    EXPECT_EQ(both.files.strip_whole_lines(1, 2, 100, SIZE_MAX).lines, 0u);
  }
  {
    TwoFiles both(input);
    both.open("in.txt", "out.txt");
    ASSERT_EQ(both.files.at_end_of_file(1), 0);
    // Nothing but the file numbers in use: an unopened one takes nothing.
    EXPECT_EQ(both.files.strip_whole_lines(1, 3, 100, SIZE_MAX).lines, 0u);
    EXPECT_EQ(both.files.strip_whole_lines(2, 1, 100, SIZE_MAX).lines, 0u);
  }
}

}  // namespace
}  // namespace despacer
