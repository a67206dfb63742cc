/*
 * Checks how a typed name becomes a full DOS name with drive and folders, a device with settings,
 * or a raised error, and how the typed spelling of a component is found again. normalise_name asks
 * a stub file system for the current drive and directory and reports a bad name to a failure sink
 * that throws, so a refused name gives no result to look at. The fixture holds both, and tests
 * change the stub's directories before they call. The last test runs the same names through
 * normalise_name and shortened_form and requires equal answers.
 */
#include "services/file_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/dos/dos_name_rules.h"
#include "support/raised_error.h"

namespace despacer {
namespace {

using testing::ThrowingFailureSink;

// Answers only what names need: the current drive and the current
// directory of each drive it has.
class DirectoryOnlyFileSystem final : public FileSystem {
 public:
  // Current directories by drive letter, without the drive or a leading backslash; an empty string
  // is the root. A drive that is not in the map has no current directory. Tests may change it
  // freely, as the fixture is built anew for each test.
  std::map<char, std::string> directories = {{'C', "WORK"}};

  char current_drive() override { return 'C'; }
  // Empty for an unknown drive, which makes "D:x" raise 68. "D:\\x" starts at the root, needs no
  // current directory and is accepted although D is not in the map.
  std::optional<std::string> current_directory(char drive) override {
    const auto found = directories.find(drive);
    if (found == directories.end()) return std::nullopt;
    return found->second;
  }

  DosAnswer open(std::string_view, Access, Lookup, Handle&) override {
    return refused();
  }
  DosAnswer open_as(std::string_view, Access, const FileIdentity&, Handle&) override {
    return refused();
  }
  DosAnswer create(std::string_view, std::string_view, Handle&) override {
    return refused();
  }
  DosAnswer close(Handle) override { return refused(); }
  DosAnswer read(Handle, std::span<uint8_t>, size_t&) override {
    return refused();
  }
  DosAnswer write(Handle, std::span<const uint8_t>, size_t&) override {
    return refused();
  }
  DosAnswer seek(Handle, SeekOrigin, int64_t, uint64_t&) override {
    return refused();
  }
  DosAnswer device_info(Handle, DeviceInfo&) override { return refused(); }
  DosAnswer set_raw_mode(Handle) override { return refused(); }
  DosAnswer identity(Handle, FileIdentity&) override { return refused(); }
  DosAnswer find(std::string_view, std::vector<DirectoryEntry>&) override {
    return refused();
  }
  DosAnswer remove(std::string_view) override { return refused(); }
  bool has_extended_errors() override { return false; }
  uint16_t extended_error() override { return extended::none; }

 private:
  // The answer of every file operation here, with the output arguments left untouched. Name rules
  // that came to depend on opening or finding a file would meet an error instead of a made-up
  // success.
  static DosAnswer refused() { return DosAnswer::error(dos::invalid_function); }
};

// Stands in the raised column for "no error"; the codes expected there are 64 and 68.
constexpr uint16_t accepted = 0;

// One typed name and its outcome. In "verylongname" a dot goes in after eight bytes, three more
// are kept and the rest dropped, giving VERYLONG.NAM; "verylongname.txt" raises 64 because its own
// dot would be the second. Separators stay as typed, so a result may mix both kinds, and a
// trailing dot stays too.
struct NameCase {
  const char* typed;
  NameUse use;
  uint16_t raised;           // accepted, 64 or 68
  const char* normalised;    // when accepted
  bool has_wildcards = false;
};

constexpr NameUse opening = NameUse::opening;
constexpr NameUse deleting = NameUse::deleting;

// Drive C: current, its current directory \WORK.
const NameCase name_cases[] = {
    {"data/../Readme.text", opening, accepted, "C:\\WORK\\README.TEX"},
    {"verylongname", opening, accepted, "C:\\WORK\\VERYLONG.NAM"},
    {"verylongname.txt", opening, 64, ""},
    {".profile", opening, 64, ""},
    {"a|b", opening, 64, ""},
    {"*.txt", opening, 64, ""},
    {"a?.txt", opening, 64, ""},
    {"*.txt", deleting, accepted, "C:\\WORK\\*.TXT", true},
    {"sub\\?x.T*", deleting, accepted, "C:\\WORK\\SUB\\?X.T*", true},
    {"x.txt", opening, accepted, "C:\\WORK\\X.TXT"},
    {"C:\\WORK\\X.TXT", opening, accepted, "C:\\WORK\\X.TXT"},
    {"c:x.txt", opening, accepted, "C:\\WORK\\X.TXT"},
    {"B C", opening, accepted, "C:\\WORK\\B C"},
    {"scrn:", deleting, 64, ""},
    {"Scrn:x", deleting, 64, ""},
    {"SCRN:anything", deleting, 64, ""},
    {"scrn", opening, accepted, "C:\\WORK\\SCRN"},
    {"scr:", opening, 64, ""},
    {"..", opening, accepted, "C:\\"},
    {"..\\..", opening, 64, ""},
    {"\\..\\x", opening, 64, ""},
    {"...", opening, 64, ""},
    {"a\\...\\b", opening, 64, ""},
    {"..x", opening, 64, ""},
    {"a.b.c", opening, 64, ""},
    {"readme.markdown", opening, accepted, "C:\\WORK\\README.MAR"},
    {"abcdefgh.", opening, accepted, "C:\\WORK\\ABCDEFGH."},
    {"./x", opening, accepted, "C:\\WORK\\X"},
    {"a/./b", opening, accepted, "C:\\WORK\\A/B"},
    {"a\\b/c", opening, accepted, "C:\\WORK\\A\\B/C"},
    {"/tmp/x", opening, accepted, "C:/TMP/X"},
    {"D:x", opening, 68, ""},
    {"d:a|b", opening, 68, ""},
    {"D:\\x", opening, accepted, "D:\\X"},
    {"\x81" "ber\xE1", opening, accepted, "C:\\WORK\\\x81" "BER\xE1"},
    {"a\x1F", opening, 64, ""},
    {"*\\x", deleting, 64, ""},
};

class NormaliseNameTest : public ::testing::Test {
 protected:
  DirectoryOnlyFileSystem files;
  ThrowingFailureSink failures;

  NormalisedName normalise(std::string_view name, NameUse use = opening) {
    return normalise_name(name, use, files, failures);
  }
};

TEST_F(NormaliseNameTest, FollowsTheRulesForEachCase) {
  for (const NameCase& c : name_cases) {
    SCOPED_TRACE(c.typed);
    if (c.raised != accepted) {
      // The sink throws, so there is no result to compare and the loop goes on to the next row.
      EXPECT_RAISES(normalise(c.typed, c.use), c.raised);
      continue;
    }
    const NormalisedName result = normalise(c.typed, c.use);
    EXPECT_FALSE(result.is_device);
    EXPECT_EQ(result.name, c.normalised);
    EXPECT_EQ(result.has_wildcards, c.has_wildcards);
  }
}

TEST_F(NormaliseNameTest, EachForbiddenByteRaisesBadFileName) {
  // The byte stands third, where a colon cannot be read as the end of a drive letter, and "ab" is
  // no device word, so the byte alone decides.
  for (char byte : std::string_view("\"+,:;<=>[]|\x01\t\r")) {
    // Shown as a number, since several of these bytes do not print.
    SCOPED_TRACE(static_cast<int>(byte));
    EXPECT_RAISES(normalise(std::string("ab") + byte + "c"), 64);
    EXPECT_RAISES(normalise(std::string("ab") + byte + "c", deleting), 64);
  }
  // The zero byte needs a test of its own: a view made from a plain literal ends at the first one.
  // The length 3 keeps it in the string, which would otherwise be the valid name "a".
  EXPECT_RAISES(normalise(std::string("a\0b", 3)), 64);
}

TEST_F(NormaliseNameTest, DeviceWordsNameDevicesWhenOpening) {
  struct DeviceCase {
    const char* typed;
    const char* word;
    const char* settings;
  };
  // The colon makes the word a device; the table above has "scrn" without it as a plain file. What
  // follows the colon is handed on as typed, so the commas in "9600,n,8,1" are no error here,
  // though they are in a file name. For deleting, the same words raise 64.
  const DeviceCase cases[] = {
      {"scrn:", "SCRN", ""},
      {"Scrn:x", "SCRN", "x"},
      {"SCRN:anything", "SCRN", "anything"},
      {"com1:9600,n,8,1", "COM1", "9600,n,8,1"},
      {"kybd:", "KYBD", ""},
      {"pipe:", "PIPE", ""},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.typed);
    const NormalisedName result = normalise(c.typed);
    EXPECT_TRUE(result.is_device);
    EXPECT_EQ(result.name, c.word);
    EXPECT_EQ(result.device_settings, c.settings);
  }
}

TEST_F(NormaliseNameTest, RootAsCurrentDirectoryGetsOneBackslash) {
  // The root already ends in a backslash, so joining must not add a second one before the name.
  files.directories['C'] = "";
  EXPECT_EQ(normalise("x").name, "C:\\X");
  files.directories['C'] = "WORK\\SUB";
  EXPECT_EQ(normalise("..\\x").name, "C:\\WORK\\X");
}

// The bound counts the whole name, the current directory included.
TEST_F(NormaliseNameTest, NameOf128BytesPassesAnd129Raises) {
  std::string folders;  // "C:\WORK\" and these: 116 bytes
  // Twelve times nine is 108 bytes, and "C:\\WORK\\" adds 8. From 116 on, a last part of 12 bytes
  // in its normalised form reaches 128 exactly and one of 13 goes over.
  for (int i = 0; i < 12; ++i) folders += "abcdefgh\\";
  const struct {
    std::string typed;
    uint16_t raised;
  } cases[] = {
      {folders + "abcdefgh.txt", accepted},
      {folders + "abcdefgh.txtxx", accepted},  // dropped bytes do not count
      {folders + "abcdefghijk", accepted},     // the inserted dot counts
      {folders + "abcdefgh\\abc", accepted},
      {folders + "abcdefgh\\abcd", 64},
      {folders + "abcdefgh.txt\\", 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    if (c.raised != accepted) {
      EXPECT_RAISES(normalise(c.typed), c.raised);
      continue;
    }
    EXPECT_EQ(normalise(c.typed).name.size(), 128u);
  }

  // "C:\\", 123 bytes, a backslash and "X" make 3 + 123 + 1 + 1 = 128; one more byte in the
  // directory makes 129.
  files.directories['C'] = std::string(123, 'D');
  EXPECT_EQ(normalise("x").name.size(), 128u);
  files.directories['C'] = std::string(124, 'D');
  EXPECT_RAISES(normalise("x"), 64);
  files.directories['C'] = std::string(126, 'D');
  // Here the directory alone gives 3 + 126 = 129, too long even with nothing typed. The next name
  // starts at the root, so that directory is not counted and it passes.
  EXPECT_RAISES(normalise(""), 64);
  EXPECT_EQ(normalise("\\x").name, "C:\\X");
}

TEST(TypedSpellingTest, FindsTheComponentAsTyped) {
  struct SpellingCase {
    const char* typed;
    const char* component;
    const char* spelling;
  };
  // A match must be a whole word: it begins at the start or after a blank, a separator or a colon,
  // and nothing may follow it directly, as the 2 does in "Clean.txt2". Letter case is ignored, and
  // a partial match does not end the search, so "xClean.txt clean.TXT" still gives "clean.TXT".
  // With no match the component itself comes back.
  const SpellingCase cases[] = {
      {"Clean.txt", "CLEAN.TXT", "Clean.txt"},
      {"in.txt Clean.txt", "CLEAN.TXT", "Clean.txt"},
      {"sub/Clean.txt", "CLEAN.TXT", "Clean.txt"},
      {"c:\\dir\\Out", "OUT", "Out"},
      {"d:Out", "OUT", "Out"},
      {"unClean.txt", "CLEAN.TXT", "CLEAN.TXT"},
      {"Clean.txt2", "CLEAN.TXT", "CLEAN.TXT"},
      {"Verylongname", "VERYLONG.NAM", "VERYLONG.NAM"},
      {"xClean.txt clean.TXT", "CLEAN.TXT", "clean.TXT"},
      {"\x81" "ber", "\x81" "BER", "\x81" "ber"},
      {"", "DESPACER.DUM", "DESPACER.DUM"},
  };
  for (const SpellingCase& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(typed_spelling(c.typed, c.component), c.spelling);
  }
}

}  // namespace
}  // namespace despacer

namespace despacer {
namespace {

// A long host name is also found under the form that typing it gives:
// the rules that shorten it and the rules that normalise a typed name
// are one, so the two never drift apart.
TEST(FileNamesTest, ShortenedFormIsWhatTypingTheNameGives) {
  const char* const names[] = {
      "Documents", "notes.markdown", "readme.txt", "abcdefgh.", "abcdefghij",
      "verylongname", "verylongname.txt", "archive.tar.gz", "abcdefghi.", "a.",
      ".bashrc", "x+y.txt", "a;b", "nul.markdown", "aux", "con.c", "b c d e f g h i j",
      ("\x94" "berlange Namen.text"), "Mixed.Case", "abc.defghij", "tab\tname", "a..b",
      "what?", "star*", "12345678.1234", "ABCDEFGHI.J",
  };
  DirectoryOnlyFileSystem files;
  ThrowingFailureSink failures;
  for (const char* name : names) {
    std::optional<std::string> typed;
    try {
      const std::string full = normalise_name(name, NameUse::opening, files, failures).name;
      // Keeps what follows the last backslash, without the trailing dot that normalise_name leaves
      // on names such as "ABCDEFGH.". The string from substr ends with this statement, so the
      // result is copied into one that lasts.
      typed = std::string(dos_names::without_trailing_dot(full.substr(full.rfind('\\') + 1)));
    } catch (const testing::RaisedError& refused) {
      // A refusal leaves typed empty, which must then agree with an empty shortened form; a code
      // other than 64 fails the test.
      EXPECT_EQ(refused.code, 64) << name;
    }
    // A device name reaches the device, never a file, by its typed form.
    if (typed && dos_names::is_device_name(*typed)) typed.reset();
    EXPECT_EQ(dos_names::shortened_form(name), typed) << name;
  }
}

}  // namespace
}  // namespace despacer
