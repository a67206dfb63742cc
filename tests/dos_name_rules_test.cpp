/*
 * Checks the rules that tie host file names to DOS names, at most eight bytes, a dot and three
 * more, with tables of cases run through free functions that need no disk. A host name can get a
 * DOS name in three ways: own_dos_name takes one that fits once it is in capitals, shortened_form
 * cuts one as typing it would, and numbered_name builds a "~1" form even for names the other two
 * refuse. The remaining tests cover device names, search patterns, the splitting of paths, the
 * spelling a new file gets and the folding of letters. An empty optional means that the name has
 * no such form.
 */
#include "platform/dos/dos_name_rules.h"

#include "platform/dos/ascii_case.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace despacer::dos_names {
namespace {

struct NameCase {
  const char* host_name;
  std::optional<std::string> expected;
};

TEST(DosNameRulesTest, OwnNameOnlyForValidComponentsThatAreNoBareDevice) {
  // A name must fit as it stands: "abc.defg" is refused for its fourth extension byte, not cut to
  // "ABC.DEF". The literal with "\x94" is split because a hex escape runs on through every hex
  // digit, and the "be" of "ber" would join it.
  const NameCase cases[] = {
      {"readme.txt", "README.TXT"},
      {"Makefile", "MAKEFILE"},
      {"b c", "B C"},
      {"\x94" "ber.txt", "\x94" "BER.TXT"},
      {"a.b.c", std::nullopt},
      {".profile", std::nullopt},
      {"verylongname", std::nullopt},
      {"abc.defg", std::nullopt},
      {"readme.", std::nullopt},
      {"con.txt", "CON.TXT"},  // the folder's own file, not the device
      {"nul", std::nullopt},
      {"Aux", std::nullopt},
      {"a+b", std::nullopt},
      {"tab\tx", std::nullopt},
      {"back\\s", std::nullopt},
      {"what?", std::nullopt},
      {"", std::nullopt},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(own_dos_name(c.host_name), c.expected) << c.host_name;
  }
}

TEST(DosNameRulesTest, ShortenedFormFollowsTheTypedNameRules) {
  // "Documents" has nine bytes and no dot, so one is put in after the eighth and the S becomes the
  // extension. "abcdefgh." just loses its trailing dot, but in "abcdefghi." that dot would be a
  // second one after the inserted dot, so there is no form. "nul.markdown" would be cut to
  // "NUL.MAR", which names a device.
  const NameCase cases[] = {
      {"Documents", "DOCUMENT.S"},
      {"notes.markdown", "NOTES.MAR"},
      {"readme.txt", "README.TXT"},
      {"abcdefgh.", "ABCDEFGH"},
      {"verylongname.txt", std::nullopt},  // the inserted dot is the only one
      {"archive.tar.gz", std::nullopt},
      {"abcdefghi.", std::nullopt},
      {".bashrc", std::nullopt},
      {"x+y.txt", std::nullopt},
      {"nul.markdown", std::nullopt},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(shortened_form(c.host_name), c.expected) << c.host_name;
  }
}

TEST(DosNameRulesTest, NumberedNamesKeepEightDotThree) {
  struct Case {
    const char* host_name;
    unsigned number;
    const char* expected;
  };
  // The number takes its room from the stem, which is cut so that both fit in eight bytes: "~12"
  // leaves five, hence "VERYL~12", while "~1" leaves six. Blanks and leading dots are dropped, the
  // last dot begins the extension, and "+" and "=" turn into "_".
  const Case cases[] = {
      {"My Documents", 1, "MYDOCU~1"},
      {"notes.markdown", 1, "NOTES~1.MAR"},
      {".profile", 1, "PROFIL~1"},
      {"archive.tar.gz", 2, "ARCHIV~2.GZ"},
      {"a+b=c.txt", 1, "A_B_C~1.TXT"},
      {"verylongname", 12, "VERYL~12"},
      {"readme.", 1, "README~1"},
      {"x", 3, "X~3"},
  };
  for (const Case& c : cases) {
    const std::string name = numbered_name(c.host_name, c.number);
    EXPECT_EQ(name, c.expected) << c.host_name;
    EXPECT_TRUE(is_valid_component(name)) << name;
  }
  // Equal stems mean that two host names compete for the same numbers: both of these become PROJEC
  // with TXT. Another extension makes another stem, so "Project Plan.doc" can have the same number
  // as "Project Plan.txt".
  EXPECT_EQ(numbered_stem("Project Plan.txt"), numbered_stem("project notes.TXT"));
  EXPECT_NE(numbered_stem("Project Plan.txt"), numbered_stem("Project Plan.doc"));
}

TEST(DosNameRulesTest, DeviceNamesTakeAnyExtension) {
  for (const char* name : {"NUL", "NUL.TXT", "CON", "PRN", "AUX", "COM4", "LPT3.X"}) {
    EXPECT_TRUE(is_device_name(name)) << name;
  }
  // The whole part before the dot must match: "CONFIG.SYS" merely begins with CON, and the numbers
  // end at COM4 and LPT3.
  for (const char* name : {"NULL", "COM5", "LPT4", "CONFIG.SYS", "XNUL", ""}) {
    EXPECT_FALSE(is_device_name(name)) << name;
  }
  EXPECT_EQ(device_of("LPT3.X"), DosDevice::lpt3);
  EXPECT_EQ(device_of("AUX"), DosDevice::aux);
  // Each name its own device: the host's devices are kept in this order.
  const std::pair<const char*, DosDevice> devices[] = {
      {"NUL", DosDevice::nul},   {"CON", DosDevice::con},   {"PRN", DosDevice::prn},
      {"AUX", DosDevice::aux},   {"COM1", DosDevice::com1}, {"COM2", DosDevice::com2},
      {"COM3", DosDevice::com3}, {"COM4", DosDevice::com4}, {"LPT1", DosDevice::lpt1},
      {"LPT2", DosDevice::lpt2}, {"LPT3", DosDevice::lpt3},
  };
  // A device added to the count stops the build here until the table has a row for it.
  static_assert(std::size(devices) == dos_device_count);
  for (const auto& [name, device] : devices) {
    EXPECT_EQ(device_of(name), device) << name;
    EXPECT_EQ(device_name(device), name);
  }
  EXPECT_TRUE(is_bare_device_name("NUL"));
  EXPECT_FALSE(is_bare_device_name("NUL.TXT"));
  EXPECT_FALSE(is_bare_device_name("README"));
}

TEST(DosNameRulesTest, PatternsMatchAsFindFirstDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // Stem and extension are compared as fields of eight and three, padded with blanks. "A.T?"
  // leaves the third extension place blank, so it misses "A.TXT", and "*." leaves the whole
  // extension blank, so it takes only names without one. What follows "*" in a field is ignored,
  // which lets "*A.TXT" match "B.TXT".
  const Case cases[] = {
      {"*.TXT", "A.TXT", true},
      {"*.TXT", "README", false},
      {"*.TXT", "A.TX", false},
      {"A?.*", "A.TXT", true},  // "?" takes the padding too
      {"A?.*", "AB.DOC", true},
      {"A?.*", "ABC.DOC", false},
      {"*", "README", true},
      {"*", "A.TXT", true},
      {"*.*", "README", true},
      {"*.", "README", true},
      {"*.", "A.TXT", false},
      {"README", "README", true},
      {"README", "README.TXT", false},
      {"*A.TXT", "B.TXT", true},  // after "*" its field is done
      {"R*E.*", "README.TXT", true},
      {"A.T?T", "A.TXT", true},
      {"A.T?", "A.TXT", false},
      {"B C", "B C", true},
      {"B", "B C", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches_pattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

TEST(DosNameRulesTest, ValidComponentsAndTheTrailingDot) {
  EXPECT_EQ(without_trailing_dot("README."), "README");
  EXPECT_EQ(without_trailing_dot("A.B"), "A.B");
  EXPECT_EQ(lookup_form("readme.txt."), "README.TXT");
  EXPECT_EQ(lookup_form("b c."), "B C");
  // The byte 0x84 and "{", which comes right after "z", must come through unchanged.
  EXPECT_EQ(despacer::upper_ascii("ab\x84z{"), "AB\x84Z{");
  for (const char* name : {"A", "ABCDEFGH.XYZ", "B C", "~1", "\xE4"}) {
    EXPECT_TRUE(is_valid_component(name)) << name;
  }
  for (const char* name : {"", ".A", "A.", "ABCDEFGHI", "A.BCDE", "A.B.C", "A*", "A:B"}) {
    EXPECT_FALSE(is_valid_component(name)) << name;
  }
}

TEST(DosNameRulesTest, FoldersOnTheWayAreTakenOffInTheirLookupForm) {
  struct Case {
    std::string_view path;
    std::vector<std::string> folders;
    std::string_view last;
  } const cases[] = {
      {"X.TXT", {}, "X.TXT"},
      {"", {}, ""},
      {"work\\Sub/x.txt", {"WORK", "SUB"}, "x.txt"},
      {"sub.\\x.", {"SUB"}, "x."},
      {"A\\\\B", {"A", ""}, "B"},
      {"A\\", {"A"}, ""},
  };
  for (const Case& c : cases) {
    // take_folder shortens the view it is given, so it works on a copy and c.path stays whole for
    // the messages. The loop ends on an empty optional, not on an empty string, because "A\\\\B"
    // has an empty folder between its separators. What is left in rest keeps its typed case and
    // its trailing dot.
    std::string_view rest = c.path;
    std::vector<std::string> folders;
    while (const std::optional<std::string> folder = take_folder(rest)) folders.push_back(*folder);
    EXPECT_EQ(folders, c.folders) << c.path;
    EXPECT_EQ(rest, c.last) << c.path;
  }
}

TEST(DosNameRulesTest, LastComponentBeginsAfterTheLastSeparator) {
  // The start is an offset into the path: in "C:\\WORK\\X.TXT" the last separator is at 7, so the
  // component begins at 8. After a trailing separator it equals the length, which gives an empty
  // component.
  struct Case {
    std::string_view path;
    size_t start;
  } const cases[] = {
      {"C:\\WORK\\X.TXT", 8}, {"C:/WORK/X.TXT", 8}, {"C:\\WORK/SUB\\", 12},
      {"X.TXT", 0},            {"", 0},               {"\\X", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(last_component_start(c.path), c.start) << c.path;
  }
}

TEST(DosNameRulesTest, CreatedFileTakesTheTypedSpellingOnlyOfItsOwnName) {
  // The typed spelling wins only if, without its trailing dot and in capitals, it equals the
  // component. "readMe." thus creates "readMe", but "notes.markdown" was cut to reach NOTES.MAR
  // and so the component itself is used, as it is for an empty spelling.
  struct Case {
    std::string_view component;
    std::string_view spelling;
    std::string_view host_name;
  } const cases[] = {
      {"CLEAN.TXT", "Clean.txt", "Clean.txt"},
      {"CLEAN.TXT", "CLEAN.TXT", "CLEAN.TXT"},
      {"CLEAN.TXT", "", "CLEAN.TXT"},
      {"README", "readMe.", "readMe"},
      {"OUT.TXT", "other.txt", "OUT.TXT"},
      {"NOTES.MAR", "notes.markdown", "NOTES.MAR"},
      {"A", ".", "A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(created_host_name(c.component, c.spelling), c.host_name)
        << c.component << " " << c.spelling;
  }
}

// Only a to z fold: the bytes 0x20 beside them and the code page 850
// letters stay apart from their capitals.
TEST(DosNameRulesTest, NamesCompareOnlyAToZWithoutRegardToCase) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  } const cases[] = {
      {"readme.txt", "README.TXT", true},
      {"Con", "CON", true},
      {"", "", true},
      {"ab", "abc", false},
      {"`", "@", false},
      {"{", "[", false},
      {"\xE4", "\xC4", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(despacer::same_upper_ascii(c.a, c.b), c.same) << c.a << " " << c.b;
    // Asked both ways round, so that a shorter first name, as in "ab" and "abc", cannot pass as a
    // match of the longer one's beginning.
    EXPECT_EQ(despacer::same_upper_ascii(c.b, c.a), c.same) << c.b << " " << c.a;
  }
  std::string bytes = "ab\x84z{`";
  despacer::make_upper_ascii(bytes);
  EXPECT_EQ(bytes, "AB\x84Z{`");
}

}  // namespace
}  // namespace despacer::dos_names
