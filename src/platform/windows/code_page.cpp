#include "platform/windows/code_page.h"

#include <windows.h>

#include <array>

#include "platform/cp850_glyphs.h"

namespace despacer {
namespace {

// One BMP character from its UTF-8 form (the glyph table holds nothing
// longer than three bytes).
wchar_t decode_utf8(std::string_view utf8) {
  const auto b = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(utf8[i])); };
  if (utf8.size() == 1) return static_cast<wchar_t>(b(0));
  if (utf8.size() == 2) return static_cast<wchar_t>(((b(0) & 0x1F) << 6) | (b(1) & 0x3F));
  return static_cast<wchar_t>(((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F));
}

const std::array<wchar_t, 256>& glyph_units() {
  static const std::array<wchar_t, 256> units = [] {
    std::array<wchar_t, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) table[i] = decode_utf8(cp850_glyphs[i]);
    return table;
  }();
  return units;
}

}  // namespace

Cp850Text to_cp850(std::wstring_view text, char stand_in) {
  Cp850Text result;
  if (text.empty()) return result;
  const int length = static_cast<int>(text.size());
  const char default_char[2] = {stand_in, '\0'};
  BOOL used_default = FALSE;
  const int size = WideCharToMultiByte(dos_code_page, WC_NO_BEST_FIT_CHARS, text.data(), length,
                                       nullptr, 0, default_char, &used_default);
  if (size <= 0) {
    // No code page 850 on this system: every non-ASCII character lacks.
    for (const wchar_t c : text) {
      const bool ascii = c < 0x80;
      result.bytes += ascii ? static_cast<char>(c) : stand_in;
      result.lacking = result.lacking || !ascii;
    }
    return result;
  }
  result.bytes.resize(static_cast<size_t>(size));
  used_default = FALSE;
  WideCharToMultiByte(dos_code_page, WC_NO_BEST_FIT_CHARS, text.data(), length,
                      result.bytes.data(), size, default_char, &used_default);
  result.lacking = used_default != FALSE;
  return result;
}

std::wstring from_cp850(std::string_view bytes) {
  std::wstring result;
  if (bytes.empty()) return result;
  const int length = static_cast<int>(bytes.size());
  const int size = MultiByteToWideChar(dos_code_page, 0, bytes.data(), length, nullptr, 0);
  if (size <= 0) {
    for (const char c : bytes) result += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return result;
  }
  result.resize(static_cast<size_t>(size));
  MultiByteToWideChar(dos_code_page, 0, bytes.data(), length, result.data(), size);
  return result;
}

wchar_t cp850_glyph_unit(unsigned char byte) { return glyph_units()[byte]; }

}  // namespace despacer
