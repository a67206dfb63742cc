// The UTF-8 form the Windows host keeps its UTF-16 names in: every name
// comes back as it was, and bytes that are no well-formed UTF-8 are
// each taken alone, never swallowing the bytes after them.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows/code_page.h"

namespace despacer {
namespace {

std::wstring utf16_of(std::string_view bytes) {
  std::wstring out = L"room used again";
  utf16_into(bytes, out);
  return out;
}

TEST(HostNamesUtf8Test, EveryUtf16NameComesBackAsItWas) {
  const std::wstring names[] = {
      L"",
      L"readme.txt",
      L"m\u00fcll \u00c4rger.txt",           // two bytes each
      L"\u20ac\u4e2d.txt",                   // three bytes each
      std::wstring(L"a\xD83D\xDE00z"),       // a pair: four bytes
      std::wstring(L"a\xD800z"),             // an unpaired high surrogate
      std::wstring(L"\xDC00"),               // an unpaired low surrogate
      std::wstring(L"\xDBFF\xDFFF"),         // U+10FFFF
  };
  for (const std::wstring& name : names) {
    EXPECT_EQ(utf16_of(utf8_of(name)), name);
  }
  EXPECT_EQ(utf8_of(L"\u00e4"), "\xC3\xA4");
  EXPECT_EQ(utf8_of(std::wstring(L"\xD83D\xDE00")), "\xF0\x9F\x98\x80");
}

TEST(HostNamesUtf8Test, BytesThatAreNoWellFormedUtf8StandForThemselves) {
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring units;
  };
  const Case cases[] = {
      {"a lone continuation byte", "a\x80z", {L'a', 0x80, L'z'}},
      {"cut short at the end", "a\xE2\x82", {L'a', 0xE2, 0x82}},
      {"broken by a plain byte", "\xC3" "A.txt", {0xC3, L'A', L'.', L't', L'x', L't'}},
      {"broken by a new lead byte", "\xE2\xC3\xA4", {0xE2, 0xE4}},
      {"two bytes, overlong", "\xC0\xAF", {0xC0, 0xAF}},
      {"three bytes, overlong", "\xE0\x80\xAF", {0xE0, 0x80, 0xAF}},
      {"four bytes, overlong", "\xF0\x80\x80\xAF", {0xF0, 0x80, 0x80, 0xAF}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}},
      {"a five-byte lead", "\xF8\x88\x80\x80\x80", {0xF8, 0x88, 0x80, 0x80, 0x80}},
      {"0xFF", "\xFFx", {0xFF, L'x'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf16_of(c.bytes), c.units) << c.what;
  }
}

}  // namespace
}  // namespace despacer
