// Between the host's UTF-16 names and the code page 850 bytes that the
// DOS side works with. Nothing is ever replaced by a look-alike: a
// character code page 850 lacks is reported, never mapped to another.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <optional>
#include <string>
#include <string_view>

namespace despacer {

inline constexpr unsigned dos_code_page = 850;

// UTF-16 to the UTF-8 form the host's names are kept in, and back. An
// unpaired surrogate is kept as its own three bytes, so that every
// Windows name comes back as it was. Going back, a byte that begins no
// well-formed sequence (a lone continuation byte; a sequence cut short,
// broken by a byte that does not continue it, longer than it needs or
// beyond U+10FFFF) stands for itself, and the bytes after it are read
// afresh.
std::string utf8_of(std::wstring_view wide);
// Into `out`, whose room is used again.
void utf16_into(std::string_view bytes, std::wstring& out);

struct Cp850Text {
  std::string bytes;
  // Some character had no place in code page 850; `bytes` holds the
  // stand-in byte there.
  bool lacking = false;
};

// `stand_in` takes the place of each character code page 850 lacks.
Cp850Text to_cp850(std::wstring_view text, char stand_in);

// The code page 850 byte of one UTF-16 unit, without allocating; false
// where code page 850 has none.
bool cp850_byte_of(wchar_t unit, char& byte);

// The bytes as UTF-16 (every code page 850 byte has a character).
std::wstring from_cp850(std::string_view bytes);

// The screen font's glyph of each code page 850 byte, control bytes
// included, as one UTF-16 unit.
wchar_t cp850_glyph_unit(unsigned char byte);

}  // namespace despacer
