// One contract for every file system: the same cases on the in-memory
// file system and on the host's, so that what the services are tested
// against is what they meet on a real disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/scratch_file_system.h"

namespace despacer {
namespace {

using testing::ScratchFileSystem;

struct InMemory {
  static std::unique_ptr<ScratchFileSystem> make() {
    return testing::make_memory_scratch_file_system();
  }
};

struct OnTheHost {
  static std::unique_ptr<ScratchFileSystem> make() {
    return testing::make_host_scratch_file_system();
  }
};

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

template <typename Kind>
class FileSystemContract : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<std::string> directory = files.current_directory('C');
    ASSERT_TRUE(directory.has_value());
    folder = "C:\\" + *directory;
  }

  // The scratch folder's entry `name` (DOS names, "\" between folders)
  // as a full DOS path.
  std::string dos(std::string_view name) const { return folder + "\\" + std::string(name); }

  DosAnswer open(std::string_view name, Access access, Handle& handle,
                 Lookup lookup = Lookup::exact) {
    return files.open(dos(name), access, lookup, handle);
  }

  // The answer code of an open, the handle closed again.
  uint16_t open_code(std::string_view name, Access access, Lookup lookup = Lookup::exact) {
    Handle handle = -1;
    const DosAnswer answer = open(name, access, handle, lookup);
    if (answer.ok()) {
      EXPECT_TRUE(files.close(handle).ok());
    }
    return answer.code;
  }

  std::string read_all(Handle handle) {
    std::string all;
    std::vector<uint8_t> block(512);
    size_t got = 0;
    do {
      EXPECT_TRUE(files.read(handle, block, got).ok());
      all.append(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    } while (got == block.size());
    return all;
  }

  // The whole file read through the DOS name, or "(answer N)".
  std::string read_through(std::string_view name, Lookup lookup = Lookup::exact) {
    Handle handle = -1;
    const DosAnswer answer = open(name, Access::read, handle, lookup);
    if (!answer.ok()) return "(answer " + std::to_string(answer.code) + ")";
    std::string all = read_all(handle);
    EXPECT_TRUE(files.close(handle).ok());
    return all;
  }

  // The DOS names that `pattern` finds, in byte order, or the answer.
  std::vector<std::string> found(std::string_view pattern) {
    std::vector<DirectoryEntry> matches;
    const DosAnswer answer = files.find(dos(pattern), matches);
    if (!answer.ok()) return {"(answer " + std::to_string(answer.code) + ")"};
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : matches) names.push_back(entry.dos_name);
    std::sort(names.begin(), names.end());
    return names;
  }

  FileIdentity identity_of(std::string_view name) {
    Handle handle = -1;
    FileIdentity identity;
    EXPECT_TRUE(open(name, Access::read, handle).ok()) << name;
    EXPECT_TRUE(files.identity(handle, identity).ok()) << name;
    EXPECT_TRUE(files.close(handle).ok());
    return identity;
  }

  std::unique_ptr<ScratchFileSystem> scratch = Kind::make();
  FileSystem& files = scratch->files();
  std::string folder;
};

using Kinds = ::testing::Types<InMemory, OnTheHost>;
class KindNames {
 public:
  template <typename Kind>
  static std::string GetName(int) {
    return std::is_same_v<Kind, InMemory> ? "InMemory" : "OnTheHost";
  }
};
TYPED_TEST_SUITE(FileSystemContract, Kinds, KindNames);

TYPED_TEST(FileSystemContract, NamesAreFoundWithoutRegardToCaseAndATrailingDot) {
  this->scratch->make_file("readme.txt", "lower");
  this->scratch->make_file("Makefile", "mixed");
  EXPECT_EQ(this->read_through("README.TXT"), "lower");
  EXPECT_EQ(this->read_through("readme.txt"), "lower");
  EXPECT_EQ(this->read_through("README.TXT."), "lower");
  EXPECT_EQ(this->read_through("MAKEFILE"), "mixed");
  EXPECT_EQ(this->files.current_directory('D'), std::nullopt);
  Handle handle = -1;
  EXPECT_EQ(this->files.open("D:\\X.TXT", Access::read, Lookup::exact, handle).code,
            dos::path_not_found);
}

// A host that keeps letter case may hold names that only it tells
// apart: the first in byte order keeps its own name, the others are
// numbered, and each stays its own file.
TYPED_TEST(FileSystemContract, NamesThatDifferOnlyInCaseAreNumberedInByteOrder) {
  this->scratch->make_file("README.TXT", "1");
  this->scratch->make_file("Readme.txt", "2");
  this->scratch->make_file("readme.txt", "3");
  if (this->scratch->host_names("").size() != 3) GTEST_SKIP() << "folder ignores case";
  EXPECT_EQ(this->read_through("README.TXT"), "1");
  EXPECT_EQ(this->read_through("README~1.TXT"), "2");
  EXPECT_EQ(this->read_through("README~2.TXT"), "3");
  EXPECT_EQ(this->found("README*.*"),
            (std::vector<std::string>{"README.TXT", "README~1.TXT", "README~2.TXT"}));
  EXPECT_EQ(this->scratch->contents("Readme.txt"), "2");
  EXPECT_TRUE(this->files.remove(this->dos("README~1.TXT")).ok());
  EXPECT_EQ(this->scratch->host_names(""),
            (std::vector<std::string>{"README.TXT", "readme.txt"}));
}

TYPED_TEST(FileSystemContract, CreateNeverReplacesAFile) {
  this->scratch->make_file("keep.txt", "old");
  this->scratch->make_file("Other.TXT", "other");
  const std::pair<const char*, const char*> names[] = {
      {"KEEP.TXT", "keep.txt"}, {"KEEP.TXT", ""}, {"OTHER.TXT", ""}, {"OTHER.TXT", "Other.TXT"}};
  for (const auto& [name, spelling] : names) {
    Handle handle = -1;
    EXPECT_EQ(this->files.create(this->dos(name), spelling, handle).code, dos::access_denied)
        << name << " " << spelling;
    EXPECT_EQ(this->files.extended_error(), extended::file_exists) << name << " " << spelling;
  }
  EXPECT_EQ(this->scratch->contents("keep.txt"), "old");
  EXPECT_EQ(this->scratch->contents("Other.TXT"), "other");
  Handle handle = -1;
  EXPECT_EQ(this->files.create(this->dos("NOFOLDER\\NEW.TXT"), "", handle).code,
            dos::path_not_found);
  EXPECT_EQ(this->scratch->host_names(""), (std::vector<std::string>{"Other.TXT", "keep.txt"}));
}

TYPED_TEST(FileSystemContract, CreatedFileIsWriteOnlyAndTakesTheTypedSpelling) {
  Handle handle = -1;
  ASSERT_TRUE(this->files.create(this->dos("CLEAN.TXT"), "Clean.txt", handle).ok());
  size_t written = 0;
  EXPECT_TRUE(this->files.write(handle, bytes_of("ab"), written).ok());
  EXPECT_EQ(written, 2u);
  uint8_t byte = 0;
  size_t got = 0;
  EXPECT_EQ(this->files.read(handle, {&byte, 1}, got).code, dos::access_denied);
  EXPECT_TRUE(this->files.close(handle).ok());
  EXPECT_EQ(this->scratch->host_names(""), std::vector<std::string>{"Clean.txt"});
  EXPECT_EQ(this->read_through("CLEAN.TXT"), "ab");  // known without reading the folder again

  // A spelling that is not the name being made is not taken.
  ASSERT_TRUE(this->files.create(this->dos("OUT.TXT"), "other.txt", handle).ok());
  EXPECT_TRUE(this->files.close(handle).ok());
  EXPECT_EQ(this->scratch->host_names(""), (std::vector<std::string>{"Clean.txt", "OUT.TXT"}));
}

TYPED_TEST(FileSystemContract, AccessKindsAllowOnlyWhatTheyName) {
  this->scratch->make_file("x.txt", "hello");
  uint8_t byte = 0;
  size_t count = 0;
  Handle reading = -1;
  ASSERT_TRUE(this->open("X.TXT", Access::read, reading).ok());
  EXPECT_EQ(this->files.write(reading, bytes_of("z"), count).code, dos::access_denied);
  EXPECT_TRUE(this->files.read(reading, {&byte, 1}, count).ok());
  EXPECT_EQ(byte, 'h');
  Handle writing = -1;
  ASSERT_TRUE(this->open("X.TXT", Access::write, writing).ok());
  EXPECT_EQ(this->files.read(writing, {&byte, 1}, count).code, dos::access_denied);
  EXPECT_TRUE(this->files.write(writing, bytes_of("J"), count).ok());
  Handle both = -1;
  if (!this->scratch->second_writer_allowed()) {
    EXPECT_EQ(this->open("X.TXT", Access::read_write, both).code, dos::access_denied);
    EXPECT_EQ(this->files.extended_error(), extended::sharing_violation);
    ASSERT_TRUE(this->files.close(writing).ok());
    writing = -1;
  }
  ASSERT_TRUE(this->open("X.TXT", Access::read_write, both).ok());
  EXPECT_TRUE(this->files.read(both, {&byte, 1}, count).ok());
  EXPECT_EQ(byte, 'J');
  EXPECT_TRUE(this->files.write(both, bytes_of("E"), count).ok());
  for (Handle handle : {reading, writing, both}) {
    if (handle == -1) continue;
    EXPECT_TRUE(this->files.close(handle).ok());
  }
  EXPECT_EQ(this->scratch->contents("x.txt"), "JEllo");
  EXPECT_EQ(this->files.close(reading).code, dos::invalid_handle);
}

// A handle that reads sees at its next read what another handle of the
// same file wrote or cut and closed since, whatever it had read before.
TYPED_TEST(FileSystemContract, ReadingSeesWhatAnotherHandleWroteAndCut) {
  this->scratch->make_file("x.txt", "hello");
  uint8_t byte = 0;
  size_t count = 0;
  Handle reading = -1;
  ASSERT_TRUE(this->open("X.TXT", Access::read, reading).ok());
  EXPECT_TRUE(this->files.read(reading, {&byte, 1}, count).ok());
  EXPECT_EQ(byte, 'h');
  Handle writing = -1;
  ASSERT_TRUE(this->open("X.TXT", Access::write, writing).ok());
  EXPECT_TRUE(this->files.write(writing, bytes_of("JE"), count).ok());
  EXPECT_TRUE(this->files.close(writing).ok());
  EXPECT_TRUE(this->files.read(reading, {&byte, 1}, count).ok());
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(byte, 'E');

  ASSERT_TRUE(this->open("X.TXT", Access::write, writing).ok());
  uint64_t position = 0;
  EXPECT_TRUE(this->files.seek(writing, SeekOrigin::start, 3, position).ok());
  EXPECT_TRUE(this->files.write(writing, {}, count).ok());  // cuts the file here
  EXPECT_TRUE(this->files.close(writing).ok());
  EXPECT_EQ(this->read_all(reading), "l");
  EXPECT_TRUE(this->files.close(reading).ok());
  EXPECT_EQ(this->scratch->contents("x.txt"), "JEl");
}

// Only reading and the folders on the way find a long name under its
// shortened form; writing and deleting take it only under its own or
// its numbered name, so nothing is written over that the user did not
// name.
// As DOS hands out the lowest free handle, one given up is the next
// one handed out again; until then it is no handle.
TYPED_TEST(FileSystemContract, HandlesAreCheckedAndTheLowestFreeOneIsReused) {
  this->scratch->make_file("a.txt", "a");
  this->scratch->make_file("b.txt", "b");
  Handle first = -1;
  Handle second = -1;
  ASSERT_TRUE(this->open("A.TXT", Access::read, first).ok());
  ASSERT_TRUE(this->open("B.TXT", Access::read, second).ok());
  EXPECT_NE(first, second);
  EXPECT_TRUE(this->files.close(first).ok());
  EXPECT_EQ(this->files.close(first).code, dos::invalid_handle);
  std::vector<uint8_t> block(512);
  size_t got = 0;
  EXPECT_EQ(this->files.read(first, block, got).code, dos::invalid_handle);
  EXPECT_EQ(this->files.close(-1).code, dos::invalid_handle);
  EXPECT_EQ(this->files.close(12345).code, dos::invalid_handle);
  Handle again = -1;
  ASSERT_TRUE(this->open("B.TXT", Access::read, again).ok());
  EXPECT_EQ(again, first);
  EXPECT_EQ(this->read_all(again), "b");
  EXPECT_EQ(this->read_all(second), "b");
  EXPECT_TRUE(this->files.close(again).ok());
  EXPECT_TRUE(this->files.close(second).ok());
}

TYPED_TEST(FileSystemContract, ShortenedFormsOnlyForReadingAndOnTheWay) {
  this->scratch->make_folder("Documents");
  this->scratch->make_file("Documents/notes.markdown", "kept");
  this->scratch->make_file("Project Plan.txt", "plan");
  this->scratch->make_file("Project Notes.txt", "notes");
  const std::string_view typed = "DOCUMENT.S\\NOTES.MAR";
  ScratchFileSystem& host = *this->scratch;
  const std::string documents = host.short_name("Documents", "DOCUME~1");
  const std::string notes = host.short_name("Documents/notes.markdown", "NOTES~1.MAR");

  EXPECT_EQ(this->read_through(typed, Lookup::allow_shortened), "kept");
  EXPECT_EQ(this->read_through("DOCUMENT.S\\" + notes), "kept");
  EXPECT_EQ(this->read_through(documents + "\\" + notes), "kept");
  EXPECT_EQ(this->open_code(typed, Access::read), dos::file_not_found);
  EXPECT_EQ(this->open_code(typed, Access::write), dos::file_not_found);
  EXPECT_EQ(this->files.remove(this->dos(typed)).code, dos::file_not_found);
  const std::string project_notes = host.short_name("Project Notes.txt", "PROJEC~1.TXT");
  const std::string project_plan = host.short_name("Project Plan.txt", "PROJEC~2.TXT");
  EXPECT_EQ(this->read_through(project_notes), "notes");
  EXPECT_EQ(this->read_through(project_plan), "plan");
  // A numbered name is the file's own in every mode.
  EXPECT_EQ(this->open_code(project_plan, Access::read_write), dos::ok);
  EXPECT_TRUE(this->files.remove(this->dos(project_notes)).ok());
  EXPECT_EQ(this->scratch->contents("Project Notes.txt"), std::nullopt);
  EXPECT_EQ(this->scratch->contents("Project Plan.txt"), "plan");

  // Creating under the form makes a new file beside the long one.
  Handle handle = -1;
  ASSERT_TRUE(this->files.create(this->dos(typed), "Notes.mar", handle).ok());
  EXPECT_TRUE(this->files.close(handle).ok());
  EXPECT_EQ(this->scratch->host_names("Documents"),
            (std::vector<std::string>{"Notes.mar", "notes.markdown"}));
  EXPECT_EQ(this->read_through(typed, Lookup::allow_shortened), "");
  EXPECT_EQ(this->scratch->contents("Documents/notes.markdown"), "kept");
}

TYPED_TEST(FileSystemContract, PatternsMatchAsFindFirstDoes) {
  for (const char* name : {"a.txt", "B.DAT", "noext", "readme.txt", ".hidden"}) {
    this->scratch->make_file(name, "");
  }
  this->scratch->make_folder("dir.txt");
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  } const cases[] = {
      {"*.TXT", {"A.TXT", "README.TXT"}},
      {"*", {"A.TXT", "B.DAT", "NOEXT", "README.TXT"}},  // "*" alone is "*.*"
      {"*.*", {"A.TXT", "B.DAT", "NOEXT", "README.TXT"}},
      {"*.", {"NOEXT"}},
      {"?.*", {"A.TXT", "B.DAT"}},
      {"R*E.*", {"README.TXT"}},  // after "*" the field is done
      {"readme.t?t", {"README.TXT"}},
      {"B.DAT", {"B.DAT"}},
      {"*.DOC", {"(answer 18)"}},
      {"DIR.TXT", {"(answer 18)"}},  // a folder is not a normal file
      {"NOFOLDER\\*.*", {"(answer 3)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(this->found(c.pattern), c.names) << c.pattern;
  }
}

TYPED_TEST(FileSystemContract, ReadOnlyFileRefusesWritingAndDeleting) {
  this->scratch->make_file("ro.txt", "fixed", true);
  this->scratch->make_file("rw.txt", "");
  EXPECT_EQ(this->open_code("RO.TXT", Access::write), dos::access_denied);
  EXPECT_EQ(this->files.extended_error(), extended::access_denied);
  EXPECT_EQ(this->open_code("RO.TXT", Access::read_write), dos::access_denied);
  EXPECT_EQ(this->read_through("RO.TXT"), "fixed");
  std::vector<DirectoryEntry> matches;
  for (const char* pattern : {"RO.*", "RO.TXT"}) {
    ASSERT_TRUE(this->files.find(this->dos(pattern), matches).ok()) << pattern;
    ASSERT_EQ(matches.size(), 1u) << pattern;
    EXPECT_TRUE(matches[0].read_only) << pattern;
  }
  EXPECT_EQ(this->files.remove(this->dos("RO.TXT")).code, dos::access_denied);
  EXPECT_EQ(this->files.extended_error(), extended::access_denied);
  EXPECT_EQ(this->scratch->contents("ro.txt"), "fixed");

  ASSERT_TRUE(this->files.find(this->dos("RW.TXT"), matches).ok());
  EXPECT_FALSE(matches.at(0).read_only);
  EXPECT_TRUE(this->files.remove(this->dos("RW.TXT")).ok());
  EXPECT_EQ(this->scratch->contents("rw.txt"), std::nullopt);
}

TYPED_TEST(FileSystemContract, OneFileUnderTwoNamesHasOneIdentity) {
  this->scratch->make_folder("sub");
  this->scratch->make_file("sub/x.txt", "one");
  this->scratch->make_file("other.txt", "two");
  if (!this->scratch->make_link("y.txt", "sub/x.txt")) GTEST_SKIP() << "no second names here";
  const FileIdentity x = this->identity_of("SUB\\X.TXT");
  EXPECT_EQ(this->identity_of("Y.TXT"), x);
  EXPECT_EQ(this->identity_of("sub/x.txt"), x);
  EXPECT_NE(this->identity_of("OTHER.TXT"), x);
  std::vector<DirectoryEntry> matches;
  ASSERT_TRUE(this->files.find(this->dos("Y.*"), matches).ok());
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].identity, x);

  // Written through one name, read through the other; one name gone,
  // the file stays under the other.
  Handle handle = -1;
  ASSERT_TRUE(this->open("Y.TXT", Access::write, handle).ok());
  size_t written = 0;
  EXPECT_TRUE(this->files.write(handle, bytes_of("ONE"), written).ok());
  EXPECT_TRUE(this->files.close(handle).ok());
  EXPECT_EQ(this->read_through("SUB\\X.TXT"), "ONE");
  EXPECT_TRUE(this->files.remove(this->dos("Y.TXT")).ok());
  EXPECT_EQ(this->read_through("SUB\\X.TXT"), "ONE");
}

TYPED_TEST(FileSystemContract, FoldersAreNoFilesAndMissingOnesSayWhere) {
  this->scratch->make_folder("sub");
  this->scratch->make_file("file.txt", "x");
  struct Case {
    const char* name;
    Access access;
    uint16_t code;
    uint16_t extended_code;
  } const cases[] = {
      {"MISSING.TXT", Access::read, dos::file_not_found, 2},
      {"NOFOLDER\\X.TXT", Access::read, dos::path_not_found, 3},
      {"FILE.TXT\\X.TXT", Access::read, dos::path_not_found, 3},
      {"SUB", Access::read, dos::access_denied, extended::access_denied},
      {"SUB", Access::write, dos::access_denied, extended::access_denied},
      {"SUB\\", Access::read, dos::path_not_found, 3},
  };
  EXPECT_TRUE(this->files.has_extended_errors());
  for (const Case& c : cases) {
    EXPECT_EQ(this->open_code(c.name, c.access), c.code) << c.name;
    EXPECT_EQ(this->files.extended_error(), c.extended_code) << c.name;
  }
  EXPECT_EQ(this->files.remove(this->dos("SUB")).code, dos::access_denied);
  EXPECT_EQ(this->files.remove(this->dos("MISSING.TXT")).code, dos::file_not_found);
  EXPECT_EQ(this->scratch->host_names(""), (std::vector<std::string>{"file.txt", "sub"}));
}

TYPED_TEST(FileSystemContract, DeviceNamesAreDevicesInEveryFolderThatExists) {
  this->scratch->make_folder("sub");
  for (const char* name : {"NUL", "NUL.TXT", "SUB\\NUL", "nul.dat"}) {
    Handle handle = -1;
    ASSERT_TRUE(this->open(name, Access::read_write, handle).ok()) << name;
    DeviceInfo info;
    EXPECT_TRUE(this->files.device_info(handle, info).ok());
    EXPECT_TRUE(info.character_device) << name;
    EXPECT_FALSE(info.console_output) << name;
    EXPECT_TRUE(this->files.set_raw_mode(handle).ok());
    size_t count = 0;
    EXPECT_TRUE(this->files.write(handle, bytes_of("gone"), count).ok());
    EXPECT_EQ(count, 4u);
    std::vector<uint8_t> into(512);
    count = 1;
    EXPECT_TRUE(this->files.read(handle, into, count).ok());
    EXPECT_EQ(count, 0u);
    uint64_t position = 1;
    EXPECT_TRUE(this->files.seek(handle, SeekOrigin::end, 0, position).ok());
    EXPECT_EQ(position, 0u);  // a device has no position
    EXPECT_TRUE(this->files.seek(handle, SeekOrigin::start, 10, position).ok());
    EXPECT_EQ(position, 0u);
    EXPECT_TRUE(this->files.close(handle).ok());
  }
  EXPECT_EQ(this->found("NUL"), std::vector<std::string>{"(answer 18)"});  // no directory entry
  Handle handle = -1;
  ASSERT_TRUE(this->files.create(this->dos("NUL"), "nul", handle).ok());
  EXPECT_TRUE(this->files.close(handle).ok());
  EXPECT_EQ(this->files.remove(this->dos("NUL")).code, dos::access_denied);
  EXPECT_EQ(this->open_code("NOSUCH\\NUL", Access::write), dos::path_not_found);
  EXPECT_EQ(this->scratch->host_names(""), std::vector<std::string>{"sub"});
}

// CON in a run without any console (started detached, every standard
// stream redirected) is a unit that is not there, as the input and as
// the output alike, on every host: the run ends with 68 for both.
TYPED_TEST(FileSystemContract, ConWithoutAnyConsoleIsAUnitNotThere) {
  const std::string con = this->dos("CON");
  const std::optional<std::string> found =
      this->scratch->without_console([&con](FileSystem& detached) {
        const auto told = [&detached](const char* what, DosAnswer answer, Handle handle) {
          if (answer.ok()) static_cast<void>(detached.close(handle));
          return std::string(what) + ": code " + std::to_string(answer.code) + " notice " +
                 std::to_string(static_cast<int>(answer.notice)) + " extended " +
                 std::to_string(detached.extended_error()) + "\n";
        };
        Handle handle = -1;
        std::string all = told("read", detached.open(con, Access::read, Lookup::exact, handle), handle);
        handle = -1;
        all += told("write", detached.open(con, Access::write, Lookup::exact, handle), handle);
        handle = -1;
        all += told("create", detached.create(con, "CON", handle), handle);
        return all;
      });
  if (!found) GTEST_SKIP() << "no run without a console here";
  const std::string unit_not_there =
      ": code 0 notice " + std::to_string(static_cast<int>(CriticalNotice::unknown_unit)) +
      " extended " + std::to_string(extended::unknown_unit) + "\n";
  EXPECT_EQ(*found, "read" + unit_not_there + "write" + unit_not_there + "create" +
                        unit_not_there);
}

// With an extension a device name gives way to the folder's entry of
// that name, in any letter case; the bare name is the device always.
TYPED_TEST(FileSystemContract, FileNamedLikeADeviceIsAFile) {
  this->scratch->make_file("nul.txt", "file");
  this->scratch->make_file("Con.C", "c");
  EXPECT_EQ(this->read_through("NUL.TXT"), "file");
  EXPECT_EQ(this->read_through("CON.C"), "c");
  Handle handle = -1;
  ASSERT_TRUE(this->open("NUL.TXT", Access::read, handle).ok());
  DeviceInfo info;
  EXPECT_TRUE(this->files.device_info(handle, info).ok());
  EXPECT_FALSE(info.character_device);
  EXPECT_TRUE(this->files.close(handle).ok());
  EXPECT_EQ(this->found("NUL.*"), std::vector<std::string>{"NUL.TXT"});
  ASSERT_TRUE(this->open("NUL", Access::read, handle).ok());
  EXPECT_TRUE(this->files.device_info(handle, info).ok());
  EXPECT_TRUE(info.character_device);
  EXPECT_TRUE(this->files.close(handle).ok());
  EXPECT_TRUE(this->files.remove(this->dos("NUL.TXT")).ok());
  EXPECT_EQ(this->scratch->host_names(""), std::vector<std::string>{"Con.C"});
}

TYPED_TEST(FileSystemContract, FullDiskStoresWhatFitsAndKeepsIt) {
  constexpr uint64_t room = 64 * 1024;
  if (!this->scratch->make_small_disk("disk", room)) GTEST_SKIP() << "no small disk here";
  Handle handle = -1;
  ASSERT_TRUE(this->files.create(this->dos("DISK\\FULL.TXT"), "full.txt", handle).ok());
  std::string kept;
  size_t written = 0;
  for (int i = 0; i < 64; ++i) {
    const std::string block(4096, static_cast<char>('a' + i % 26));
    const DosAnswer answer = this->files.write(handle, bytes_of(block), written);
    ASSERT_TRUE(answer.ok()) << i;
    kept += block.substr(0, written);
    if (written < block.size()) break;
  }
  EXPECT_LT(written, 4096u);  // the disk ran full
  EXPECT_LE(kept.size(), room);
  EXPECT_GT(kept.size(), 0u);
  // A cut gives room back.
  uint64_t position = 0;
  ASSERT_TRUE(this->files.seek(handle, SeekOrigin::start, 10, position).ok());
  EXPECT_TRUE(this->files.write(handle, {}, written).ok());
  EXPECT_TRUE(this->files.write(handle, bytes_of("end"), written).ok());
  EXPECT_EQ(written, 3u);
  EXPECT_TRUE(this->files.close(handle).ok());
  EXPECT_EQ(this->scratch->contents("disk/full.txt"), kept.substr(0, 10) + "end");
}

// A folder that may be passed but not listed: each name in it is looked
// up by the names it would have on the host, so that what the host's
// own tools open by that path is opened; only a pattern needs the
// listing.
TYPED_TEST(FileSystemContract, AFolderThatCannotBeListedIsPassedByName) {
  this->scratch->make_folder("locked/inner");
  this->scratch->make_file("locked/inner/x.txt", "inside");
  this->scratch->make_file("locked/y.txt", "why");
  if (!this->scratch->make_unlistable("locked")) GTEST_SKIP() << "no listing is refused here";
  EXPECT_EQ(this->read_through("LOCKED\\INNER\\X.TXT"), "inside");
  EXPECT_EQ(this->read_through("locked\\y.txt"), "why");
  EXPECT_EQ(this->open_code("LOCKED\\MISSING.TXT", Access::read), dos::file_not_found);
  EXPECT_EQ(this->open_code("LOCKED\\NOFOLDER\\X.TXT", Access::read), dos::path_not_found);
  EXPECT_EQ(this->found("LOCKED\\Y.TXT"), std::vector<std::string>{"Y.TXT"});
  EXPECT_EQ(this->found("LOCKED\\*.TXT"), std::vector<std::string>{"(answer 5)"});
  EXPECT_EQ(this->found("LOCKED\\NONE.TXT"), std::vector<std::string>{"(answer 18)"});

  Handle handle = -1;
  EXPECT_EQ(this->files.create(this->dos("LOCKED\\Y.TXT"), "y.txt", handle).code,
            dos::access_denied);
  EXPECT_EQ(this->files.extended_error(), extended::file_exists);
  ASSERT_TRUE(this->files.create(this->dos("LOCKED\\NEW.TXT"), "new.txt", handle).ok());
  size_t written = 0;
  EXPECT_TRUE(this->files.write(handle, bytes_of("made"), written).ok());
  EXPECT_TRUE(this->files.close(handle).ok());
  EXPECT_EQ(this->scratch->contents("locked/new.txt"), "made");
  EXPECT_EQ(this->read_through("LOCKED\\NEW.TXT"), "made");
  EXPECT_TRUE(this->files.remove(this->dos("LOCKED\\NEW.TXT")).ok());
  EXPECT_EQ(this->scratch->contents("locked/new.txt"), std::nullopt);
  EXPECT_EQ(this->scratch->contents("locked/y.txt"), "why");
}

// A DOS directory entry pads its name and extension with blanks: the
// host name of a created file holds no padding blank and no trailing
// dot, and every look-up takes the padded and the unpadded form of a
// name for one. An inner blank is part of the name.
TYPED_TEST(FileSystemContract, PaddingBlanksAndATrailingDotNeverReachTheHost) {
  this->scratch->make_file("ab.txt", "ab");
  Handle handle = -1;
  ASSERT_TRUE(this->files.create(this->dos("OUT ."), "out .", handle).ok());
  EXPECT_TRUE(this->files.close(handle).ok());
  ASSERT_TRUE(this->files.create(this->dos("B C.TXT"), "b c.txt", handle).ok());
  EXPECT_TRUE(this->files.close(handle).ok());
  EXPECT_EQ(this->scratch->host_names(""),
            (std::vector<std::string>{"ab.txt", "b c.txt", "out"}));
  EXPECT_EQ(this->read_through("AB .TXT"), "ab");
  EXPECT_EQ(this->identity_of("AB .TXT"), this->identity_of("AB.TXT"));
  EXPECT_EQ(this->read_through("OUT  .  "), "");
  for (const char* taken : {"OUT", "AB .TXT", "B C .TXT"}) {
    EXPECT_EQ(this->files.create(this->dos(taken), "", handle).code, dos::access_denied) << taken;
    EXPECT_EQ(this->files.extended_error(), extended::file_exists) << taken;
  }
  EXPECT_EQ(this->found("B C .TXT"), std::vector<std::string>{"B C.TXT"});
  EXPECT_TRUE(this->files.remove(this->dos("OUT .")).ok());
  EXPECT_EQ(this->scratch->host_names(""), (std::vector<std::string>{"ab.txt", "b c.txt"}));
}

// Letters beyond ASCII match as the host's folders match them: on
// Windows without regard to case, as NTFS takes "m\u00fcll.txt" and
// "M\u00dcLL.TXT" for one file; on a POSIX host byte for byte, a to z
// aside. The normalised name itself upper-cases only a to z.
TYPED_TEST(FileSystemContract, LettersBeyondAsciiMatchAsTheHostMatchesThem) {
  ScratchFileSystem& host = *this->scratch;
  host.make_file("m\xC3\xBCll.txt", "trash");  // UTF-8 for the u umlaut
  const std::string typed = host.dos_bytes("M\xC3\xBCLL.TXT");
  const std::string upper = host.dos_bytes("M\xC3\x9CLL.TXT");
  EXPECT_EQ(this->read_through(typed), "trash");
  Handle handle = -1;
  if (host.matches_case_beyond_ascii()) {
    EXPECT_EQ(this->read_through(upper), "trash");
    EXPECT_EQ(this->identity_of(upper), this->identity_of(typed));
    EXPECT_EQ(this->files.create(this->dos(upper), "", handle).code, dos::access_denied);
    EXPECT_EQ(this->files.extended_error(), extended::file_exists);
    EXPECT_EQ(this->found(typed), std::vector<std::string>{typed});
    EXPECT_EQ(this->found(upper), std::vector<std::string>{typed});
    EXPECT_TRUE(this->files.remove(this->dos(upper)).ok());
    EXPECT_EQ(host.host_names(""), std::vector<std::string>{});
  } else {
    EXPECT_EQ(this->read_through(upper), "(answer 2)");
    EXPECT_EQ(this->found(upper), std::vector<std::string>{"(answer 18)"});
    ASSERT_TRUE(this->files.create(this->dos(upper), "", handle).ok());
    EXPECT_TRUE(this->files.close(handle).ok());
    EXPECT_EQ(host.host_names(""),
              (std::vector<std::string>{"M\xC3\x9CLL.TXT", "m\xC3\xBCll.txt"}));
    EXPECT_EQ(host.contents("m\xC3\xBCll.txt"), "trash");
  }
}

// A file that one run holds open for writing is refused to every other
// run, for reading too, and so is its removal, as a sharing or lock
// conflict; a second handle of the run itself is no other run's. Once
// closed, the file is free.
TYPED_TEST(FileSystemContract, AFileARunWritesIsRefusedToAnotherRun) {
  ScratchFileSystem& host = *this->scratch;
  host.make_file("OUT.TXT", "");
  host.make_file("FREE.TXT", "free");
  Handle writing = -1;
  ASSERT_TRUE(this->open("OUT.TXT", Access::write, writing).ok());
  size_t written = 0;
  ASSERT_TRUE(this->files.write(writing, bytes_of("theirs"), written).ok());
  FileIdentity identity;
  ASSERT_TRUE(this->files.identity(writing, identity).ok());

  const std::unique_ptr<FileSystem> other = host.another_run();
  const std::string out = this->dos("OUT.TXT");
  const auto is_conflict = [&](const DosAnswer& answer) {
    const uint16_t why = other->extended_error();
    return answer.code == dos::access_denied &&
           (why == extended::sharing_violation || why == extended::lock_violation);
  };
  for (const Access access : {Access::read, Access::write, Access::read_write}) {
    Handle handle = -1;
    const DosAnswer answer = other->open(out, access, Lookup::exact, handle);
    EXPECT_TRUE(is_conflict(answer)) << static_cast<int>(access) << " " << answer.code;
    if (answer.ok()) {
      EXPECT_TRUE(other->close(handle).ok());
    }
  }
  Handle handle = -1;
  EXPECT_TRUE(is_conflict(other->open_as(out, Access::write, identity, handle)));
  EXPECT_TRUE(is_conflict(other->remove(out)));
  ASSERT_TRUE(other->open(this->dos("FREE.TXT"), Access::read_write, Lookup::exact, handle).ok());
  EXPECT_TRUE(other->close(handle).ok());

  Handle reading = -1;
  ASSERT_TRUE(this->open("OUT.TXT", Access::read, reading).ok()) << "the run's own";
  EXPECT_TRUE(this->files.close(reading).ok());
  EXPECT_TRUE(this->files.close(writing).ok());
  EXPECT_EQ(host.contents("OUT.TXT"), "theirs");

  ASSERT_TRUE(other->open(out, Access::read_write, Lookup::exact, handle).ok());
  EXPECT_TRUE(other->close(handle).ok());
  EXPECT_TRUE(other->remove(out).ok());
  EXPECT_EQ(host.contents("OUT.TXT"), std::nullopt);
}

// open_as opens only the file it names; whatever has been put in its
// place is left as it is, and answers as a file not found.
TYPED_TEST(FileSystemContract, OpenAsOpensOnlyTheFileItNames) {
  ScratchFileSystem& host = *this->scratch;
  host.make_file("OUT.TXT", "");
  host.make_file("DATA.TXT", "precious");
  const FileIdentity measured = this->identity_of("OUT.TXT");
  const std::string out = this->dos("OUT.TXT");
  Handle handle = -1;
  ASSERT_TRUE(this->files.open_as(out, Access::write, measured, handle).ok());
  EXPECT_TRUE(this->files.close(handle).ok());

  host.replace_file("OUT.TXT", "new");
  EXPECT_EQ(this->files.open_as(out, Access::write, measured, handle).code, dos::file_not_found);
  EXPECT_EQ(host.contents("OUT.TXT"), "new");
  const FileIdentity replaced = this->identity_of("OUT.TXT");
  if (host.replace_with_link("OUT.TXT", "DATA.TXT")) {
    EXPECT_EQ(this->files.open_as(out, Access::read_write, replaced, handle).code,
              dos::file_not_found);
    EXPECT_EQ(host.contents("DATA.TXT"), "precious");
  }
  EXPECT_TRUE(this->files.remove(out).ok());
  EXPECT_EQ(this->files.open_as(out, Access::write, replaced, handle).code, dos::file_not_found);
  EXPECT_EQ(this->files.open_as(this->dos("NUL"), Access::write, measured, handle).code,
            dos::file_not_found);
  EXPECT_EQ(host.contents("DATA.TXT"), "precious");
}

// The DOS names of the folders on the way to the current folder, each
// case as the listing of its parent gives it: a name that is its own
// DOS name, one that loses it to a spelling in other letter case that
// comes first in byte order (a folder or a file), a long name numbered
// (or given its short name by the volume), and names in a folder of
// many long-named entries. The same with every folder listed and with
// the names proven by looking up their spellings.
TYPED_TEST(FileSystemContract, FoldersOnTheWayHaveTheNamesTheirListingsGive) {
  ScratchFileSystem& host = *this->scratch;
  host.make_folder("HOME");
  host.make_folder("home");
  const bool keeps_case = host.host_names("").size() == 2;
  host.make_folder("many");
  for (int i = 0; i < 300; ++i) {
    host.make_file("many/an entry with a long name " + std::to_string(i), "");
  }
  struct Case {
    std::string path;  // host names below the scratch folder
    std::string dos;   // what the walk makes of them
    bool needs_case = false;  // two names that differ only in case
  };
  std::vector<Case> cases = {
      {"HOME", "HOME", true},
      {"home", "HOME~1", true},
      {"aBc", "ABC", true},
      {"abc", "ABC~1", true},
      {"Data", "DATA~1", true},  // the file DATA comes first
      {"Work", "WORK"},
      {"Documents", "DOCUME~1"},
      {"many/UPPER", "MANY\\UPPER"},
      {"many/lower", "MANY\\LOWER"},
      {"many/longname", "MANY\\LONGNAME"},
      {"many/Mixed.Ext", "MANY\\MIXED.EXT"},
      {"many/a long folder", "ALONGF~1"},
  };
  if (keeps_case) host.make_file("DATA", "file");
  for (const Case& one : cases) {
    if (one.needs_case && !keeps_case) continue;
    // The folder alone first: set-up matches a folder on the way
    // without regard to case.
    host.make_folder(one.path);
    host.make_folder(one.path + "/in");
    host.make_file(one.path + "/in/f.txt", one.path);
  }
  // A long name: the short name the volume gave it, if any, once it is
  // there.
  cases[6].dos = host.short_name("Documents", cases[6].dos);
  cases[11].dos = "MANY\\" + host.short_name("many/a long folder", cases[11].dos);
  const std::string scratch_folder = this->folder.substr(3);
  for (const bool every_folder_listed : {true, false}) {
    for (const Case& one : cases) {
      if (one.needs_case && !keeps_case) continue;
      SCOPED_TRACE(one.path + (every_folder_listed ? ", every folder listed" : ", proven"));
      FileSystem& walked = host.files_in(one.path + "/in", every_folder_listed);
      const std::string expected = scratch_folder + "\\" + one.dos + "\\IN";
      EXPECT_EQ(walked.current_directory('C'), expected);
      // The name the walk gives leads back to the same folder.
      Handle handle = -1;
      ASSERT_TRUE(
          walked.open("C:\\" + expected + "\\F.TXT", Access::read, Lookup::exact, handle).ok());
      std::vector<uint8_t> block(64);
      size_t got = 0;
      EXPECT_TRUE(walked.read(handle, block, got).ok());
      EXPECT_EQ(std::string(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got)),
                one.path);
      EXPECT_TRUE(walked.close(handle).ok());
    }
  }
}

// A last component finds the entry the listing of its folder gives,
// whether its spellings are looked up one by one (a name of few
// letters), its folder read for them alone (more letters) or the folder
// listed: the first in byte order of the spellings in other letter case
// keeps the name, a shortened form only for reading, and a name made
// during the run is found.
TYPED_TEST(FileSystemContract, LastComponentsFindTheEntriesTheListingGives) {
  ScratchFileSystem& host = *this->scratch;
  host.make_folder("w");
  for (int i = 0; i < 50; ++i) host.make_file("w/an entry with a long name " + std::to_string(i), "");
  host.make_file("w/notes.markdown", "long");
  host.make_file("w/Readme.txt", "mixed");
  host.make_file("w/readme.txt", "lower");
  host.make_file("w/ab.c", "lower");
  host.make_file("w/AB.c", "mixed");
  const bool keeps_case = host.host_names("w").size() == 55;
  for (const bool every_folder_listed : {true, false}) {
    SCOPED_TRACE(every_folder_listed ? "every folder listed" : "proven");
    FileSystem& in_w = host.files_in("w", every_folder_listed);
    const std::string w = "C:\\" + in_w.current_directory('C').value() + "\\";
    const auto read = [&](const std::string& name, Lookup lookup = Lookup::exact) {
      Handle handle = -1;
      const DosAnswer answer = in_w.open(w + name, Access::read, lookup, handle);
      if (!answer.ok()) return "(answer " + std::to_string(answer.code) + ")";
      std::vector<uint8_t> block(64);
      size_t got = 0;
      EXPECT_TRUE(in_w.read(handle, block, got).ok());
      EXPECT_TRUE(in_w.close(handle).ok());
      return std::string(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    };
    if (keeps_case) {
      EXPECT_EQ(read("README.TXT"), "mixed");
      EXPECT_EQ(read("README~1.TXT"), "lower");
      EXPECT_EQ(read("AB.C"), "mixed");
      EXPECT_EQ(read("AB~1.C"), "lower");
    }
    EXPECT_EQ(read("NOTES.MAR", Lookup::allow_shortened), "long");
    EXPECT_EQ(read("NOTES.MAR"), "(answer 2)");
    EXPECT_EQ(read("NONE.TXT"), "(answer 2)");
    EXPECT_EQ(read("Q.TXT"), "(answer 2)");
    const std::string made = every_folder_listed ? "MADE1.TXT" : "MADE2.TXT";
    Handle handle = -1;
    ASSERT_TRUE(in_w.create(w + made, "", handle).ok());
    EXPECT_TRUE(in_w.close(handle).ok());
    EXPECT_EQ(read(made), "");
    EXPECT_EQ(in_w.create(w + made, "", handle).code, dos::access_denied);
    EXPECT_TRUE(in_w.remove(w + made).ok());
    EXPECT_EQ(read(made), "(answer 2)");
  }
}

// Reads in place are the reads they stand for: 512 bytes at a time they
// give the file's bytes in order, each piece where the handle's buffer
// holds it; without waiting they give only the whole blocks held right
// behind the last piece (never the last short one, which a read has to
// find the end for), as that many reads of a block would, and nothing
// where the handle has no buffer of its own (a file opened for writing).
TYPED_TEST(FileSystemContract, ReadsInPlaceGiveTheBytesOfTheReadsTheyStandFor) {
  std::string text;
  for (size_t i = 0; i < 3 * 65536 + 700; ++i) text += static_cast<char>('a' + (i * 7) % 26);
  this->scratch->make_file("inplace.txt", text);
  Handle handle = -1;
  ASSERT_TRUE(this->open("INPLACE.TXT", Access::read, handle).ok());
  std::array<uint8_t, 512 + 64> own{};
  std::string all;
  FileSystem::BytesInPlace last;
  size_t held_blocks = 0;
  while (true) {
    FileSystem::BytesInPlace got;
    ASSERT_TRUE(
        this->files.read_in_place(handle, 512, own, FileSystem::Waiting::allowed, got).ok());
    ASSERT_NE(got.data, nullptr);
    all.append(reinterpret_cast<const char*>(got.data), got.size);
    if (got.size < 512) break;
    FileSystem::BytesInPlace more;
    ASSERT_TRUE(this->files.read_in_place(handle, 3 * 512, {}, FileSystem::Waiting::never, more)
                    .ok());
    EXPECT_EQ(more.size % 512, 0u);
    if (more.size > 0) {
      EXPECT_EQ(more.data, got.data + got.size) << "right behind the piece before";
      all.append(reinterpret_cast<const char*>(more.data), more.size);
      held_blocks += more.size / 512;
    }
    last = got;
  }
  EXPECT_EQ(all, text);
  EXPECT_GT(held_blocks, 100u);
  EXPECT_TRUE(this->files.close(handle).ok());

  ASSERT_TRUE(this->open("INPLACE.TXT", Access::read_write, handle).ok());
  FileSystem::BytesInPlace got;
  ASSERT_TRUE(this->files.read_in_place(handle, 512, own, FileSystem::Waiting::allowed, got).ok());
  EXPECT_EQ(got.size, 512u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data), got.size), text.substr(0, 512));
  ASSERT_TRUE(this->files.read_in_place(handle, 512, {}, FileSystem::Waiting::never, got).ok());
  EXPECT_EQ(got.size, 0u);
  EXPECT_TRUE(this->files.close(handle).ok());
}

// Writes in place are the writes they stand for: blocks put in the room
// and written one or many at a time make the file that writes of them
// make; the room then lies right behind what went, with what was put
// past it still at its start, and a remainder goes as a write of it.
TYPED_TEST(FileSystemContract, WritesInPlaceMakeTheFileTheWritesTheyStandForMake) {
  Handle handle = -1;
  ASSERT_TRUE(this->files.create(this->dos("PLACED.TXT"), {}, handle).ok());
  std::string expected;
  const auto put = [&](FileSystem::RoomInPlace& room, size_t at, size_t count, char c) {
    ASSERT_GE(room.size, at + count);
    std::memset(room.data + at, c, count);
    expected.append(count, c);
  };
  for (int round = 0; round < 300; ++round) {
    FileSystem::RoomInPlace room = this->files.output_room(handle);
    ASSERT_NE(room.data, nullptr);
    const size_t blocks = round % 3 == 0 ? 1 : std::min<size_t>(room.blocks_free, 1 + round % 5);
    if (blocks == 0) continue;
    for (size_t k = 0; k < blocks; ++k) put(room, k * 512, 512, static_cast<char>('A' + round % 26));
    // Bytes put past the blocks, where the room has them, stay and open
    // the next room.
    const bool past = room.size >= blocks * 512 + 7;
    if (past) std::memset(room.data + blocks * 512, '#', 7);
    size_t written = 0;
    ASSERT_TRUE(this->files.write_in_place(handle, blocks * 512, written).ok());
    ASSERT_EQ(written, blocks * 512);
    const FileSystem::RoomInPlace next = this->files.output_room(handle);
    ASSERT_GE(next.size, 512u);
    if (past) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(next.data), 7), "#######") << round;
    }
  }
  FileSystem::RoomInPlace room = this->files.output_room(handle);
  put(room, 0, 100, 'z');
  size_t written = 0;
  ASSERT_TRUE(this->files.write_in_place(handle, 100, written).ok());
  EXPECT_EQ(written, 100u);
  EXPECT_TRUE(this->files.close(handle).ok());
  EXPECT_EQ(this->scratch->contents("PLACED.TXT"), expected);
}

}  // namespace
}  // namespace despacer
