/*
 * Checks helpers that handle eight bytes of memory as one 64-bit word and find the first byte
 * below a limit. The first test fixes the byte order the second relies on: the byte at offset 0 is
 * the lowest, so the index of the first marked byte is its offset in the text.
 */
#include "kernels/byte_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace despacer {
namespace {

TEST(ByteWordsTest, WordsTakeTheFirstByteInMemoryAsTheLowest) {
  EXPECT_EQ(byte_words::byte_swapped(0x0102030405060708u), 0x0807060504030201u);
  EXPECT_EQ(byte_words::byte_swapped(byte_words::byte_swapped(0xA1B2C3D4E5F60718u)),
            0xA1B2C3D4E5F60718u);
  const unsigned char bytes[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  EXPECT_EQ(byte_words::load(bytes), 0x8877665544332211u);
  unsigned char back[8] = {};
  byte_words::store(back, 0x8877665544332211u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 8),
            std::string(reinterpret_cast<const char*>(bytes), 8));
}

TEST(ByteWordsTest, TheFirstMarkIsTheFirstByteBelowTheLimit) {
  // A byte just above one that is below the limit may be marked too (the
  // borrow runs on), never one before it.
  const struct {
    // Built with an explicit length of 8, because a zero byte would otherwise end the string
    // early.
    std::string bytes;
    unsigned first;
  } cases[] = {
      {std::string("abcdefg\r", 8), 7},
      {std::string("\r\x01\x01\x01" "abcd", 8), 0},
      {std::string("ab\x1F\x20\x21\xFF\x80" "x", 8), 2},
      {std::string("\xA0\x9F\x20zzzz\x00", 8), 7},
      {std::string("   \x00\x01\x00  ", 8), 3},
  };
  for (const auto& c : cases) {
    const uint64_t marks = byte_words::below_marks(byte_words::load(c.bytes.data()), 0x20);
    ASSERT_NE(marks, 0u) << c.bytes;
    EXPECT_EQ(byte_words::first_marked(marks), c.first) << c.bytes;
  }
  // A byte equal to the limit is not below it, and bytes from 0x80 up compare as unsigned, so
  // nothing is marked.
  EXPECT_EQ(byte_words::below_marks(byte_words::load(" !~\x7F\x80\xFF ab"), 0x20), 0u);
}

}  // namespace
}  // namespace despacer
