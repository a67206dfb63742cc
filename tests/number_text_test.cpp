/*
 * Checks the saturating counter and the text form of single-precision numbers against each other
 * and against independent rules. Count is compared with repeated float additions up to its ceiling
 * of 16777216, and number_text with a table of chosen values. The last test then runs number_text
 * over the whole numbers from 0 to that ceiling, split among threads, and compares them with text
 * built by integer arithmetic alone, so float rounding cannot hide in the expectation.
 */
#include "services/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace despacer {
namespace {

// A float has 24 significant bits, so 16777216 + 1 rounds back to 16777216 and the count stands
// still there.
TEST(CountTest, StopsAtTwoToTheTwentyFourth) {
  Count count;
  EXPECT_EQ(count.value(), 0.0f);
  count.raise_by(16777215);
  EXPECT_EQ(count.value(), 16777215.0f);
  count.raise();
  EXPECT_EQ(count.value(), 16777216.0f);
  count.raise();
  EXPECT_EQ(count.value(), 16777216.0f);
}

TEST(CountTest, RaiseByEqualsThatManyRaises) {
  // The pairs land on both sides of the ceiling: 16777200 + 15 stays one below it, + 16 meets it
  // and + 17 would pass it.
  const uint64_t starts[] = {0, 1, 16777200, 16777214, 16777215, 16777216};
  const uint64_t steps[] = {0, 1, 2, 3, 15, 16, 17, 40};
  for (uint64_t start : starts) {
    for (uint64_t times : steps) {
      SCOPED_TRACE(testing::Message() << start << " + " << times);
      Count by_steps;
      by_steps.raise_by(start);
      // Copied before the single raises, so that both counts set out from the same value.
      Count at_once = by_steps;
      for (uint64_t i = 0; i < times; ++i) by_steps.raise();
      at_once.raise_by(times);
      EXPECT_EQ(at_once.value(), by_steps.value());
    }
  }
  Count far;
  far.raise_by(std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(far.value(), 16777216.0f);
}

TEST(CountTest, HoldsWhatRepeatedSinglePrecisionAdditionsGive) {
  // The count as DOS kept it: a float raised by 1.0f each time.
  volatile float by_floats = 0.0f;
  Count count;
  for (uint64_t i = 0; i < 16777216u + 20u; ++i) {
    by_floats = by_floats + 1.0f;
    count.raise();
    // Sparse checks on the way up, then one at each step around the ceiling.
    if (i % 999983 == 0 || i >= 16777210u) {
      ASSERT_EQ(count.value(), by_floats) << i;
    }
  }
  EXPECT_EQ(count.value(), by_floats);
  EXPECT_EQ(number_text(count.value()), " 1.677722E+07");
}

TEST(NumberTextTest, GivesTheDigitsFormAfterTheSignPosition) {
  struct NumberCase {
    float value;
    const char* text;
  };
  // Seven digits are kept: 10000004 rounds down to 1E+07, 10000005 up to 1.000001E+07. Small
  // values stay plain while seven decimals hold them, so 0.0000001 is .0000001 but 0.00000015
  // becomes 1.5E-07.
  const NumberCase cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1.0f, " 1"},
      {1000000.0f, " 1000000"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {10000004.0f, " 1E+07"},
      {10000005.0f, " 1.000001E+07"},
      {10500000.0f, " 1.05E+07"},
      {11999995.0f, " 1.2E+07"},
      {12345678.0f, " 1.234568E+07"},
      {16777215.0f, " 1.677722E+07"},
      {16777216.0f, " 1.677722E+07"},
      {0.5f, " .5"},
      {1.5f, " 1.5"},
      {123.456f, " 123.456"},
      {0.0000001f, " .0000001"},
      {0.00000015f, " 1.5E-07"},
      {1e20f, " 1E+20"},
      {-1.0f, "-1"},
      {-0.25f, "-.25"},
      {100000000.0f, " 1E+08"},
      {0.1f, " .1"},
      {1.0f / 3.0f, " .3333333"},
      {0.001f, " .001"},
      {0.00000001f, " 1E-08"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {std::numeric_limits<float>::infinity(), " INF"},
      {-std::numeric_limits<float>::infinity(), "-INF"},
      {std::numeric_limits<float>::quiet_NaN(), " NAN"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(number_text(c.value), c.text);
  }
}

// The number text of a whole count worked out with integers alone, into
// a buffer of at least 13 bytes; gives its length.
size_t expected_whole_number_text(uint32_t n, char* text) {
  char reversed[8];
  int count = 0;
  size_t size = 0;
  text[size++] = ' ';
  if (n < 10000000) {
    // Tests after the first digit, so that 0 still yields one.
    do {
      reversed[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (count > 0) text[size++] = reversed[--count];
    return size;
  }
  uint32_t seven = (n + 5) / 10;  // the eighth digit decides, 5 rounds up
  while (seven % 10 == 0) seven /= 10;
  while (seven != 0) {
    reversed[count++] = static_cast<char>('0' + seven % 10);
    seven /= 10;
  }
  text[size++] = reversed[--count];
  if (count > 0) text[size++] = '.';
  while (count > 0) text[size++] = reversed[--count];
  for (char byte : {'E', '+', '0', '7'}) text[size++] = byte;
  return size;
}

// 0 is itself a tested number, so first means something only when count is not 0.
struct Mismatch {
  uint32_t count = 0;
  uint32_t first = 0;
};

Mismatch check_whole_numbers(uint32_t from, uint32_t to) {
  Mismatch found;
  char expected[16];
  for (uint32_t n = from; n < to; ++n) {
    const std::string_view want(expected,
                                expected_whole_number_text(n, expected));
    // The count goes up only on a mismatch, and its old value 0 marks the lowest failing number of
    // the range.
    if (number_text(static_cast<float>(n)) != want && found.count++ == 0)
      found.first = n;
  }
  return found;
}

// Every value a count can hold, against the rule for whole numbers; the
// range is shared out over the processors.
TEST(NumberTextTest, EveryWholeCountMatchesTheWholeNumberRule) {
  // Exclusive, so 16777216 itself is tested.
  constexpr uint32_t end = 16777217;
  // hardware_concurrency may answer 0 when it cannot tell; at least one worker must run.
  const uint32_t workers =
      std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  std::vector<Mismatch> found(workers);
  std::vector<std::thread> threads;
  for (uint32_t w = 0; w < workers; ++w) {
    // Each thread writes only its own element of a vector that no longer grows, so no lock is
    // needed. One range ends where the next begins, leaving no gap.
    threads.emplace_back([&found, w, workers] {
      found[w] = check_whole_numbers(
          static_cast<uint32_t>(uint64_t{end} * w / workers),
          static_cast<uint32_t>(uint64_t{end} * (w + 1) / workers));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const Mismatch& m : found) {
    if (m.count == 0) continue;
    ADD_FAILURE() << m.count << " mismatches, the first at " << m.first
                  << ": \"" << number_text(static_cast<float>(m.first))
                  << "\"";
  }
}

}  // namespace
}  // namespace despacer
