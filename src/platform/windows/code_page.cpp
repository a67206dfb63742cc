/*
 * Converts text between UTF-16, UTF-8 and code page 850. The UTF-8 pair works by bit arithmetic
 * alone and lets unpaired surrogates and stray bytes through. The code page 850 text conversions
 * ask Windows twice, first for the size and then for the result, and fall back to a loop over the
 * single units where it gives no size. The glyph lookup uses a table of its own, so it does not
 * depend on Windows having the code page.
 */
#include "platform/windows/code_page.h"

#include <windows.h>

#include <array>
#include <cstdint>

#include "platform/cp850_glyphs.h"

namespace despacer {
namespace {

// One BMP character from its UTF-8 form (the glyph table holds nothing
// longer than three bytes).
wchar_t decode_utf8(std::string_view utf8) {
  // Through unsigned char first, so that a byte from 0x80 up does not turn negative. E2 96 88
  // gives 0x2000 | 0x580 | 0x08, which is U+2588.
  const auto b = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(utf8[i])); };
  if (utf8.size() == 1) return static_cast<wchar_t>(b(0));
  if (utf8.size() == 2) return static_cast<wchar_t>(((b(0) & 0x1F) << 6) | (b(1) & 0x3F));
  return static_cast<wchar_t>(((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F));
}

// Decoded on the first call and shared by all later ones; the language makes that first
// initialisation safe between threads.
const std::array<wchar_t, 256>& glyph_units() {
  static const std::array<wchar_t, 256> units = [] {
    std::array<wchar_t, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) table[i] = decode_utf8(cp850_glyphs[i]);
    return table;
  }();
  return units;
}

}  // namespace

std::string utf8_of(std::wstring_view wide) {
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = wide[i];
    // Only a high surrogate with a low one right behind it is joined: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200, which is U+1F600. Any other surrogate falls through to the three-byte form.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void utf16_into(std::string_view bytes, std::wstring& out) {
  // The least code point each length may carry: a smaller one is an
  // overlong form.
  static constexpr std::array<uint32_t, 5> least = {0, 0, 0x80, 0x800, 0x10000};
  const auto byte_at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  out.clear();
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char lead = byte_at(i);
    const size_t length = lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3
                          : lead < 0xF8 ? 4 : 0;
    uint32_t c = lead;
    bool whole = length >= 1 && i + length <= bytes.size();
    if (whole && length > 1) {
      // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
      // four.
      c = lead & (0x7Fu >> length);
      for (size_t k = 1; k < length && whole; ++k) {
        whole = (byte_at(i + k) & 0xC0) == 0x80;
        c = (c << 6) | (byte_at(i + k) & 0x3Fu);
      }
      // C0 80 decodes to 0, below the least 0x80, and is refused. Surrogate values pass on
      // purpose, since utf8_of writes unpaired ones this way.
      whole = whole && c >= least[length] && c <= 0x10FFFF;
    }
    if (!whole) c = lead;  // the byte alone
    // After a failure only the lead is used up: E2 82 41 gives 00E2, 0082 and 0041.
    i += whole ? length : 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
}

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

bool cp850_byte_of(wchar_t unit, char& byte) {
  if (unit < 0x80) {
    byte = static_cast<char>(unit);
    return true;
  }
  char out[4] = {};
  const char default_char[2] = {'?', '\0'};
  BOOL used_default = FALSE;
  const int size = WideCharToMultiByte(dos_code_page, WC_NO_BEST_FIT_CHARS, &unit, 1, out,
                                       static_cast<int>(sizeof out), default_char, &used_default);
  // A size of 0 is a failed call, so without the code page every unit past ASCII is answered as
  // having no byte.
  if (size != 1 || used_default != FALSE) return false;
  byte = out[0];
  return true;
}

std::wstring from_cp850(std::string_view bytes) {
  std::wstring result;
  if (bytes.empty()) return result;
  const int length = static_cast<int>(bytes.size());
  const int size = MultiByteToWideChar(dos_code_page, 0, bytes.data(), length, nullptr, 0);
  if (size <= 0) {
    // Without the code page each byte becomes the unit of the same number, which is right for
    // ASCII only: 0x82 gives U+0082, not the é of code page 850.
    for (const char c : bytes) result += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return result;
  }
  result.resize(static_cast<size_t>(size));
  MultiByteToWideChar(dos_code_page, 0, bytes.data(), length, result.data(), size);
  return result;
}

wchar_t cp850_glyph_unit(unsigned char byte) { return glyph_units()[byte]; }

}  // namespace despacer
