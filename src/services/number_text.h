// Count, the statistics' number type, and the number text by which a
// single-precision value is shown.
#pragma once

#include <cstdint>
#include <string>

namespace despacer {

// An IEEE single-precision count, raised by 1.0 with rounding to nearest,
// ties to even: exact up to 16777216, where it stays.
class Count {
 public:
  static constexpr float limit = 16777216.0f;

  float value() const { return value_; }
  void raise() { value_ += 1.0f; }
  // The same as `times` calls of raise(), in constant time: below the
  // limit every sum is exact; from the limit on, adding 1.0 ties back
  // to 2^24, so the count stays there.
  void raise_by(uint64_t times) {
    // A count is a whole number from 0 to the limit, so the room left
    // and any smaller `times` fit an int32_t (cheaper to convert).
    const auto room = static_cast<uint64_t>(static_cast<int32_t>(limit - value_));
    value_ = times >= room ? limit : value_ + static_cast<float>(static_cast<int32_t>(times));
  }

 private:
  float value_ = 0.0f;
};

// The sign position (a blank, or "-") followed by the digits form:
// " 0", " 1234567", " 1.234568E+07", " .5", "-1". Infinities, which no
// count becomes, give " INF" and "-INF"; a NaN gives " NAN".
std::string number_text(float value);

}  // namespace despacer
