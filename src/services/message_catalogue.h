// The texts of the reports, keyed by message code: class in the high
// byte, number in the low byte. A run-time error n is kept under
// 0x1000 + n. Code page 850 bytes.
#pragma once

#include <cstdint>
#include <string_view>

namespace despacer {

namespace message {
inline constexpr uint16_t cannot_show = 0x10FF;
inline constexpr uint16_t press_any_key = 0x8007;
inline constexpr uint16_t in = 0x8008;
inline constexpr uint16_t line = 0x800A;
inline constexpr uint16_t module = 0x800B;
inline constexpr uint16_t at_address = 0x800C;
inline constexpr uint16_t interrupted = 0x800D;
inline constexpr uint16_t no_line_number = 0x9400;
}  // namespace message

// The text stored under `code`; the text of 0x10FF when there is none.
std::string_view message_text(uint16_t code);

// The message code under which the text of an end code is kept.
constexpr uint16_t message_code_of(uint16_t end_code) {
  return (end_code >> 8) == 0 ? static_cast<uint16_t>(0x1000 + end_code)
                              : end_code;
}

}  // namespace despacer
