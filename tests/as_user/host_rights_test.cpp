// The host file system where the caller's own rights refuse it
// something: only an ordinary user meets these, so they skip for root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/posix/file_system.h"
#include "support/temp_folder.h"

namespace despacer {
namespace {

namespace fs = std::filesystem;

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
  // Walked from the root the locked folder cannot be read.
  EXPECT_EQ(files.open(dos("LOCKED\\INNER\\X.TXT"), Access::read, Lookup::exact, handle).code,
            dos::access_denied);
  fs::permissions(host("locked"), fs::perms::owner_all);
}

}  // namespace
}  // namespace despacer
