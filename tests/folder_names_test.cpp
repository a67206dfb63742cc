/*
 * Builds folder tables from made-up host listings and checks the mapping between host names and
 * DOS names in both directions. One helper wraps plain strings as listing entries, and two others
 * turn a lookup into a string, with "(none)" for a miss, so that a test can compare names
 * directly. The cases cover own names, numbered names, device names, shortened forms, and the
 * table's upkeep as entries are added and erased. The last two check the list of earlier case
 * spellings, first by itself and then against tables built from listings.
 */
#include "platform/dos/folder_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_name_rules.h"

namespace despacer {
namespace {

std::vector<ListedEntry> listed(const std::vector<std::string>& host_names) {
  std::vector<ListedEntry> entries;
  for (const std::string& name : host_names) entries.push_back({name, {}});
  return entries;
}

// Goes from a DOS component to the host name. The default is an exact lookup, so a test that wants
// shortened forms has to ask for them.
std::string found(const FolderNames& names, const char* component,
                  Lookup lookup = Lookup::exact) {
  const FolderNames::Entry* entry = names.find(component, lookup);
  return entry == nullptr ? "(none)" : entry->listed.name;
}

// The reverse of found(): the host name is given in its exact spelling, since entries may differ
// in case alone.
std::string dos_name(const FolderNames& names, const char* host_name) {
  const FolderNames::Entry* entry = names.find_host(host_name);
  return entry == nullptr ? "(none)" : entry->dos_name;
}

TEST(FolderNamesTest, OwnNamesAreFoundWithoutRegardToCase) {
  const FolderNames names(listed({"readme.txt", "Makefile", "DATA.BIN"}));
  EXPECT_EQ(found(names, "README.TXT"), "readme.txt");
  EXPECT_EQ(found(names, "MAKEFILE"), "Makefile");
  EXPECT_EQ(found(names, "DATA.BIN"), "DATA.BIN");
  EXPECT_EQ(found(names, "readme.txt"), "(none)");  // callers hand in upper case
}

// Capitals come before small letters in ASCII, so README.TXT sorts before Readme.txt, and that
// before readme.txt. They are listed in the opposite order, so numbering by listing order would
// fail here.
TEST(FolderNamesTest, FirstInByteOrderKeepsACollidingName) {
  const FolderNames names(listed({"readme.txt", "Readme.txt", "README.TXT"}));
  EXPECT_EQ(dos_name(names, "README.TXT"), "README.TXT");
  EXPECT_EQ(dos_name(names, "Readme.txt"), "README~1.TXT");
  EXPECT_EQ(dos_name(names, "readme.txt"), "README~2.TXT");
  EXPECT_EQ(found(names, "README~2.TXT"), "readme.txt");
}

TEST(FolderNamesTest, NumberedNamesNeverTakeAnOwnName) {
  const FolderNames names(listed({"report file.txt", "REPORT~1.TXT", "con", "nul.txt"}));
  EXPECT_EQ(dos_name(names, "REPORT~1.TXT"), "REPORT~1.TXT");
  EXPECT_EQ(dos_name(names, "report file.txt"), "REPORT~2.TXT");
  // A bare device name cannot reach a file, so such a file gets a
  // number; with an extension the file keeps its own name.
  EXPECT_EQ(dos_name(names, "con"), "CON~1");
  EXPECT_EQ(dos_name(names, "nul.txt"), "NUL.TXT");
}

TEST(FolderNamesTest, DeviceNamesWithAnExtensionGiveWayToTheFolderEntries) {
  // An entry frees only the full name it holds: nul.txt makes NUL.TXT a file, while NUL.DAT stays
  // a device. The bare aux frees nothing, so both AUX and AUX.H stay devices.
  const FolderNames names(listed({"nul.txt", "Con.C", "aux", "notes.markdown"}));
  struct Case {
    const char* component;
    bool device;
  } const cases[] = {
      {"NUL.TXT", false}, {"CON.C", false}, {"NUL", true},     {"AUX", true},
      {"AUX.H", true},    {"NUL.DAT", true}, {"PRN.TXT", true}, {"NOTES.MAR", false},
      {"README", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names.names_device(c.component), c.device) << c.component;
  }
  EXPECT_EQ(found(names, "CON.C"), "Con.C");
}

TEST(FolderNamesTest, ManySimilarLongNamesStayUniqueAndValid) {
  std::vector<std::string> hosts;
  // The names differ only from the sixteenth character on, far beyond the eight a DOS base name
  // can hold, so cutting them short would make them all alike.
  for (int i = 0; i < 300; ++i) hosts.push_back("long file name " + std::to_string(i) + ".text");
  const FolderNames names(listed(hosts));
  std::set<std::string> seen;
  for (const FolderNames::Entry* entry : names.entries()) {
    const std::string& dos = entry->dos_name;
    EXPECT_TRUE(dos_names::is_valid_component(dos)) << dos;
    EXPECT_TRUE(seen.insert(dos).second) << dos;
    EXPECT_EQ(found(names, dos.c_str()), entry->listed.name);
  }
  // The loop alone would pass if entries were missing; the count shows that all 300 are there.
  EXPECT_EQ(seen.size(), hosts.size());
}

TEST(FolderNamesTest, ShortenedFormOnlyWhenAllowedAndUnique) {
  // The shortened form runs the letters after the eighth into the extension: Documents gives
  // DOCUMENT.S. Documentt likewise gives DOCUMENT.T, which is another entry's own name.
  const FolderNames names(listed({"Documents", "notes.markdown", "notes.mark", "DOCUMENT.T",
                           "Documentt"}));
  EXPECT_EQ(found(names, "DOCUMENT.S", Lookup::allow_shortened), "Documents");
  EXPECT_EQ(found(names, "DOCUMENT.S", Lookup::exact), "(none)");
  EXPECT_EQ(found(names, "DOCUME~1", Lookup::exact), "Documents");
  // Two entries shorten to NOTES.MAR: neither is found by it.
  EXPECT_EQ(found(names, "NOTES.MAR", Lookup::allow_shortened), "(none)");
  // An own name is never hidden by a form.
  EXPECT_EQ(found(names, "DOCUMENT.T", Lookup::allow_shortened), "DOCUMENT.T");
}

TEST(FolderNamesTest, OwnCreatesAndRemovesKeepTheNamesRight) {
  FolderNames names(listed({"Documents", "a long name 1", "a long name 2"}));
  names.add({"Clean.txt", {}});
  EXPECT_EQ(found(names, "CLEAN.TXT"), "Clean.txt");
  names.add({"clean.TXT", {}});  // a second spelling loses, as when read
  EXPECT_EQ(dos_name(names, "clean.TXT"), "CLEAN~1.TXT");

  // The blanks go and six letters stay before the number: "a long name 2" becomes ALONGN~2.
  EXPECT_EQ(dos_name(names, "a long name 2"), "ALONGN~2");
  // Erasing the holder of ~1 must not renumber the rest, or a DOS name already handed out would
  // come to mean another file.
  names.erase("a long name 1");
  EXPECT_EQ(found(names, "ALONGN~1"), "(none)");
  EXPECT_EQ(found(names, "ALONGN~2"), "a long name 2");
  names.add({"a long name 3", {}});
  // Only a clash with the surviving ~2 is ruled out; whether the freed ~1 is used again is left
  // open.
  EXPECT_NE(dos_name(names, "a long name 3"), "ALONGN~2");

  names.erase("Documents");
  EXPECT_EQ(found(names, "DOCUMENT.S", Lookup::allow_shortened), "(none)");
  EXPECT_EQ(found(names, "DOCUME~1"), "(none)");
}

// A find gives the entries in the order the host listed them, those
// made since after them; the numbers still go in byte order.
TEST(FolderNamesTest, EntriesComeInTheOrderListed) {
  FolderNames names(listed({"b", "B", "a", "A.TXT"}));
  names.add({"c", {}});
  std::vector<std::string> hosts;
  for (const FolderNames::Entry* entry : names.entries()) hosts.push_back(entry->listed.name);
  EXPECT_EQ(hosts, (std::vector<std::string>{"b", "B", "a", "A.TXT", "c"}));
  EXPECT_EQ(dos_name(names, "B"), "B");
  EXPECT_EQ(dos_name(names, "b"), "B~1");
}

TEST(FolderNamesTest, EarlierCaseSpellingsAreThoseThatComeFirstInByteOrder) {
  using Spellings = std::vector<std::string>;
  // Sorts a copy, so the checks don't depend on the order the spellings come in. An empty optional
  // passes through unchanged, which keeps "too many" apart from an empty list, "none earlier".
  const auto sorted = [](std::optional<Spellings> spellings) {
    if (spellings) std::sort(spellings->begin(), spellings->end());
    return spellings;
  };
  EXPECT_EQ(sorted(FolderNames::earlier_case_spellings("HOME", 63)), Spellings{});
  EXPECT_EQ(sorted(FolderNames::earlier_case_spellings("1.23", 63)), Spellings{});
  EXPECT_EQ(sorted(FolderNames::earlier_case_spellings("Home", 63)),
            (Spellings{"HOME", "HOMe", "HOmE", "HOme", "HoME", "HoMe", "HomE"}));
  EXPECT_EQ(sorted(FolderNames::earlier_case_spellings("aB1", 63)), (Spellings{"AB1", "Ab1"}));
  EXPECT_EQ(FolderNames::earlier_case_spellings("home", 63)->size(), 15u);
  // Six small letters have 2^6 - 1 = 63 earlier spellings, just within the limit. The seven of
  // readme.t would have 127, so no list is given.
  EXPECT_EQ(FolderNames::earlier_case_spellings("readme", 63)->size(), 63u);
  EXPECT_EQ(FolderNames::earlier_case_spellings("readme.t", 63), std::nullopt);
}

// The proof that lets a folder go unlisted, against the listing: in
// every folder made of some of the eight spellings of "abc" (and two
// entries that never take the name), an entry has its own name ABC
// exactly when none of its earlier case spellings is there.
TEST(FolderNamesTest, AnOwnNameIsKeptUnlessAnEarlierCaseSpellingIsThere) {
  std::vector<std::string> spellings;
  for (unsigned cases = 0; cases < 8; ++cases) {
    std::string name = "abc";
    for (unsigned k = 0; k < 3; ++k) {
      // Bit k makes letter k a capital: cases 5 (binary 101) gives "AbC", 0 gives "abc" and 7
      // gives "ABC".
      if ((cases >> k) & 1) name[k] = upper_ascii(name[k]);
    }
    spellings.push_back(name);
  }
  // Bit i puts spellings[i] in the folder. Subset 0 is left out, as it holds no spelling to check.
  for (unsigned subset = 1; subset < 256; ++subset) {
    std::vector<std::string> host_names = {"abc def", "ABD"};
    for (unsigned i = 0; i < 8; ++i) {
      if ((subset >> i) & 1) host_names.push_back(spellings[i]);
    }
    const std::set<std::string> present(host_names.begin(), host_names.end());
    const FolderNames names(listed(host_names));
    for (unsigned i = 0; i < 8; ++i) {
      if (((subset >> i) & 1) == 0) continue;
      const auto earlier = FolderNames::earlier_case_spellings(spellings[i], 63);
      // Three letters have at most seven earlier spellings, well within 63. The assertion must
      // come before the optional is dereferenced below.
      ASSERT_TRUE(earlier.has_value());
      const bool unrivalled = std::none_of(earlier->begin(), earlier->end(),
                                           [&](const std::string& s) { return present.contains(s); });
      // In subset 129 (bits 0 and 7) the folder has "abc" and "ABC". ABC has no earlier spelling
      // and keeps the name; abc finds ABC present and must have another.
      EXPECT_EQ(dos_name(names, spellings[i].c_str()) == "ABC", unrivalled)
          << spellings[i] << " in folder " << subset;
    }
  }
}

}  // namespace
}  // namespace despacer
