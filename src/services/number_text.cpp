#include "services/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace despacer {

namespace {

constexpr int shown_digits = 7;
constexpr int exact_digits = 16;

// The significant decimal digits of a magnitude, the first one not 0,
// and the power of ten of that first digit.
struct Digits {
  std::array<char, exact_digits> digits{};
  int count = 0;
  int first_power = 0;
};

// A whole number below 2^53 has at most 16 digits, all of them exact:
// they are read off directly, which is what every count takes.
Digits whole_number_digits(uint64_t whole) {
  Digits result;
  for (uint64_t rest = whole; rest != 0; rest /= 10) ++result.count;
  result.first_power = result.count - 1;
  for (int at = result.count - 1; at >= 0; --at, whole /= 10)
    result.digits[static_cast<size_t>(at)] =
        static_cast<char>('0' + whole % 10);
  return result;
}

// The leading 16 significant digits, rounded to nearest.
Digits leading_digits(double magnitude) {
  constexpr double exact_whole_limit = 9007199254740992.0;  // 2^53
  // Below 2^53 the conversion to a whole number is exact where the
  // magnitude is whole (a test that needs no call of the mathematics
  // library, which some compilers make for std::floor).
  if (magnitude < exact_whole_limit) {
    const auto whole = static_cast<uint64_t>(magnitude);
    if (static_cast<double>(whole) == magnitude) return whole_number_digits(whole);
  }

  // "d.ddddddddddddddde+xx", rounded exactly by the C library's own
  // conversion (the program never sets a locale or a rounding mode).
  // std::to_chars gives the same digits, but its floating-point part
  // would make the program load the mathematics library at every start
  // for two calls no run makes.
  std::array<char, 32> text{};
  const int length = std::snprintf(text.data(), text.size(), "%.*e",
                                    exact_digits - 1, magnitude);
  const char* end = text.data() + length;
  Digits result;
  const char* at = text.data();
  for (; at != end && *at != 'e'; ++at)
    if (*at != '.') result.digits[static_cast<size_t>(result.count++)] = *at;
  std::from_chars(at + 1 + (at[1] == '+' ? 1 : 0), end, result.first_power);
  return result;
}

void drop_trailing_zeros(Digits& d) {
  while (d.count > 1 && d.digits[static_cast<size_t>(d.count - 1)] == '0')
    --d.count;
}

// Seven digits at most, the eighth deciding: 5 and up rounds away from
// zero, ties included.
void round_to_shown(Digits& d) {
  if (d.count <= shown_digits) return;
  const bool up = d.digits[shown_digits] >= '5';
  d.count = shown_digits;
  if (!up) return;
  int at = shown_digits - 1;
  while (at >= 0 && d.digits[static_cast<size_t>(at)] == '9')
    d.digits[static_cast<size_t>(at--)] = '0';
  if (at >= 0) {
    ++d.digits[static_cast<size_t>(at)];
    return;
  }
  // 9999999 carried out: one digit 1, one place further left.
  d.digits[0] = '1';
  d.count = 1;
  ++d.first_power;
}

// The number text as it is built: 13 bytes at most for any single-
// precision value, so it is put together in place and copied out once.
class TextBuilder {
 public:
  void put(char byte) { bytes_[size_++] = byte; }
  void put(std::string_view part) {
    for (char byte : part) put(byte);
  }
  void put_zeros(int count) {
    for (int i = 0; i < count; ++i) put('0');
  }
  std::string text() const { return std::string(bytes_.data(), size_); }

 private:
  std::array<char, 16> bytes_{};
  size_t size_ = 0;
};

void put_digits_form(const Digits& d, TextBuilder& text) {
  const std::string_view digits(d.digits.data(), static_cast<size_t>(d.count));
  const int k = d.count;
  const int before_point = d.first_power + 1;  // p
  const int last_power = before_point - k;      // X
  if (before_point <= shown_digits && last_power >= -shown_digits) {
    if (before_point >= k) {
      text.put(digits);
      text.put_zeros(before_point - k);
    } else if (before_point > 0) {
      text.put(digits.substr(0, static_cast<size_t>(before_point)));
      text.put('.');
      text.put(digits.substr(static_cast<size_t>(before_point)));
    } else {
      text.put('.');
      text.put_zeros(-before_point);
      text.put(digits);
    }
    return;
  }
  text.put(digits[0]);
  if (k > 1) {
    text.put('.');
    text.put(digits.substr(1));
  }
  const int exponent = before_point - 1;
  text.put('E');
  text.put(exponent >= 0 ? '+' : '-');
  const int magnitude = std::abs(exponent);
  text.put(static_cast<char>('0' + magnitude / 10));
  text.put(static_cast<char>('0' + magnitude % 10));
}

}  // namespace

std::string number_text(float value) {
  TextBuilder text;
  text.put(value < 0.0f ? '-' : ' ');
  // No count becomes one of these; they are named rather than given
  // digits that would pass for a number.
  if (std::isnan(value)) {
    text.put("NAN");
  } else if (std::isinf(value)) {
    text.put("INF");
  } else if (value == 0.0f) {
    text.put('0');
  } else {
    Digits digits = leading_digits(std::fabs(static_cast<double>(value)));
    drop_trailing_zeros(digits);
    round_to_shown(digits);
    drop_trailing_zeros(digits);
    put_digits_form(digits, text);
  }
  return text.text();
}

}  // namespace despacer
