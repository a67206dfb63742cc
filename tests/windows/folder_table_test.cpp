/*
 * Checks how a folder's DOS names are worked out from listed entries that carry UTF-16 names, with
 * the entries made in memory by file(). Each test builds a FolderTable from such a list and asks
 * it through found(), which turns the entry into its host name or "-". Exact lookups take a short
 * name from the volume, an own name that fits 8.3 or a numbered name, while shortened forms need
 * Lookup::allow_shortened. Two tests also change the table, to show that names follow the entries
 * as they come and go.
 */
#include "platform/windows/folder_table.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace despacer {
namespace {

// The archive attribute marks the entry as an ordinary file rather than a folder. An empty short
// name means the volume gave none.
ListedEntry file(std::wstring name, std::wstring short_name = {}) {
  return {std::move(name), std::move(short_name), FILE_ATTRIBUTE_ARCHIVE};
}

// The host name found under a DOS name, or "-" when none is.
std::wstring found(const FolderTable& table, std::string_view dos_name,
                   Lookup lookup = Lookup::exact) {
  // The table hands out a pointer to its entry, null when nothing matches; the name is copied out
  // of it.
  const FolderTable::Entry* entry = table.find(dos_name, lookup);
  return entry == nullptr ? L"-" : entry->listed.name;
}

TEST(FolderTableTest, TheVolumesShortNamesAreTheDosNames) {
  const FolderTable table({file(L"notes.markdown", L"NOTES~1.MAR"), file(L"readme.txt")});
  EXPECT_EQ(found(table, "NOTES~1.MAR"), L"notes.markdown");
  EXPECT_EQ(found(table, "README.TXT"), L"readme.txt");
  // The cut form NOTES.MAR is not a name of the file, so an exact lookup must miss it.
  EXPECT_EQ(found(table, "NOTES.MAR"), L"-");
  EXPECT_EQ(found(table, "NOTES.MAR", Lookup::allow_shortened), L"notes.markdown");
}

TEST(FolderTableTest, WineStyleHashedShortNamesServeAsWell) {
  // The tail G2C is no number, so nothing may rely on digits after the tilde.
  const FolderTable table({file(L"a long name.markdown", L"A_LO~G2C.MAR")});
  EXPECT_EQ(found(table, "A_LO~G2C.MAR"), L"a long name.markdown");
}

TEST(FolderTableTest, AnOwnNameBesideTheVolumesShortNameFindsTheEntryToo) {
  FolderTable table({file(L"Con.c", L"CON~1K2A.C"), file(L"nul.txt")});
  EXPECT_EQ(found(table, "CON~1K2A.C"), L"Con.c");
  EXPECT_EQ(found(table, "CON.C"), L"Con.c");
  // names_device looks at the entries first: Con.c hides the device CON.C until it is erased
  // below, in another case than it was listed.
  EXPECT_FALSE(table.names_device("CON.C"));
  EXPECT_FALSE(table.names_device("NUL.TXT"));
  EXPECT_TRUE(table.names_device("NUL"));
  EXPECT_TRUE(table.names_device("AUX.TXT"));
  table.erase(L"con.c");
  EXPECT_EQ(found(table, "CON.C"), L"-");
  EXPECT_TRUE(table.names_device("CON.C"));
}

TEST(FolderTableTest, NumberedNamesNeverTakeANameTheVolumeGave) {
  // The second entry lies on a volume part without short names (or was
  // made with them switched off): its number skips the volume's name.
  const FolderTable table({file(L"alpha beta.txt", L"ALPHAB~1.TXT"), file(L"alpha bravo.txt")});
  EXPECT_EQ(found(table, "ALPHAB~1.TXT"), L"alpha beta.txt");
  // Both names reduce to ALPHAB, and ~1 already belongs to the first entry, so the count goes on
  // to 2.
  EXPECT_EQ(found(table, "ALPHAB~2.TXT"), L"alpha bravo.txt");
}

TEST(FolderTableTest, NumberedNamesNeverHideAFileCalledThatWay) {
  // The long name comes first in the list on purpose: numbering in list order alone would hand it
  // XYLOPH~1.TXT and hide the second file.
  const FolderTable table({file(L"xylophones.txt"), file(L"XYLOPH~1.TXT")});
  EXPECT_EQ(found(table, "XYLOPH~1.TXT"), L"XYLOPH~1.TXT");
  EXPECT_EQ(found(table, "XYLOPH~2.TXT"), L"xylophones.txt");
}

TEST(FolderTableTest, AFormTwoLongNamesShortenToFindsNeither) {
  const FolderTable table({file(L"notes.markdown", L"NOTES~1.MAR"),
                           file(L"notes.marks", L"NOTES~2.MAR")});
  // Both extensions, "markdown" and "marks", cut down to MAR. Picking either file would be a
  // guess, so the lookup finds none, while the exact short names still tell them apart.
  EXPECT_EQ(found(table, "NOTES.MAR", Lookup::allow_shortened), L"-");
  EXPECT_EQ(found(table, "NOTES~2.MAR"), L"notes.marks");
}

TEST(FolderTableTest, CharactersCodePage850LacksNeverMakeAnOwnName) {
  // The first name's only character before the dot has no byte in the code page. It becomes "_"
  // and gets a number, so the altered name is not passed off as the file's own.
  const FolderTable table({file(L"\u4e2d.txt"), file(L"caf\u00e9.txt")});
  EXPECT_EQ(found(table, "_~1.TXT"), L"\u4e2d.txt");
  // The e-acute is byte 0x82 of code page 850, which DOS does not
  // upper-case.
  EXPECT_EQ(found(table, "CAF\x82.TXT"), L"caf\u00e9.txt");
}

TEST(FolderTableTest, HostNamesAreMatchedWithoutRegardToCaseAndByShortName) {
  const FolderTable table({file(L"Program Files", L"PROGRA~1")});
  ASSERT_NE(table.find_host(L"program files"), nullptr);
  // The entry is reached through its short name, which is also its DOS name.
  EXPECT_EQ(table.find_host(L"PROGRA~1")->dos_name, "PROGRA~1");
  EXPECT_EQ(table.find_host(L"Program"), nullptr);
}

TEST(FolderTableTest, AddedAndErasedEntriesKeepTheNamesRight) {
  FolderTable table({file(L"keep.txt"), file(L"gone.markdown")});
  table.add(file(L"New.txt"));
  EXPECT_EQ(found(table, "NEW.TXT"), L"New.txt");
  table.add(file(L"new.TXT"));  // the same host name: nothing new
  EXPECT_EQ(table.entries().size(), 3u);
  EXPECT_EQ(found(table, "GONE~1.MAR"), L"gone.markdown");
  EXPECT_EQ(found(table, "GONE.MAR", Lookup::allow_shortened), L"gone.markdown");
  // The name is given in capitals, though listed in small letters, and must still remove the entry
  // with its numbered and shortened forms.
  table.erase(L"GONE.MARKDOWN");
  EXPECT_EQ(found(table, "GONE~1.MAR"), L"-");
  EXPECT_EQ(found(table, "GONE.MAR", Lookup::allow_shortened), L"-");
  EXPECT_EQ(found(table, "KEEP.TXT"), L"keep.txt");
  EXPECT_EQ(table.entries().size(), 2u);
}

}  // namespace
}  // namespace despacer
