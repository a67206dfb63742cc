// Upper case as DOS makes it: only the bytes a to z change; every other
// byte, 0x80 to 0xFF included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace despacer {

constexpr char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upper_ascii(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = upper_ascii(c);
  return out;
}

}  // namespace despacer
