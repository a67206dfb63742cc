// Faults beneath the read-ahead and the write-behind, made by the
// in-memory host's own calls, at every stripping level: host
// reads of any size, a read that fails inside a block read ahead (once,
// twice or for good), and a file-size limit that comes while blocks are
// gathered for the close. Each run ends as the model of the bytes the
// host gave or took: the lines one at a time over plain DOS reads of
// 512 bytes (a failing read answered at the DOS call) and a disk that
// holds as many bytes.
#include <gtest/gtest.h>

#include "platform/buffered_file.h"
#include "platform/read_ahead.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stripper/despacer.h"
#include "support/whole_run.h"
#include "support/ordinary_lines.h"

namespace despacer {
namespace {

using testing::RunSetting;
using testing::TestPlatform;
using testing::WholeRun;

struct Faults {
  // Host level.
  std::vector<size_t> read_sizes;
  std::optional<uint64_t> failing_byte;
  int failures = 0;
  std::optional<uint64_t> size_limit;
  int limit_after_reads = 0;
  std::optional<int> writes_before_failure;
  bool reservations_kept = true;
  // The model's: a disk that holds this much, a DOS read that fails.
  std::optional<uint64_t> free_space;
  std::optional<int> failing_dos_read;  // counted from 0
};

constexpr const char* input_path = "C:\\WORK\\IN.TXT";

RunSetting placed(const Faults& faults) {
  RunSetting setting;
  setting.output_as_stored = true;
  setting.redirected = true;
  setting.free_space = faults.free_space;
  setting.reservations_kept = faults.reservations_kept;
  setting.prepare = [faults](TestPlatform& host) {
    if (!faults.read_sizes.empty()) host.files.set_host_read_sizes(input_path, faults.read_sizes);
    if (faults.failing_byte) {
      host.files.fail_host_reads(input_path, *faults.failing_byte, faults.failures);
    }
    if (faults.size_limit) {
      host.files.limit_file_size(*faults.size_limit, faults.limit_after_reads);
    }
    if (faults.writes_before_failure) host.files.fail_host_writes(*faults.writes_before_failure);
    if (faults.failing_dos_read) {
      host.files.inject(MemoryFileSystem::Call::read,
                        DosAnswer::critical(CriticalNotice::disk_failure),
                        extended::general_failure, *faults.failing_dos_read);
    }
  };
  return setting;
}

WholeRun run(const std::string& input, StrippingPaths paths, const Faults& faults) {
  return testing::run_whole(input, paths, placed(faults));
}

const StrippingPaths one_at_a_time = testing::at_lines;
// The names before the harness, for a row written against them.
using Outcome = WholeRun;
[[maybe_unused]] const StrippingPaths in_batches = testing::at_batches;
// Each level is held to the model alike.
const std::vector<StrippingPaths>& every_level = testing::every_level;

// Lines of words and blanks, some indented, some empty.
std::string ordinary_lines(size_t size) {
  return testing::ordinary_lines(7, size, {.most_words = 8, .longest_word = 11});
}

// A failing byte anywhere (in the first block, about 512-byte ends,
// about the 64 KiB ends of the read-ahead, in the last block), under
// host reads of any size: the bytes before it are all delivered, once
// each, and a failure that is still there when the block that holds it
// is read by itself ends the run there, with 57 and every whole line
// before that block, as a plain DOS read of that block fails. A failure
// that has passed by then (it came once, to the read ahead of the
// caller) is no one's: the run reads every byte.
TEST(HostLevelFaultsTest, AReadFailureInsideTheReadAheadEndsAtTheBlockItHits) {
  constexpr uint64_t ahead = ReadAhead::size;
  const std::string input = ordinary_lines(ahead + 90000);
  const WholeRun whole = run(input, one_at_a_time, {});
  ASSERT_EQ(whole.status, 0);
  const std::vector<std::vector<size_t>> read_sizes = {
      {}, {1000}, {512}, {4096, 3}, {7, 65536, 300}, {40960}};
  const std::vector<uint64_t> failing_bytes = {
      0, 1, 511, 512, 513, 40960, 65536, 100000, ahead - 1, ahead, ahead + 1, ahead + 700,
      input.size() - 1};
  for (const uint64_t failing : failing_bytes) {
    Faults dos;
    dos.failing_dos_read = static_cast<int>(failing / 512);
    const WholeRun model = run(input, one_at_a_time, dos);
    ASSERT_EQ(model.status, 57) << failing;
    for (const std::vector<size_t>& sizes : read_sizes) {
      for (const int failures : {1, 2, -1}) {
        Faults faults;
        faults.read_sizes = sizes;
        faults.failing_byte = failing;
        faults.failures = failures;
        const WholeRun& expected = failures == 1 ? whole : model;
        for (const StrippingPaths& paths : every_level) {
          const WholeRun outcome = run(input, paths, faults);
          ASSERT_TRUE(outcome.same_as(expected))
              << "failing byte " << failing << ", " << failures << " failures, read sizes "
              << (sizes.empty() ? 0 : sizes.front()) << ", level "
              << testing::level_name(paths.level) << "\n"
              << outcome << "\n---\n" << expected;
        }
      }
    }
  }
}

// Host reads of any size, the batches on: every byte once, in order,
// and the batches still take most lines where the reads bring whole
// blocks.
TEST(HostLevelFaultsTest, HostReadsOfAnySizeDeliverEveryByteOnce) {
  const std::string input = ordinary_lines(200000);
  const WholeRun whole = run(input, one_at_a_time, {});
  ASSERT_EQ(whole.status, 0);
  for (const std::vector<size_t>& sizes : std::vector<std::vector<size_t>>{
           {1}, {511}, {513, 2}, {4096}, {65535}, {100, 65536, 3000}}) {
    Faults faults;
    faults.read_sizes = sizes;
    for (const StrippingPaths& paths : every_level) {
      const WholeRun outcome = run(input, paths, faults);
      ASSERT_TRUE(outcome.same_as(whole)) << "read size " << sizes.front() << ", level "
                                          << testing::level_name(paths.level) << "\n"
                                          << outcome << "\n---\n" << whole;
      if ((paths.level == StrippingLevel::batches) && sizes.front() >= 4096) {
        EXPECT_GT(outcome.lines_in_batches, 0u) << sizes.front();
      }
    }
  }
}

// Lines of 64 bytes once stripped: eight to a block, so that the last
// block goes out whole at the close.
std::string block_lines(size_t count) {
  std::string bytes;
  for (size_t k = 0; k < count; ++k) {
    bytes += std::string(30, static_cast<char>('a' + k % 26)) + " " + std::string(32, 'q') + "\r\n";
  }
  return bytes;
}

// A file-size limit that comes after room was reserved for the output's
// gathering (as one set on the running process), or a disk that
// promises room and does not keep it: the blocks that go out at the
// close meet it there. The run ends as on a disk that holds as many
// bytes: 61 where the output falls short, the output cut back to its
// last whole line, and where that disk fills in the block that goes out
// at the close, the same report. Where it fills in a block gathered
// earlier, the run meets the limit when the gathering goes out, here at
// the close, whose statement the report then names.
TEST(HostLevelFaultsTest, AWriteRefusedAtTheCloseEndsAsAFullDiskOfThatSize) {
  for (const size_t lines : {size_t{16}, size_t{24}, size_t{20}, size_t{1100}}) {
    const std::string input = block_lines(lines);
    const uint64_t output_size = 64 * lines;
    // The block the close writes: the last 1 to 512 bytes.
    const uint64_t last_block = (output_size - 1) / 512 * 512;
    std::vector<uint64_t> limits;
    const uint64_t step = output_size < 4096 ? 37 : 1009;
    for (uint64_t limit = 0; limit <= output_size + 64; limit += step) limits.push_back(limit);
    for (const uint64_t edge : {uint64_t{512}, uint64_t{1024}, uint64_t{65536},
                                uint64_t{BufferedFile::capacity}, last_block, output_size}) {
      for (const uint64_t near : {edge - 1, edge, edge + 1}) limits.push_back(near);
    }
    for (const uint64_t limit : limits) {
      Faults disk;
      disk.free_space = limit;
      const WholeRun model = run(input, one_at_a_time, disk);
      ASSERT_EQ(model.status, limit < output_size ? 61 : 0) << limit;
      Faults size_limit;
      size_limit.size_limit = limit;
      size_limit.limit_after_reads = 1;  // after the block of the whole input came
      Faults unkept;
      unkept.free_space = limit;
      unkept.reservations_kept = false;
      for (const Faults* faults : {&size_limit, &unkept}) {
        for (const StrippingPaths& paths : every_level) {
          const WholeRun outcome = run(input, paths, *faults);
          const std::string what = std::to_string(lines) + " lines, limit " +
                                   std::to_string(limit) + ", kept " +
                                   std::to_string(faults->reservations_kept) + ", level " +
                                   testing::level_name(paths.level);
          ASSERT_EQ(outcome.status, model.status) << what << "\n" << outcome;
          if (limit >= last_block) {
            ASSERT_EQ(outcome.console, model.console) << what;
          }
          // A limit met as the last block goes out by itself (a part
          // of a block always does, a whole one where no room is
          // promised that is not kept), its line ends at hand, cuts as
          // the model cuts; one met by blocks in a gathering may cut
          // back further, to the last line end known before the block
          // it lies in: a block boundary here.
          const bool by_itself = (faults->reservations_kept || output_size % 512 != 0) &&
                                 limit >= last_block;
          if (model.status == 0 || by_itself) {
            ASSERT_TRUE(outcome.output == model.output) << what << "\n" << outcome;
          } else {
            ASSERT_TRUE(outcome.output && model.output->starts_with(*outcome.output) &&
                        outcome.output->size() % 64 == 0 &&
                        outcome.output->size() >= limit / 512 * 512)
                << what << "\n" << outcome << "\n---\n" << model;
          }
        }
      }
    }
  }
}

// A write-out refused outright at the close (the disk fails, not full):
// the run ends with that failure's error, 57, and the output keeps what
// was stored before it, as a failure during the run ends it.
TEST(HostLevelFaultsTest, AWriteRefusedOutrightAtTheCloseEndsWithItsOwnError) {
  for (const size_t lines : {size_t{16}, size_t{20}, size_t{1100}}) {
    const std::string input = block_lines(lines);
    const WholeRun whole = run(input, one_at_a_time, {});
    ASSERT_EQ(whole.status, 0);
    for (const int writes : {0, 1}) {
      Faults faults;
      faults.writes_before_failure = writes;
      for (const StrippingPaths& paths : every_level) {
        const WholeRun outcome = run(input, paths, faults);
        const std::string what = std::to_string(lines) + " lines, after " +
                                 std::to_string(writes) + " writes, level " +
                                 testing::level_name(paths.level);
        EXPECT_EQ(outcome.status, 57) << what << "\n" << outcome;
        EXPECT_NE(outcome.console.find("Ger\x84te-E/A-Fehler"), std::string::npos) << what;
        ASSERT_TRUE(outcome.output);
        EXPECT_TRUE(whole.output->starts_with(*outcome.output) &&
                    outcome.output->size() < whole.output->size())
            << what << "\n" << outcome;
        EXPECT_EQ(outcome.output->size() % 512, 0u) << what << ": the blocks stored whole";
      }
    }
  }
}

}  // namespace
}  // namespace despacer
