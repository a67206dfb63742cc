/*
 * Checks the value rules of a text and what it costs in its store. The fixture builds texts in one
 * store, and tests that need a certain limit make their own. Positions count from one, and a
 * search gives 0 for not found. A text costs its length plus 2, while an empty one costs nothing.
 */
#include "services/text.h"

#include <gtest/gtest.h>

#include "support/raised_error.h"

namespace despacer {
namespace {

using testing::ThrowingFailureSink;

class TextTest : public ::testing::Test {
 protected:
  ThrowingFailureSink failures;
  TextStore store{failures};
  Text text(std::string_view bytes) { return Text(store, bytes); }
};

TEST_F(TextTest, PartsFollowTheirLimits) {
  const Text abc = text("abc");
  EXPECT_EQ(abc.left(2), "ab");
  EXPECT_EQ(abc.left(9), "abc");
  EXPECT_EQ(abc.mid(2), "bc");
  EXPECT_EQ(abc.mid(3), "c");
  EXPECT_EQ(abc.mid(4), "");
  EXPECT_EQ(abc.join(text("de")), "abcde");
}

TEST_F(TextTest, SearchCountsFromOneAndFindsNothingInEmptyText) {
  EXPECT_EQ(text("a  b").search("  "), 2u);
  EXPECT_EQ(text("ab").search(" "), 0u);
  EXPECT_EQ(text("").search(""), 0u);
  EXPECT_EQ(text("ab").search(""), 1u);
}

TEST_F(TextTest, OneByteSearchFindsTheFirstAtEveryLengthAndPlace) {
  // The byte sought among bytes that differ from it by one bit or by
  // one, at each place of texts around the multiples of eight.
  const std::string others = std::string("!\x00\x1F\xA0\x21\x60\xFF", 7);
  for (size_t length = 0; length <= 40; ++length) {
    std::string bytes;
    // Steps of 5 through 7 bytes visit all seven before repeating, as 5 and 7 share no factor;
    // adding the length shifts the start.
    for (size_t i = 0; i < length; ++i) bytes += others[(i * 5 + length) % others.size()];
    EXPECT_EQ(text(bytes).search(" "), 0u) << length;
    for (size_t at = 0; at < length; ++at) {
      std::string with = bytes;
      with[at] = ' ';
      if (at + 3 < length) with[at + 3] = ' ';
      EXPECT_EQ(text(with).search(" "), at + 1) << length << ' ' << at;
    }
  }
}

TEST_F(TextTest, UpperCaseChangesOnlyAsciiLetters) {
  // The four signs at the end are the neighbours of the two letter ranges, where a bound off by
  // one would show.
  EXPECT_EQ(text("az\x94\x81{`@[").upper(), "AZ\x94\x81{`@[");
}

TEST_F(TextTest, JoinAboveTheLimitRaisesIllegalFunctionCall) {
  TextStore big(failures, 1 << 20);
  const Text half(big, std::string(16384, 'x'));
  // 16384 + 16383 is 32767, the longest length allowed; half joined with itself makes 32768 and
  // raises.
  EXPECT_EQ(half.join(Text(big, std::string(16383, 'y'))).length(), 32767u);
  EXPECT_RAISES(half.join(half), 5);
}

TEST_F(TextTest, StoreAccountsEveryLiveTextAndRaisesWhenFull) {
  TextStore small(failures, 20);
  {
    Text a(small, "0123456789");  // 12 with its length word
    EXPECT_EQ(small.used(), 12u);
    Text empty(small);
    EXPECT_EQ(small.used(), 12u);
    // This needs 7 + 2 = 9, and 12 + 9 is 21, one above the limit.
    EXPECT_RAISES(Text(small, "0123456"), 14);
    a.assign("0123");  // old and new held at once: 12 + 6
    EXPECT_EQ(small.used(), 6u);
  }
  EXPECT_EQ(small.used(), 0u);
}

TEST_F(TextTest, SettleChargesWhatAnInPlaceChangeLeft) {
  Text line = text("a b c");
  line.buffer().erase(1, 1);
  line.settle();
  EXPECT_EQ(store.used(), TextStore::text_cost(4));
  line.buffer().clear();
  line.settle();
  EXPECT_EQ(store.used(), 0u);
}

}  // namespace
}  // namespace despacer
