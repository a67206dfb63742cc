// Any single-precision value: number_text gives a sign place (blank or
// minus), then the value to seven significant digits, whole numbers
// below ten million exactly, which reads back within half a unit of the
// seventh digit (a tie rounds up).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_platform.h"
#include "services/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace despacer;
  if (size != 4) return 0;
  float value = 0;
  std::memcpy(&value, data, 4);
  const std::string text = number_text(value);
  if (text.empty() || text.size() > 14) fuzzing::broken("a number text of odd length");
  if (text[0] != (std::signbit(value) && !std::isnan(value) ? '-' : ' ')) {
    if (!(value == 0.0f && text[0] == ' ')) fuzzing::broken("the sign place");
  }
  if (std::isnan(value) || std::isinf(value)) return 0;
  for (size_t i = 1; i < text.size(); ++i) {
    if (std::strchr("0123456789.E+-", text[i]) == nullptr) fuzzing::broken("a stray byte");
  }
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude < 1e7 && magnitude == std::floor(magnitude)) {
    char whole[16];
    std::snprintf(whole, sizeof whole, "%.0f", magnitude);
    if (text.substr(1) != whole) fuzzing::broken("a whole number not written exactly");
    return 0;
  }
  const double read_back = std::strtod(text.c_str() + 1, nullptr);
  if (magnitude == 0) {
    if (read_back != 0) fuzzing::broken("zero read back as another value");
    return 0;
  }
  const double unit = std::pow(10.0, std::floor(std::log10(magnitude)) - 6);
  if (std::fabs(read_back - magnitude) > unit * 0.5000001) {
    fuzzing::broken("the text is not the value to seven digits");
  }
  return 0;
}
