// A run started in a folder without a drive letter (a UNC path) on the
// Windows file system, with the in-memory console and process: a clear
// report and status, never a crash.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows/file_system.h"
#include "services/runtime.h"
#include "stripper/despacer.h"
#include "support/test_platform.h"
#include "support/whole_run.h"
#include "windows/scratch_folder.h"

namespace despacer {
namespace {

using testing::ScratchFolder;
using testing::TestPlatform;
using testing::WholeRun;

WholeRun run_in_unc_folder(const std::string& tail) {
  TestPlatform host;
  HostFileSystem files(L"\\\\server\\share\\work");
  host.process.set_command_tail(tail);
  return testing::run_over(files, host, {});
}

TEST(WindowsUncDirectoryTest, ARelativeNameEndsWithDeviceUnavailable) {
  const WholeRun r = run_in_unc_folder("in.txt out.txt");
  EXPECT_EQ(r.status, 68);
  EXPECT_NE(r.console.find("Ger\x84t nicht verf\x81gbar in Zeile Keine Zeilennummer in Modul "
                           "DESPACER an Adresse 1000:0080"),
            std::string::npos)
      << r.console;
}

TEST(WindowsUncDirectoryTest, NamesWithADriveStillServe) {
  ScratchFolder folder;
  folder.write(L"in.txt", "a b\r\n");
  std::string dos_folder;
  for (const wchar_t c : folder.path().wstring()) dos_folder += static_cast<char>(c);
  const WholeRun r = run_in_unc_folder(dos_folder + "\\in.txt " + dos_folder + "\\out.txt");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(folder.read(L"out.txt"), "ab\r\n");
}

}  // namespace
}  // namespace despacer
