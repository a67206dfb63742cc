/*
 * Checks the parts of the Windows host that turn console input and text into what the program
 * works with. Key events are made by hand and sorted by keystroke_of and is_answering_key, with a
 * table of keys and the expected results. Further tests cover the buffer of typed bytes, the
 * cutting of the program's name from a command line, and the conversion between UTF-16 and code
 * page 850. The groups share no state, so each can be changed by itself.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/windows/code_page.h"
#include "platform/windows/keyboard.h"
#include "platform/windows/process.h"
#include "platform/windows/typed_keys.h"

namespace despacer {
namespace {

// The first two fields make the key event and the others are the results expected. answers_prompt
// is checked against is_answering_key, the rest against the Keystroke.
struct KeyRow {
  WORD virtual_key;
  DWORD control_state;
  KeyKind kind;
  bool alt_held;
  bool passes_while_paused;
  bool answers_prompt;
};

// All other fields stay zero, the character among them, so the key must be told by its virtual key
// and control state alone.
KEY_EVENT_RECORD key_down(WORD virtual_key, DWORD control_state) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = TRUE;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = virtual_key;
  key.dwControlKeyState = control_state;
  return key;
}

class WindowsKeystrokeTest : public ::testing::TestWithParam<KeyRow> {};

TEST_P(WindowsKeystrokeTest, SortsTheKeyAsTheWatchNeedsIt) {
  const KeyRow& row = GetParam();
  const KEY_EVENT_RECORD key = key_down(row.virtual_key, row.control_state);
  const Keystroke stroke = keystroke_of(key);
  EXPECT_EQ(stroke.kind, row.kind);
  EXPECT_EQ(stroke.alt_held, row.alt_held);
  EXPECT_EQ(stroke.passes_while_paused, row.passes_while_paused);
  EXPECT_EQ(is_answering_key(key), row.answers_prompt);
}

// Short forms for the left-hand keys; rows that mean the right-hand ones spell them out.
constexpr DWORD ctrl = LEFT_CTRL_PRESSED;
constexpr DWORD alt = LEFT_ALT_PRESSED;

// Several keys change their kind with Ctrl: Num Lock alone is a lock key but with Ctrl it pauses,
// and C, S, P and Print Screen count only with it. Alt does not stop Ctrl+Break from being a
// break. Shift and Ctrl pressed alone pass while paused, but Alt, the lock keys and Insert do not,
// and none of these answers a prompt.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsKeystrokeTest,
    ::testing::Values(
        KeyRow{VK_CANCEL, ctrl, KeyKind::break_key, false, false, true},
        KeyRow{VK_CANCEL, ctrl | alt, KeyKind::break_key, true, false, true},
        KeyRow{'C', ctrl, KeyKind::break_key, false, false, true},
        KeyRow{'C', RIGHT_CTRL_PRESSED, KeyKind::break_key, false, false, true},
        KeyRow{'C', 0, KeyKind::other, false, false, true},
        KeyRow{VK_PAUSE, 0, KeyKind::pause_key, false, false, true},
        KeyRow{VK_NUMLOCK, ctrl, KeyKind::pause_key, false, false, true},
        KeyRow{'S', ctrl, KeyKind::pause_key, false, false, true},
        KeyRow{'P', ctrl, KeyKind::print_screen, false, false, true},
        KeyRow{VK_SNAPSHOT, ctrl, KeyKind::print_screen, false, false, true},
        KeyRow{VK_SNAPSHOT, 0, KeyKind::other, false, false, true},
        // AltGr is Ctrl and Alt at once: its letters are plain keys.
        KeyRow{'S', ctrl | RIGHT_ALT_PRESSED, KeyKind::other, true, false, true},
        KeyRow{VK_SHIFT, 0, KeyKind::shift_or_lock, false, true, false},
        KeyRow{VK_CONTROL, ctrl, KeyKind::shift_or_lock, false, true, false},
        KeyRow{VK_MENU, alt, KeyKind::shift_or_lock, true, false, false},
        KeyRow{VK_CAPITAL, 0, KeyKind::shift_or_lock, false, false, false},
        KeyRow{VK_NUMLOCK, 0, KeyKind::shift_or_lock, false, false, false},
        KeyRow{VK_SCROLL, 0, KeyKind::shift_or_lock, false, false, false},
        KeyRow{VK_INSERT, 0, KeyKind::shift_or_lock, false, false, false},
        KeyRow{VK_SPACE, 0, KeyKind::other, false, false, true},
        KeyRow{VK_LEFT, 0, KeyKind::other, false, false, true}),
    [](const ::testing::TestParamInfo<KeyRow>& row) {
      // Test names must be unique and made of letters, digits or underscores. 'S' with left Ctrl
      // gives Key83State8, so two rows may not share both key and state.
      return "Key" + std::to_string(row.param.virtual_key) + "State" +
             std::to_string(row.param.control_state);
    });

TEST(WindowsKeystrokeTest, AKeyReleasedAnswersNothing) {
  // Pressed, a letter key would answer a prompt; only the release makes the difference here.
  KEY_EVENT_RECORD key = key_down('X', 0);
  key.bKeyDown = FALSE;
  EXPECT_FALSE(is_answering_key(key));
}

TEST(WindowsTypedKeysTest, BytesComeInTheOrderTypedAndACleanedBufferGivesNone) {
  TypedKeys keys;
  keys.add("a");
  keys.add(" b\r");
  // The buffer is smaller than the four bytes waiting, so the first call must leave the rest. It
  // also takes one byte from each add, showing that the pieces run together.
  uint8_t into[2] = {};
  ASSERT_EQ(keys.take_bytes(into), 2u);
  EXPECT_EQ(into[0], 'a');
  EXPECT_EQ(into[1], ' ');
  ASSERT_EQ(keys.take_bytes(into), 2u);
  EXPECT_EQ(into[0], 'b');
  EXPECT_EQ(into[1], '\r');
  // With nothing left the call returns 0 instead of waiting for a key.
  EXPECT_EQ(keys.take_bytes(into), 0u);
  keys.add("left over");
  keys.clear();
  EXPECT_EQ(keys.take_bytes(into), 0u);
  // The serving flag is apart from the bytes: adding, taking and clearing have left it off, and
  // serve(true) turns it on.
  EXPECT_FALSE(keys.serving());
  keys.serve(true);
  EXPECT_TRUE(keys.serving());
}

struct TailRow {
  std::wstring command_line;
  std::wstring tail;
};

class WindowsCommandTailTest : public ::testing::TestWithParam<TailRow> {};

TEST_P(WindowsCommandTailTest, IsWhatFollowsTheProgramsName) {
  EXPECT_EQ(command_tail_of(GetParam().command_line), GetParam().tail);
}

// An unquoted name ends at the first blank and a quoted one at its closing quote, so the space in
// "Program Files" does not cut it and text may follow the quote directly. Blanks between name and
// tail, tabs included, are dropped, but those inside or at the end of the tail stay. A quote that
// is never closed takes the whole line as the name and leaves an empty tail.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsCommandTailTest,
    ::testing::Values(TailRow{L"despacer.exe in.txt out.txt", L"in.txt out.txt"},
                      TailRow{L"despacer", L""},
                      TailRow{L"despacer   \t in.txt", L"in.txt"},
                      TailRow{L"\"C:\\Program Files\\despacer.exe\" a b", L"a b"},
                      TailRow{L"\"C:\\Program Files\\despacer.exe\"a", L"a"},
                      // Quotes and backslashes after the name stay as typed.
                      TailRow{L"despacer \"my file.txt\" x\\\"y", L"\"my file.txt\" x\\\"y"},
                      TailRow{L"despacer in.txt  out.txt  ", L"in.txt  out.txt  "},
                      TailRow{L"\"unclosed name", L""}));

TEST(WindowsCodePageTest, CharactersOfCodePage850BecomeItsBytes) {
  const Cp850Text text = to_cp850(L"l\u00f6scht \u00e9\u2591", lacking_character);
  // The o-umlaut becomes 0x94, the e-acute 0x82 and the light shade 0xB0, one byte each, and the
  // way back gives the same text.
  EXPECT_EQ(text.bytes, "l\x94scht \x82\xb0");
  EXPECT_FALSE(text.lacking);
  EXPECT_EQ(from_cp850(text.bytes), L"l\u00f6scht \u00e9\u2591");
}

TEST(WindowsCodePageTest, ACharacterCodePage850LacksIsNeverALookAlike) {
  // Best fit would turn the Polish l-stroke into "l" and the alpha
  // into "a", naming another file; the stand-in is a wildcard instead.
  const Cp850Text text = to_cp850(L"\u0142.txt \u03b1\u4e2d", lacking_character);
  // The flag tells the caller that something was lost, which the bytes alone cannot, as a "?" may
  // also have been typed. Three characters are lacking here, and each leaves one "?" in its place.
  EXPECT_TRUE(text.lacking);
  EXPECT_EQ(text.bytes, "?.txt ??");
}

TEST(WindowsCodePageTest, TheScreenGlyphsCoverEveryByte) {
  // Byte 0 shows as a blank, and the control bytes 0x01 and 0x7f have pictures of their own, so a
  // screen cell holding them never yields a control character. From 0x80 up the glyphs are those
  // of the code page, such as 0x94 for the o-umlaut.
  EXPECT_EQ(cp850_glyph_unit(0x00), L' ');
  EXPECT_EQ(cp850_glyph_unit(0x01), L'\u263a');
  EXPECT_EQ(cp850_glyph_unit(0x41), L'A');
  EXPECT_EQ(cp850_glyph_unit(0x7f), L'\u2302');
  EXPECT_EQ(cp850_glyph_unit(0x94), L'\u00f6');
  EXPECT_EQ(cp850_glyph_unit(0xef), L'\u00b4');
  EXPECT_EQ(cp850_glyph_unit(0xff), L'\u00a0');
}

}  // namespace
}  // namespace despacer
