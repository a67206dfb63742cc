// Count, the statistics' number type, and the number text by which a
// single-precision value is shown.
#pragma once

#include <cstdint>
#include <string>

namespace despacer {

// An IEEE single-precision count, raised by 1.0 with rounding to nearest,
// ties to even: exact up to 16777216, where it stays. Held as the whole
// number it is, so that raising it is an integer step; its value is the
// single-precision number those additions give.
class Count {
 public:
  // 2^24, where the count stays.
  static constexpr uint32_t whole_limit = 16777216;

  // Exact: every whole number up to the limit is a single-precision one.
  // Past it, adding 1.0 ties back to 2^24, so the count shows the limit
  // however far the raises went.
  float value() const {
    return static_cast<float>(whole_ < whole_limit ? whole_ : whole_limit);
  }
  void raise() { ++whole_; }
  // The same as `times` calls of raise(); saturates rather than wrap.
  void raise_by(uint64_t times) {
    const uint64_t sum = whole_ + times;
    whole_ = sum < whole_ ? UINT64_MAX : sum;
  }

 private:
  // Raises are counted in full and clamped when read: one add a raise.
  uint64_t whole_ = 0;
};

// The sign position (a blank, or "-") followed by the digits form:
// " 0", " 1234567", " 1.234568E+07", " .5", "-1". Infinities, which no
// count becomes, give " INF" and "-INF"; a NaN gives " NAN".
std::string number_text(float value);

}  // namespace despacer
