// The DOS names of a Windows folder: the shared folder names with the
// Windows host's naming (UTF-16 names, code page 850 DOS names, names
// compared as NTFS compares them).
#include "platform/dos/folder_names.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/file_system.h"

namespace despacer {
namespace {

// Four bytes per UTF-16 unit is more than UTF-8 can need, so one call is enough and the string is
// then cut to the n bytes written. An empty name makes the call return 0 and stays empty, which
// file() relies on for a missing short name.
std::string utf8(std::wstring_view wide) {
  std::string bytes(wide.size() * 4, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                    bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
  bytes.resize(static_cast<size_t>(n));
  return bytes;
}

// UTF-8 never decodes to more UTF-16 units than it has bytes, so the byte count is room enough
// before the cut to n.
std::wstring wide(std::string_view bytes) {
  std::wstring text(bytes.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                    text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(n));
  return text;
}

// Leaving out short_name lists an entry for which the volume gave no short name, so the table has
// to find its DOS name itself.
ListedEntry file(std::wstring_view name, std::wstring_view short_name = {}) {
  return {utf8(name), utf8(short_name)};
}

// Fixes the Windows naming and lets the tests write host names as wide literals. Its find_host and
// erase hide the base methods of the same name, hence the qualified calls; find, add and
// names_device are used straight from the base.
class FolderTable : public FolderNames {
 public:
  FolderTable(std::vector<ListedEntry> listed) : FolderNames(std::move(listed), windows_naming()) {}
  const Entry* find_host(std::wstring_view host_name) const {
    return FolderNames::find_host(utf8(host_name));
  }
  void erase(std::wstring_view host_name) { FolderNames::erase(utf8(host_name)); }
};

// The host name found under a DOS name, or "-" when none is.
std::wstring found(const FolderTable& table, std::string_view dos_name,
                   Lookup lookup = Lookup::exact) {
  // Lookup is exact unless a test asks otherwise, so a shortened form can't pass unnoticed for a
  // name the entry really has.
  const FolderNames::Entry* entry = table.find(dos_name, lookup);
  return entry == nullptr ? L"-" : wide(entry->listed.name);
}

TEST(WindowsFolderNamesTest, TheVolumesShortNamesAreTheDosNames) {
  // The first entry answers to its volume name; the second has none, but fits 8.3 and answers to
  // its own name in upper case. NOTES.MAR is notes.markdown with the extension cut to three
  // letters, which only allow_shortened accepts.
  const FolderTable table({file(L"notes.markdown", L"NOTES~1.MAR"), file(L"readme.txt")});
  EXPECT_EQ(found(table, "NOTES~1.MAR"), L"notes.markdown");
  EXPECT_EQ(found(table, "README.TXT"), L"readme.txt");
  EXPECT_EQ(found(table, "NOTES.MAR"), L"-");
  EXPECT_EQ(found(table, "NOTES.MAR", Lookup::allow_shortened), L"notes.markdown");
}

TEST(WindowsFolderNamesTest, WineStyleHashedShortNamesServeAsWell) {
  // The tail after the tilde is G2C, not a plain number, so a volume's short name has to be taken
  // as it is given.
  const FolderTable table({file(L"a long name.markdown", L"A_LO~G2C.MAR")});
  EXPECT_EQ(found(table, "A_LO~G2C.MAR"), L"a long name.markdown");
}

TEST(WindowsFolderNamesTest, AnOwnNameBesideTheVolumesShortNameFindsTheEntryToo) {
  // A device name with an extension counts as a device only while no entry bears it: CON.C and
  // NUL.TXT are files here, AUX.TXT is not. Bare NUL stays a device although nul.txt is listed.
  FolderTable table({file(L"Con.c", L"CON~1K2A.C"), file(L"nul.txt")});
  EXPECT_EQ(found(table, "CON~1K2A.C"), L"Con.c");
  EXPECT_EQ(found(table, "CON.C"), L"Con.c");
  EXPECT_FALSE(table.names_device("CON.C"));
  EXPECT_FALSE(table.names_device("NUL.TXT"));
  EXPECT_TRUE(table.names_device("NUL"));
  EXPECT_TRUE(table.names_device("AUX.TXT"));
  // Erasing ignores case, and it takes away the own name too, so CON.C falls back to being a
  // device.
  table.erase(L"con.c");
  EXPECT_EQ(found(table, "CON.C"), L"-");
  EXPECT_TRUE(table.names_device("CON.C"));
}

// Which entry each DOS name finds where numbered names meet the
// volume's short names and the entries' own names.
TEST(WindowsFolderNamesTest, NumberedNamesFindTheirEntriesBesideTheVolumesNames) {
  struct Finding {
    std::string_view dos_name;
    Lookup lookup;
    std::wstring_view host_name;  // "-": none
  };
  struct Case {
    const char* what;
    std::vector<ListedEntry> listed;
    std::vector<Finding> findings;
  };
  // A numbered name keeps six letters of the base before the tilde and digit, as in ALPHAB~2. In
  // the second case xylophones.txt is listed first and still gets number 2, so names that are
  // already in use must be known before numbers are dealt out.
  const Case cases[] = {
      // The second entry lies on a volume part without short names (or
      // was made with them switched off): its number skips the volume's
      // name.
      {"numbered names never take a name the volume gave",
       {file(L"alpha beta.txt", L"ALPHAB~1.TXT"), file(L"alpha bravo.txt")},
       {{"ALPHAB~1.TXT", Lookup::exact, L"alpha beta.txt"},
        {"ALPHAB~2.TXT", Lookup::exact, L"alpha bravo.txt"}}},
      {"numbered names never hide a file called that way",
       {file(L"xylophones.txt"), file(L"XYLOPH~1.TXT")},
       {{"XYLOPH~1.TXT", Lookup::exact, L"XYLOPH~1.TXT"},
        {"XYLOPH~2.TXT", Lookup::exact, L"xylophones.txt"}}},
      {"a form two long names shorten to finds neither",
       {file(L"notes.markdown", L"NOTES~1.MAR"), file(L"notes.marks", L"NOTES~2.MAR")},
       {{"NOTES.MAR", Lookup::allow_shortened, L"-"},
        {"NOTES~2.MAR", Lookup::exact, L"notes.marks"}}},
      // The e-acute is byte 0x82 of code page 850, which DOS does not
      // upper-case.
      {"characters code page 850 lacks never make an own name",
       {file(L"\u4e2d.txt"), file(L"caf\u00e9.txt")},
       {{"_~1.TXT", Lookup::exact, L"\u4e2d.txt"},
        {"CAF\x82.TXT", Lookup::exact, L"caf\u00e9.txt"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh table, so numbers given in one case can't shift those of the next.
    const FolderTable table(c.listed);
    for (const Finding& finding : c.findings) {
      EXPECT_EQ(found(table, finding.dos_name, finding.lookup), std::wstring(finding.host_name))
          << finding.dos_name;
    }
  }
}

TEST(WindowsFolderNamesTest, HostNamesAreMatchedWithoutRegardToCaseAndByShortName) {
  // The full name matches in any case and the short name matches as well, but a mere beginning
  // such as "Program" does not.
  const FolderTable table({file(L"Program Files", L"PROGRA~1")});
  ASSERT_NE(table.find_host(L"program files"), nullptr);
  EXPECT_EQ(table.find_host(L"PROGRA~1")->dos_name, "PROGRA~1");
  EXPECT_EQ(table.find_host(L"Program"), nullptr);
}

TEST(WindowsFolderNamesTest, AddedAndErasedEntriesKeepTheNamesRight) {
  // gone.markdown comes without a short name, so the table numbers it GONE~1.MAR; erasing it must
  // remove that name and the shortened GONE.MAR together.
  FolderTable table({file(L"keep.txt"), file(L"gone.markdown")});
  table.add(file(L"New.txt"));
  EXPECT_EQ(found(table, "NEW.TXT"), L"New.txt");
  table.add(file(L"new.TXT"));  // the same host name: nothing new
  EXPECT_EQ(table.entries().size(), 3u);
  EXPECT_EQ(found(table, "GONE~1.MAR"), L"gone.markdown");
  EXPECT_EQ(found(table, "GONE.MAR", Lookup::allow_shortened), L"gone.markdown");
  // Three entries less this one leave the two counted at the end.
  table.erase(L"GONE.MARKDOWN");
  EXPECT_EQ(found(table, "GONE~1.MAR"), L"-");
  EXPECT_EQ(found(table, "GONE.MAR", Lookup::allow_shortened), L"-");
  EXPECT_EQ(found(table, "KEEP.TXT"), L"keep.txt");
  EXPECT_EQ(table.entries().size(), 2u);
}

}  // namespace
}  // namespace despacer
