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
  float value() const { return static_cast<float>(whole_); }
  // Below the limit 1.0 is added exactly; at the limit the sum ties back
  // to 2^24, so the count stays there.
  void raise() { whole_ += whole_ < whole_limit ? 1 : 0; }
  // The same as `times` calls of raise(), in constant time.
  void raise_by(uint64_t times) {
    const uint64_t room = whole_limit - whole_;
    whole_ = times >= room ? whole_limit : whole_ + static_cast<uint32_t>(times);
  }

 private:
  uint32_t whole_ = 0;
};

// The sign position (a blank, or "-") followed by the digits form:
// " 0", " 1234567", " 1.234568E+07", " .5", "-1". Infinities, which no
// count becomes, give " INF" and "-INF"; a NaN gives " NAN".
std::string number_text(float value);

}  // namespace despacer
