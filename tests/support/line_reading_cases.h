// The line rules of the text-file service as one table: the bytes of a
// file and the lines that reading it gives, until the end of the text.
// Used on the in-memory file system and again on real files, and held
// against the plain reading of the rules (plain_line_rules.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace despacer::testing {

struct LineReadingCase {
  std::string_view what;
  std::string bytes;
  std::vector<std::string> lines;
};

inline std::vector<LineReadingCase> line_reading_cases() {
  using namespace std::string_literals;
  const std::string block(511, 'x');
  return {
      {"CR LF ends a line, no empty line after the last", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"CR CR LF gives an empty line", "ab\r\r\ncd", {"ab", "", "cd"}},
      {"LF stays inside the line", "ab\ncd\r\n", {"ab\ncd"}},
      {"a CR right after LF stays too", "ab\n\rcd\r\n", {"ab\n\rcd"}},
      {"LFs in a row, then CR; a lone CR later", "ab\n\n\rcd\r\rx",
       {"ab\n\n\rcd", "", "x"}},
      {"NUL is dropped", "a\0b\r\n"s, {"ab"}},
      {"a NUL between LF and CR does not part them", "a\n\0\rb\r\n"s, {"a\n\rb"}},
      {"nor do NULs among LFs", "a\0\n\0\n\0\0\rb\r\n"s, {"a\n\n\rb"}},
      {"any other byte between LF and CR parts them", "a\nx\rb\r\n", {"a\nx", "b"}},
      {"after the CR taken in, a CR behind a NUL ends the line", "a\n\r\0\rb\r\n"s,
       {"a\n\r", "b"}},
      {"a NUL between CR and LF: the LF opens the next line", "a\r\0\nb\r\n"s,
       {"a", "\nb"}},
      {"0x1A ends the text", "ab\x1a" "cd\r\n", {"ab"}},
      {"0x1A right after CR", "ab\r\x1a\r\n", {"ab"}},
      {"last line without CR", "ab", {"ab"}},
      {"a CR alone ends a line", "ab\rcd", {"ab", "cd"}},
      {"only 0x1A", "\x1a", {}},
      {"empty file", "", {}},
      {"only CR LF", "\r\n", {""}},
      {"NUL alone is an empty line", "\0"s, {""}},
      {"bytes above 0x7F and TAB unchanged", "\x94\t\xff\r\n", {"\x94\t\xff"}},
      {"CR LF across a block boundary", block + "\r\ny", {block, "y"}},
      {"LF CR across a block boundary", block + "\n\ry\r\n", {block + "\n\ry"}},
      {"LF NUL CR across a block boundary", block.substr(1) + "\n\0\ry\r\n"s,
       {block.substr(1) + "\n\ry"}},
      {"what the block before left in the buffer counts for nothing",
       "qqa\r\n" + std::string(507, 'x') + "yz", {"qqa", std::string(507, 'x') + "yz"}},
  };
}

}  // namespace despacer::testing
