#include "platform/posix/key_bytes.h"

namespace despacer {
namespace {

constexpr unsigned char escape = 0x1B;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// A UTF-8 letter: its lead byte and the continuation bytes it announces.
size_t letter_length(std::span<const unsigned char> bytes) {
  const unsigned char lead = bytes[0];
  size_t expected = 1;
  if (lead >= 0xC0 && lead < 0xE0) expected = 2;
  if (lead >= 0xE0 && lead < 0xF0) expected = 3;
  if (lead >= 0xF0 && lead < 0xF8) expected = 4;
  size_t length = 1;
  while (length < expected && length < bytes.size() && is_continuation(bytes[length])) {
    ++length;
  }
  return length;
}

// ESC [ then parameter and intermediate bytes, then one final byte.
size_t control_sequence_length(std::span<const unsigned char> bytes) {
  size_t length = 2;
  // The Linux console's function keys: ESC [ [ and a letter.
  if (bytes.size() > 3 && bytes[2] == '[' && bytes[3] >= 0x40 && bytes[3] <= 0x7E) return 4;
  while (length < bytes.size() && bytes[length] >= 0x20 && bytes[length] <= 0x3F) ++length;
  if (length < bytes.size() && bytes[length] >= 0x40 && bytes[length] <= 0x7E) ++length;
  return length;
}

}  // namespace

size_t keystroke_length(std::span<const unsigned char> bytes) {
  if (bytes.empty()) return 0;
  const unsigned char first = bytes[0];
  if (first != escape) return letter_length(bytes);
  if (bytes.size() == 1) return 1;
  const unsigned char second = bytes[1];
  if (second == '[') return control_sequence_length(bytes);
  if (second == 'O') return bytes.size() > 2 && bytes[2] >= 0x20 && bytes[2] <= 0x7E ? 3 : 2;
  // Alt held with a key; ESC before ESC or before a control key is a
  // keystroke of its own.
  if (second >= 0x20 && second <= 0x7F) return 2;
  if (second >= 0x80) return 1 + letter_length(bytes.subspan(1));
  return 1;
}

}  // namespace despacer
