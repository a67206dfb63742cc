#include "platform/posix/key_bytes.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "platform/posix/typed_keys.h"
#include "testing/refused_allocations.h"

namespace despacer {
namespace {

// Stops at a length of 0, which would otherwise loop forever; the bytes left over are then missing
// from the result and the comparison fails.
std::vector<std::string> split(const std::string& bytes) {
  std::vector<std::string> keys;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t length = keystroke_length({data + at, bytes.size() - at});
    if (length == 0) break;
    keys.push_back(bytes.substr(at, length));
    at += length;
  }
  return keys;
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<std::string> keys;
};

TEST(KeystrokeLengthTest, SplitsEveryKindOfKeystroke) {
  // A sequence broken off by the end of input or by a control byte still counts as a keystroke:
  // "\x1b[1\x13" gives 3 bytes, then 1. In new rows, a hex escape swallows any hex digits that
  // follow it, so a letter from A to F after one needs a separate literal.
  const std::vector<Case> cases = {
      {"plain letters", "ab", {"a", "b"}},
      {"cursor up (CSI)", "\x1b[A", {"\x1b[A"}},
      {"CSI with parameters", "\x1b[1;5C", {"\x1b[1;5C"}},
      {"delete key", "\x1b[3~x", {"\x1b[3~", "x"}},
      {"SS3 function key", "\x1bOPq", {"\x1bOP", "q"}},
      {"Linux console F1", "\x1b[[A", {"\x1b[[A"}},
      {"ESC alone", "\x1b", {"\x1b"}},
      {"ESC ESC", "\x1b\x1b", {"\x1b", "\x1b"}},
      {"ESC ESC then a sequence", "\x1b\x1b[B", {"\x1b", "\x1b[B"}},
      {"Alt with a letter", "\x1bx", {"\x1bx"}},
      {"Ctrl+S right after a cursor key", "\x1b[A\x13", {"\x1b[A", "\x13"}},
      {"Ctrl+P right after SS3", "\x1bOQ\x10", {"\x1bOQ", "\x10"}},
      {"control byte cuts a sequence", "\x1b[1\x13", {"\x1b[1", "\x13"}},
      {"ESC before a control key", "\x1b\x13", {"\x1b", "\x13"}},
      {"sequence cut by the end", "\x1b[1;", {"\x1b[1;"}},
      {"SS3 cut by the end", "\x1bO", {"\x1bO"}},
      {"two-byte UTF-8 letter", "\xc3\xa4z", {"\xc3\xa4", "z"}},
      {"three-byte UTF-8 letter", "\xe2\x82\xac", {"\xe2\x82\xac"}},
      {"four-byte UTF-8 letter", "\xf0\x9f\x98\x80\x13", {"\xf0\x9f\x98\x80", "\x13"}},
      {"UTF-8 cut short", "\xc3z", {"\xc3", "z"}},
      {"stray continuation byte", "\xa4", {"\xa4"}},
      {"Alt with a UTF-8 letter", "\x1b\xc3\xb6", {"\x1b\xc3\xb6"}},
      {"Enter and Ctrl+C bytes", "\r\x03", {"\r", "\x03"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.bytes), c.keys) << c.what;
}

// Zero is kept for empty input, where there is nothing to take.
TEST(KeystrokeLengthTest, NoBytesNoKeystroke) { EXPECT_EQ(keystroke_length({}), 0u); }

// The process's keyboard buffer is there before the first statement and
// needs no memory, whatever the watch or an end does with it: an end
// that meets an address space run full still stops the watch.
TEST(TypedKeysTest, TheProcesssKeyboardBufferNeedsNoMemory) {
  if (!refused_allocations::available()) GTEST_SKIP() << "operator new is the sanitizer's";
  refused_allocations::refuse_from(1);
  bool refused = false;
  bool taken = false;
  try {
    TypedKeys& keys = typed_keys();
    keys.serve();
    const unsigned char key[] = {'a'};
    keys.add(std::span<const unsigned char>(key));
    taken = keys.take_key();
    keys.clear();
    keys.terminal_gone();
    keys.stop_serving();
  } catch (const std::bad_alloc&) {
    refused = true;
  }
  const long asked = refused_allocations::counted();
  refused_allocations::refuse_none();
  EXPECT_FALSE(refused);
  EXPECT_TRUE(taken);
  EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace despacer
