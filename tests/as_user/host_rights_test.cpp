// The host file system where the caller's own rights refuse it
// something: only an ordinary user meets these, so they skip for root.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/posix/file_system.h"
#include "support/temp_folder.h"

namespace despacer {
namespace {

namespace fs = std::filesystem;

// The program beside this test program (where a run as another user
// put a copy of both), else the one built with it; "" when this user
// can reach neither.
std::string reachable_program() {
  std::error_code failed;
  const fs::path beside = fs::read_symlink("/proc/self/exe", failed).parent_path() / "despacer";
  if (!failed && access(beside.c_str(), X_OK) == 0) return beside.string();
  return access(DESPACER_BINARY, X_OK) == 0 ? DESPACER_BINARY : "";
}

class HostRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (rights_are_ignored()) GTEST_SKIP() << "this user is not held back by rights";
    dos_folder = "C:\\" + files.current_directory('C').value();
  }

  fs::path host(std::string_view name) const { return folder.path() / name; }
  std::string dos(std::string_view name) const { return dos_folder + "\\" + std::string(name); }

  // Whether this user may write what its rights forbid (root may).
  bool rights_are_ignored() {
    const fs::path probe = host("rights-probe");
    folder.write("rights-probe", "x");
    fs::permissions(probe, fs::perms::owner_read);
    const bool ignored = std::ofstream(probe, std::ios::app).is_open();
    fs::remove(probe);
    return ignored;
  }

  testing::TempFolder folder;
  HostFileSystem files{folder.path().string()};
  std::string dos_folder;
};

TEST_F(HostRightsTest, WorkingFolderBelowAnUnlistableFolderStillServes) {
  const fs::path inner = host("locked") / "inner";
  fs::create_directories(inner);
  folder.write("locked/inner/x.txt", "inside");
  fs::permissions(host("locked"), fs::perms::owner_exec);
  HostFileSystem below(inner.string());
  const auto directory = below.current_directory('C');
  fs::permissions(host("locked"), fs::perms::owner_all);
  ASSERT_TRUE(directory.has_value());
  EXPECT_EQ(*directory, dos_folder.substr(3) + "\\LOCKED\\INNER");
  fs::permissions(host("locked"), fs::perms::owner_exec);
  Handle handle = 0;
  const DosAnswer opened =
      below.open("C:\\" + *directory + "\\X.TXT", Access::read, Lookup::exact, handle);
  EXPECT_TRUE(opened.ok());
  if (opened.ok()) {
    EXPECT_TRUE(below.close(handle).ok());
  }
  // Walked from the root the locked folder cannot be listed, and is
  // passed all the same: the next name is looked up by itself.
  const DosAnswer walked =
      files.open(dos("LOCKED\\INNER\\X.TXT"), Access::read, Lookup::exact, handle);
  EXPECT_TRUE(walked.ok());
  if (walked.ok()) {
    EXPECT_TRUE(files.close(handle).ok());
  }
  fs::permissions(host("locked"), fs::perms::owner_all);
}

// The whole program, as the host's own tools would: a path through a
// folder of mode 311 is read, and an output is made in it.
TEST_F(HostRightsTest, ThePathThroughAFolderThatCannotBeListedIsStripped) {
  fs::create_directories(host("locked") / "inner");
  folder.write("locked/inner/x.txt", "a b\r\n c\r\n");
  fs::permissions(host("locked"), fs::perms::owner_write | fs::perms::owner_exec |
                                      fs::perms::group_exec | fs::perms::others_exec);
  const std::string program = reachable_program();
  if (program.empty()) GTEST_SKIP() << "this user cannot reach " DESPACER_BINARY;
  const std::string command = "cd '" + folder.path().string() + "' && '" + program +
                              "' locked/inner/x.txt locked/out.txt >console.out 2>&1 </dev/null";
  const int status = std::system(command.c_str());
  fs::permissions(host("locked"), fs::perms::owner_all);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << folder.read("console.out");
  EXPECT_EQ(folder.read("locked/out.txt"), "ab\r\nc\r\n");
  EXPECT_EQ(folder.read("locked/inner/x.txt"), "a b\r\n c\r\n");
}

}  // namespace
}  // namespace despacer
