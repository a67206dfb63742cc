// Upper case as DOS makes it: only the bytes a to z change; every other
// byte, 0x80 to 0xFF included, stays as it is.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace despacer {

constexpr char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool is_lower_ascii(char c) { return c >= 'a' && c <= 'z'; }

inline void make_upper_ascii(std::string& bytes) {
  for (char& c : bytes) c = upper_ascii(c);
}

inline std::string upper_ascii(std::string_view bytes) {
  std::string out(bytes);
  make_upper_ascii(out);
  return out;
}

// Whether `a` and `b` are the same bytes once upper-cased.
constexpr bool same_upper_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upper_ascii(x) == upper_ascii(y);
         });
}

}  // namespace despacer
