// The read-ahead in front of a host file: the caller's small reads come
// from whole host reads, in order; a failed host read leaves the rest of
// the caller's block to a read by itself, after the bytes it brought
// before it failed; a move within the last block
// read ahead costs no host call.
#include "platform/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace despacer {
namespace {

// A host file of `text` that gives at most `per_read` bytes a host
// read and fails the host read numbered `failing` (from 1; 0: none),
// after it brought `before_failing` bytes.
struct BlockSource {
  BlockSource(std::string text_given, size_t most, int failing_read = 0, size_t brought = 0)
      : text(std::move(text_given)), per_read(most), failing(failing_read),
        before_failing(brought) {}

  std::string text;
  size_t per_read;
  int failing;
  size_t before_failing;
  size_t position = 0;  // where the host file stands
  int block_reads = 0;
  std::vector<size_t> alone;  // the sizes read by themselves

  bool read_block(std::span<uint8_t> room, size_t& count) {
    ++block_reads;
    const bool fails = block_reads == failing;
    count = std::min({room.size(), fails ? before_failing : per_read, text.size() - position});
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(position), count, room.begin());
    position += count;
    return !fails;
  }
  int read_alone(std::span<uint8_t> rest, size_t& count) {
    alone.push_back(rest.size());
    count = std::min(rest.size(), text.size() - position);
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(position), count, rest.begin());
    position += count;
    return 7;
  }
};

int read(ReadAhead& ahead, BlockSource& source, std::string& into, size_t size) {
  std::vector<uint8_t> block(size);
  size_t got = 0;
  const int error = ahead.read(
      block, got,
      [&](std::span<uint8_t> room, size_t& count) { return source.read_block(room, count); },
      [&](std::span<uint8_t> rest, size_t& count) { return source.read_alone(rest, count); });
  into.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
  return error;
}

std::string numbered_text(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
  return text;
}

TEST(ReadAheadTest, SmallReadsComeInOrderFromWholeHostReadsUntilAnEmptyOne) {
  BlockSource source{numbered_text(2500), 1000};
  ReadAhead ahead;
  std::string all;
  std::string part;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(read(ahead, source, part, 512), 0);
    EXPECT_EQ(part.size(), 512u);
    all += part;
  }
  EXPECT_EQ(source.block_reads, 3);
  // 452 bytes are left: the read comes short, after one more host read
  // that brings nothing.
  ASSERT_EQ(read(ahead, source, part, 512), 0);
  all += part;
  EXPECT_EQ(part.size(), 452u);
  EXPECT_EQ(source.block_reads, 4);
  EXPECT_EQ(all, source.text);
  EXPECT_EQ(ahead.caller_position(source.position), source.text.size());
  EXPECT_TRUE(source.alone.empty());
}

TEST(ReadAheadTest, AFailedHostReadLeavesTheRestOfTheBlockToAReadByItself) {
  BlockSource source{numbered_text(3000), 1000, 2};
  ReadAhead ahead;
  std::string part;
  ASSERT_EQ(read(ahead, source, part, 600), 0);
  // 400 bytes are held; the next host read fails, and the other 200 are
  // read by themselves, with their answer.
  EXPECT_EQ(read(ahead, source, part, 600), 7);
  EXPECT_EQ(part, source.text.substr(600, 600));
  ASSERT_EQ(source.alone.size(), 1u);
  EXPECT_EQ(source.alone[0], 200u);
  EXPECT_EQ(ahead.held(), 0u);
  EXPECT_EQ(ahead.caller_position(source.position), 1200u);
}

// The failed host read brought 1000 bytes before it failed: they are
// delivered, and the reads go on by themselves right behind them.
TEST(ReadAheadTest, TheBytesAFailedHostReadBroughtAreDeliveredFirst) {
  BlockSource source{numbered_text(3000), 2000, 1, 1000};
  ReadAhead ahead;
  std::string part;
  ASSERT_EQ(read(ahead, source, part, 512), 0);
  EXPECT_EQ(part, source.text.substr(0, 512));
  EXPECT_EQ(read(ahead, source, part, 512), 7);
  EXPECT_EQ(part, source.text.substr(512, 512));
  EXPECT_EQ(read(ahead, source, part, 512), 7);
  EXPECT_EQ(part, source.text.substr(1024, 512));
  EXPECT_EQ(source.alone, (std::vector<size_t>{24, 512}));
  EXPECT_EQ(source.block_reads, 1);
  EXPECT_EQ(ahead.caller_position(source.position), 1536u);
}

TEST(ReadAheadTest, AMoveStaysWithinTheLastBlockReadAheadOnly) {
  BlockSource source{numbered_text(3000), 1000};
  ReadAhead ahead;
  std::string part;
  ASSERT_EQ(read(ahead, source, part, 1000), 0);  // the bytes 0 to 1000 had
  // 1000 to 2000 go on behind the 500 bytes still held, moved to the front.
  ASSERT_EQ(read(ahead, source, part, 500), 0);
  ASSERT_EQ(read(ahead, source, part, 600), 0);
  EXPECT_EQ(ahead.caller_position(source.position), 2100u);
  EXPECT_FALSE(ahead.move_within(1499, source.position));
  EXPECT_FALSE(ahead.move_within(3001, source.position));
  ASSERT_TRUE(ahead.move_within(1500, source.position));
  EXPECT_EQ(ahead.caller_position(source.position), 1500u);
  ASSERT_TRUE(ahead.move_within(3000, source.position));
  EXPECT_EQ(ahead.held(), 0u);
  ASSERT_TRUE(ahead.move_within(2000, source.position));
  EXPECT_EQ(ahead.caller_position(source.position), 2000u);
  ASSERT_EQ(read(ahead, source, part, 10), 0);
  EXPECT_EQ(part, source.text.substr(2000, 10));
  EXPECT_EQ(source.block_reads, 3);
  ahead.drop();
  EXPECT_EQ(ahead.held(), 0u);
}

}  // namespace
}  // namespace despacer
