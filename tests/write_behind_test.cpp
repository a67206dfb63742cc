// Write-behind: whole blocks gathered into one host write, a full disk
// met at the very block one host write per block would meet it, the
// output cut back to its last whole line, and what is gathered written
// out whenever the run or another operation needs it.
#include "platform/buffered_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "services/console.h"
#include "services/keyboard_watch.h"
#include "services/run_ends.h"
#include "services/text_files.h"
#include "support/raised_error.h"
#include "support/test_platform.h"

namespace despacer {
namespace {

using testing::raised_by;
using testing::TestPlatform;
using testing::ThrowingFailureSink;

// A host file that keeps every write it is given, and may refuse to
// reserve room or store fewer bytes than asked.
struct RecordingHost final : BlockHost {
  std::vector<size_t> writes;
  std::string stored;
  Reservation answer = Reservation::made;  // to every reservation
  std::vector<uint64_t> reserved;
  // A disk with this much room: a reservation past it finds none.
  std::optional<size_t> reservable;
  bool refuses = false;  // every write answers "access denied"
  size_t room = SIZE_MAX;
  int reservations = 0;
  int give_backs = 0;

  HostError write_through(std::span<const uint8_t> bytes, size_t& written) override {
    writes.push_back(bytes.size());
    if (refuses) {
      written = 0;
      return HostError::access_denied;
    }
    written = std::min(bytes.size(), room - stored.size());
    stored.append(reinterpret_cast<const char*>(bytes.data()), written);
    return HostError::none;
  }
  Reservation reserve(uint64_t bytes) override {
    ++reservations;
    reserved.push_back(bytes);
    if (reservable && stored.size() + bytes > *reservable) return Reservation::no_room;
    return answer;
  }
  void give_back_reserved() override { ++give_backs; }
};

std::vector<uint8_t> block_of(char c) { return std::vector<uint8_t>(BufferedFile::block_size, static_cast<uint8_t>(c)); }

TEST(WriteBehindTest, WholeBlocksGoOutAGatheringAtATime) {
  constexpr size_t gathering = BufferedFile::capacity;
  constexpr size_t blocks = gathering / 512;
  RecordingHost host;
  BufferedFile file;
  std::string expected;
  for (size_t i = 0; i < blocks + 72; ++i) {
    size_t written = 0;
    ASSERT_EQ(file.write(host, block_of(static_cast<char>('a' + i % 26)), written), HostError::none);
    EXPECT_EQ(written, BufferedFile::block_size);
    expected += std::string(BufferedFile::block_size, static_cast<char>('a' + i % 26));
  }
  EXPECT_EQ(host.writes, std::vector<size_t>{gathering});
  // A remainder sends what is gathered first, then goes through itself.
  const std::vector<uint8_t> rest(100, 'z');
  size_t written = 0;
  ASSERT_EQ(file.write(host, rest, written), HostError::none);
  expected += std::string(100, 'z');
  EXPECT_EQ(host.writes, (std::vector<size_t>{gathering, 72 * 512, 100}));
  EXPECT_EQ(file.finish(host), HostError::none);
  EXPECT_EQ(host.stored, expected);
  // The remainder goes out alone, into room reserved for it.
  EXPECT_EQ(host.reserved, (std::vector<uint64_t>{gathering, gathering, 100}));
  EXPECT_EQ(host.give_backs, 1);
}

TEST(WriteBehindTest, WithoutRoomPromisedEachBlockIsWrittenAsItComes) {
  RecordingHost host;
  host.answer = Reservation::not_possible;
  host.room = 1000;
  BufferedFile file;
  size_t written = 0;
  ASSERT_EQ(file.write(host, block_of('a'), written), HostError::none);
  EXPECT_EQ(written, 512u);
  ASSERT_EQ(file.write(host, block_of('b'), written), HostError::none);
  EXPECT_EQ(written, 488u) << "the full disk is told at its own block";
  EXPECT_EQ(host.writes, (std::vector<size_t>{512, 512}));
  EXPECT_EQ(host.reservations, 1) << "a refused reservation is not asked again";
}

// A block written in place goes out from where it lies, gathered or
// written alone, and the room moves on behind it either way, with what
// was put past it at its start.
TEST(WriteBehindTest, TheRoomMovesOnBehindABlockWrittenInPlaceGatheredOrAlone) {
  for (const Reservation answer : {Reservation::made, Reservation::not_possible}) {
    RecordingHost host;
    host.answer = answer;
    BufferedFile file;
    std::string expected;
    for (size_t k = 0; k < BufferedFile::capacity / 512 + 40; ++k) {
      const std::span<uint8_t> room = file.room();
      ASSERT_GE(room.size(), 512u);
      const char c = static_cast<char>('a' + k % 26);
      std::memset(room.data(), c, 512);
      expected.append(512, c);
      const bool past = room.size() >= 512 + 3;
      if (past) std::memcpy(room.data() + 512, "###", 3);
      size_t written = 0;
      ASSERT_EQ(file.write_in_place(host, 512, written), HostError::none);
      ASSERT_EQ(written, 512u);
      if (past) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.room().data()), 3), "###") << k;
      }
    }
    EXPECT_EQ(file.finish(host), HostError::none);
    EXPECT_EQ(host.stored, expected);
  }
}

// Blocks written in place at once go as the same blocks written one at
// a time would: the same host writes, the same bytes, a full disk met
// at the same block, gathered or written alone, across a gathering's end.
TEST(WriteBehindTest, BlocksWrittenInPlaceAtOnceGoAsOneAtATime) {
  struct Case {
    Reservation answer;
    size_t room;
    size_t blocks;
  };
  constexpr size_t gathering_blocks = BufferedFile::capacity / 512;
  const Case cases[] = {
      {Reservation::made, SIZE_MAX, 5},
      {Reservation::made, SIZE_MAX, gathering_blocks + 3},
      {Reservation::made, 3000, gathering_blocks + 3},
      {Reservation::not_possible, SIZE_MAX, 5},
      {Reservation::not_possible, 1300, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.answer) << " " << c.room << " "
                                    << c.blocks);
    const auto fill = [](BufferedFile& file, size_t block) {
      std::memset(file.room().data(), 'a' + static_cast<int>(block % 26), 512);
    };
    RecordingHost one_host;
    one_host.answer = c.answer;
    one_host.room = c.room;
    BufferedFile one_file;
    size_t one_written = 0;
    for (size_t k = 0; k < c.blocks; ++k) {
      fill(one_file, k);
      size_t went = 0;
      ASSERT_EQ(one_file.write_in_place(one_host, 512, went), HostError::none);
      one_written += went;
      if (went < 512) break;
    }
    RecordingHost all_host;
    all_host.answer = c.answer;
    all_host.room = c.room;
    BufferedFile all_file;
    // The room holds a gathering and a block: the blocks past it are
    // put in place as the first of them goes.
    const size_t at_once = std::min(c.blocks, gathering_blocks);
    size_t all_written = 0;
    for (size_t k = 0; k < at_once; ++k) {
      std::memset(all_file.room().data() + k * 512, 'a' + static_cast<int>(k % 26), 512);
    }
    ASSERT_EQ(all_file.write_in_place(all_host, at_once * 512, all_written), HostError::none);
    for (size_t k = at_once; k < c.blocks && all_written == k * 512; ++k) {
      fill(all_file, k);
      size_t went = 0;
      ASSERT_EQ(all_file.write_in_place(all_host, 512, went), HostError::none);
      all_written += went;
    }
    EXPECT_EQ(all_written, one_written);
    EXPECT_EQ(all_file.finish(all_host), one_file.finish(one_host));
    EXPECT_EQ(all_host.writes, one_host.writes);
    EXPECT_EQ(all_host.stored, one_host.stored);
    EXPECT_EQ(all_host.reserved, one_host.reserved);
  }
}

TEST(WriteBehindTest, NearAFullDiskNothingGoesOutIntoRoomNotReservedForIt) {
  // A block or a remainder that does not find its room is refused whole:
  // the host never sees it, and the disk never fills to its last byte.
  for (const size_t last : {size_t{512}, size_t{100}}) {
    RecordingHost host;
    host.reservable = 1100;
    BufferedFile file;
    size_t written = 0;
    ASSERT_EQ(file.write(host, block_of('a'), written), HostError::none);
    EXPECT_EQ(written, 512u);
    ASSERT_EQ(file.write(host, block_of('b'), written), HostError::none);
    EXPECT_EQ(written, 512u);
    const std::vector<uint8_t> bytes(last, 'c');
    ASSERT_EQ(file.write(host, bytes, written), HostError::none);
    EXPECT_EQ(written, 0u) << last;
    EXPECT_EQ(host.writes, (std::vector<size_t>{512, 512})) << last;
    // After a gathering found no room, each write reserves its own bytes.
    EXPECT_EQ(host.reserved, (std::vector<uint64_t>{BufferedFile::capacity, 512, 512, last}))
        << last;
    EXPECT_EQ(host.stored, std::string(512, 'a') + std::string(512, 'b'));
    EXPECT_EQ(file.finish(host), HostError::none);
    EXPECT_EQ(host.give_backs, 1) << "the room reserved block by block goes back too";
  }
}

TEST(WriteBehindTest, AWriteOutThatFallsShortIsToldAtTheNextBlock) {
  RecordingHost host;
  host.room = 700;  // room promised, yet the disk takes less
  BufferedFile file;
  size_t written = 0;
  ASSERT_EQ(file.write(host, block_of('a'), written), HostError::none);
  ASSERT_EQ(file.write(host, block_of('b'), written), HostError::none);
  ASSERT_EQ(file.write_out(host), HostError::none);
  ASSERT_EQ(file.write(host, block_of('c'), written), HostError::none);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(host.stored.size(), 700u);
}

// After a write-out that fell short (at the close, before the last
// block), the cut back to the last whole line is made, not taken for
// the block that is told nothing went.
TEST(WriteBehindTest, ACutAfterAWriteOutThatFellShortIsMade) {
  RecordingHost host;
  host.room = 700;
  BufferedFile file;
  size_t written = 0;
  ASSERT_EQ(file.write(host, block_of('a'), written), HostError::none);
  ASSERT_EQ(file.write(host, block_of('b'), written), HostError::none);
  ASSERT_EQ(file.write_out(host), HostError::none);
  ASSERT_EQ(file.write(host, {}, written), HostError::none);
  EXPECT_EQ(host.writes, (std::vector<size_t>{1024, 0}));
  EXPECT_EQ(file.finish(host), HostError::none) << "the shortfall was told";
}

TEST(WriteBehindTest, AFailedWriteOutForAnotherOperationIsAnsweredLater) {
  // The write-out before a seek or a read cannot answer for itself:
  // the next write, or else the close, gives the failure.
  for (bool then_write : {true, false}) {
    RecordingHost host;
    BufferedFile file;
    size_t written = 0;
    ASSERT_EQ(file.write(host, block_of('a'), written), HostError::none);
    host.refuses = true;
    file.write_out(host);
    host.refuses = false;
    if (then_write) {
      EXPECT_EQ(file.write(host, block_of('b'), written), HostError::access_denied);
      EXPECT_EQ(written, 0u);
      EXPECT_EQ(file.finish(host), HostError::none) << "told once";
    } else {
      EXPECT_EQ(file.finish(host), HostError::access_denied);
    }
  }
}

struct World {
  ThrowingFailureSink failures;
  MemoryFileSystem fs;
  TextStore store{failures};
  TextFiles files{fs, store, failures};
  World() {
    fs.add_folder("C:\\WORK");
    fs.set_current_directory("WORK");
  }
  void open_output() { files.open_file("O", 2, Text(store, "out.txt")); }
  std::string stored() { return fs.stored_contents("C:\\WORK\\OUT.TXT").value_or("?"); }
};

TEST(WriteBehindTest, TheServiceStillHandsOnBlocksButTheDiskSeesThemGathered) {
  World world;
  world.open_output();
  std::string expected;
  for (int i = 0; i < 30; ++i) {
    const std::string line(98, static_cast<char>('a' + i % 26));
    world.files.write_line(2, line);
    expected += line + "\r\n";
  }
  EXPECT_EQ(world.fs.contents("C:\\WORK\\OUT.TXT"), expected.substr(0, 5 * 512));
  EXPECT_EQ(world.stored(), "");
  EXPECT_EQ(world.files.file_length(2), 3000);
  EXPECT_EQ(world.stored(), expected);
  world.files.close_all();
  EXPECT_EQ(world.stored(), expected);
}

// One host write per block, as the rules tell it: the line during whose
// writing the block that does not fit goes out, and the bytes that stay.
struct FullDiskOutcome {
  bool full;             // the disk runs full before the close is done
  size_t lines_written;  // whole write_line calls before the failure
  std::string kept;
};

FullDiskOutcome one_write_per_block(const std::vector<std::string>& lines, size_t free) {
  std::string all;
  std::vector<size_t> ends;
  for (const std::string& line : lines) {
    all += line + "\r\n";
    ends.push_back(all.size());
  }
  // Block k goes out when byte (k + 1) * 512 is put, the rest at the close.
  size_t lines_written = lines.size();
  for (size_t k = 0; (k + 1) * 512 < all.size(); ++k) {
    if ((k + 1) * 512 > free) {
      size_t i = 0;
      while (ends[i] <= (k + 1) * 512) ++i;
      lines_written = i;
      break;
    }
  }
  const size_t stored = std::min(free, all.size());
  size_t keep = 0;
  for (size_t end : ends) {
    if (end <= stored) keep = end;
  }
  if (stored == all.size()) keep = stored;
  return {free < all.size(), lines_written, all.substr(0, keep)};
}

TEST(WriteBehindTest, AFullDiskIsMetAtTheSameLineAndEndsOnAWholeLine) {
  std::vector<std::string> irregular;
  for (int i = 0; i < 900; ++i) {
    irregular.push_back(std::string(73 + i % 50, static_cast<char>('a' + i % 26)));
  }
  const std::vector<std::string> ten_even(10, std::string(98, 'q'));
  const struct {
    std::string_view what;
    const std::vector<std::string>& lines;
    std::vector<size_t> frees;
  } cases[] = {
      // Around the first blocks, the first and second gatherings, the
      // close and past the end.
      {"irregular lines", irregular,
       {0, 1, 300, 511, 512, 513, 600, 1023, 1024, 5000, 65535, 65536, 65537, 66000, 66048,
        80000, 89000, 89500, 131072 + 700}},
      // Everything is still gathered when the close meets the full disk.
      {"ten lines, full at the close", ten_even, {950}},
  };
  for (const auto& c : cases) {
    for (size_t free : c.frees) {
      World world;
      world.fs.set_free_space(free);
      world.open_output();
      size_t written = 0;
      const auto error = raised_by([&] {
        for (const std::string& line : c.lines) {
          world.files.write_line(2, line);
          ++written;
        }
        world.files.close_all();
      });
      const FullDiskOutcome want = one_write_per_block(c.lines, free);
      EXPECT_EQ(error, want.full ? std::optional<uint16_t>(61) : std::nullopt)
          << c.what << ", " << free;
      EXPECT_EQ(written, want.lines_written) << c.what << ", " << free;
      EXPECT_EQ(world.stored(), want.kept) << c.what << ", " << free;
      EXPECT_FALSE(world.files.is_open(2)) << c.what;
      EXPECT_EQ(world.fs.open_handles(), 0) << c.what;
    }
  }
}

TEST(WriteBehindTest, TheCutGoesByTheLinesWrittenNotByTheirBytes) {
  // Each line holds CR LF itself: a search for CR LF would keep part of
  // the line that the disk cut.
  World world;
  world.fs.set_free_space(612 + 3);  // the disk ends after "x" CR LF of a line
  world.open_output();
  std::string expected;
  const auto error = raised_by([&] {
    for (int i = 0; i < 400; ++i) {
      world.files.write_line(2, "x\r\ny");
      expected += "x\r\ny\r\n";
    }
  });
  EXPECT_EQ(error, 61);
  EXPECT_EQ(world.stored(), expected.substr(0, 612));
}

// Room is reserved far ahead on the in-memory disk: in steps that double
// up to the longest, each at most a share of the room told free, and the
// exact step, room for one gathering, where a far step would pass a
// file-size limit or after one found less room than told. What the run
// meets is what one host write per block meets on a disk of that size.
TEST(WriteBehindTest, RoomIsReservedInGrowingStepsAndInExactOnesAfterARefusalOrNearALimit) {
  constexpr uint64_t KiB = 1024;
  constexpr uint64_t MiB = 1024 * KiB;
  constexpr uint64_t gathering = BufferedFile::capacity;
  static_assert(gathering == 256 * KiB, "the steps below are those of 256 KiB gatherings");
  const std::vector<uint64_t> growing = {512 * KiB, 1 * MiB, 2 * MiB, 4 * MiB, 8 * MiB};
  const auto exact_steps = [&](size_t count) { return std::vector<uint64_t>(count, gathering); };
  const auto joined = [](std::vector<uint64_t> a, const std::vector<uint64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    std::string_view what;
    uint64_t output_mib;  // lines of 100 bytes, up to this much
    std::optional<uint64_t> free;
    uint64_t overstated = 0;
    std::optional<uint64_t> size_limit;
    std::vector<uint64_t> reservations;  // empty: only the share is checked
  };
  const Case cases[] = {
      {"a roomy disk: the steps grow up to the longest and stay there", 17, std::nullopt, 0,
       std::nullopt, joined(growing, {8 * MiB})},
      // 512 KiB, 1 MiB and 2 MiB are made; the next, a sixteenth of the
      // 60 MiB and 512 KiB told, finds 512 KiB: two exact steps, and the
      // third finds the disk full.
      {"a disk that tells 60 MiB more than it takes: the exact step after a refusal", 5,
       4 * MiB, 60 * MiB, std::nullopt,
       joined({512 * KiB, 1 * MiB, 2 * MiB, 3840 * KiB}, exact_steps(3))},
      // 1536 KiB are reserved in growing steps, up to the limit; the next
      // far step would pass it: the exact step, which passes it too.
      {"a file-size limit: the exact step near it", 3, std::nullopt, 0, 1536 * KiB,
       joined({512 * KiB, 1 * MiB}, exact_steps(1))},
      {"a disk with 6 MiB free: each step a sixteenth of the room left", 7, 6 * MiB, 0,
       std::nullopt, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    for (uint64_t size = 0; size + 100 <= c.output_mib * MiB; size += 100) {
      lines.push_back(std::string(98, static_cast<char>('a' + lines.size() % 26)));
    }
    World world;
    if (c.free) world.fs.set_free_space(*c.free);
    world.fs.overstate_free_space(c.overstated);
    if (c.size_limit) world.fs.limit_file_size(*c.size_limit);
    world.open_output();
    size_t written = 0;
    const auto error = raised_by([&] {
      for (const std::string& line : lines) {
        world.files.write_line(2, line);
        ++written;
      }
      world.files.close_all();
    });
    const std::vector<uint64_t>& asked = world.fs.reservations();
    if (!c.reservations.empty()) {
      // Past them only what blocks and the remainder ask alone.
      ASSERT_GE(asked.size(), c.reservations.size()) << c.what;
      EXPECT_EQ(std::vector<uint64_t>(asked.begin(), asked.begin() + c.reservations.size()),
                c.reservations)
          << c.what;
      for (size_t i = c.reservations.size(); i < asked.size(); ++i) {
        EXPECT_LE(asked[i], 512u) << c.what << ", reservation " << i;
      }
    } else {
      // Each reservation is made where the last one ends, from what is
      // left of the room; near the full disk blocks ask alone.
      uint64_t left = *c.free;
      size_t steps = 0;
      for (const uint64_t step : asked) {
        if (step <= 512) continue;
        ++steps;
        EXPECT_EQ(step % gathering, 0u) << c.what;
        EXPECT_LE(step, std::max(gathering, left / BufferedFile::free_share)) << c.what;
        left -= std::min(left, step);
      }
      EXPECT_GT(steps, 10u) << c.what << ": the steps follow the room left";
    }
    // A file-size limit is a full disk of that size.
    const uint64_t room = c.size_limit ? *c.size_limit : c.free.value_or(UINT64_MAX);
    const FullDiskOutcome want = one_write_per_block(lines, static_cast<size_t>(
                                                                std::min<uint64_t>(room, SIZE_MAX)));
    EXPECT_EQ(error, want.full ? std::optional<uint16_t>(61) : std::nullopt) << c.what;
    EXPECT_EQ(written, want.lines_written) << c.what;
    EXPECT_TRUE(world.stored() == want.kept) << c.what;
    EXPECT_EQ(world.fs.open_handles(), 0) << c.what;
  }
}

TEST(WriteBehindTest, WhatIsGatheredGoesOutWhenTheRunPauses) {
  TestPlatform host;
  host.files.add_folder("C:\\WORK");
  host.files.set_current_directory("WORK");
  host.set_console(false, false);
  Console console{host.console};
  RunEnds ends{host.platform, console};
  KeyboardWatch watch{ends.requests()};
  TextStore store{ends};
  TextFiles files{host.files, store, ends};
  ends.set_key_listener(&watch);
  ends.start();
  ends.statement_check(StatementId{1});
  files.open_file("O", 2, Text(store, "out.txt"));
  for (int i = 0; i < 20; ++i) files.write_line(2, std::string(98, 'p'));
  EXPECT_EQ(host.files.stored_contents("C:\\WORK\\OUT.TXT"), "");
  host.keyboard.press({KeyKind::pause_key});
  host.keyboard.press_while_paused({KeyKind::break_key});  // resumes
  ends.statement_check(StatementId{1});
  EXPECT_EQ(host.files.stored_contents("C:\\WORK\\OUT.TXT")->size(), 3u * 512);
  files.close_all();
}

}  // namespace
}  // namespace despacer
