// The real program reading a real file whose host reads fail at a
// chosen byte (once, twice or for good) and bring any number of bytes
// each, served by the tests' own FUSE file system: the run ends as the
// lines one at a time end over plain DOS reads of 512 bytes, the read of
// the block that holds the failure failing where a failure is still
// there when that block is read by itself (the same status, console and
// output). Root only, with /dev/fuse; they skip otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "posix/child_run.h"
#include "stripper/despacer.h"
#include "support/temp_folder.h"
#include "support/ordinary_lines.h"
#include "support/test_platform.h"
#include "support/whole_run.h"

namespace despacer {
namespace {

using testing::ChildRun;
using testing::ChildSetup;
using testing::TempFolder;

// The FUSE file system mounted on `folder`/mnt, serving `folder`/source.txt
// as mnt/in.txt, for as long as it lives.
class FailingFileSystem {
 public:
  FailingFileSystem(const TempFolder& folder, int64_t failing_byte, int failures,
                    size_t most_per_read)
      : mount_point_(folder / "mnt") {
#ifdef DESPACER_FAILING_FUSE
    std::filesystem::create_directory(mount_point_);
    const std::string log = (folder / "fuse.log").string();
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      const std::string source = (folder / "source.txt").string();
      const std::string failing = std::to_string(failing_byte);
      const std::string times = std::to_string(failures);
      const std::string most = std::to_string(most_per_read);
      execl(DESPACER_FAILING_FUSE, DESPACER_FAILING_FUSE, source.c_str(), failing.c_str(),
            times.c_str(), most.c_str(), mount_point_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Mounted once in.txt is there; the helper's end says why not.
    for (int i = 0; i < 2000 && pid_ > 0; ++i) {
      struct stat facts {};
      if (stat((mount_point_ / "in.txt").c_str(), &facts) == 0) {
        mounted_ = true;
        return;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    why_not_ = "the FUSE file system did not mount: " + text.str();
#else
    (void)failing_byte;
    (void)failures;
    (void)most_per_read;
    why_not_ = "built without libfuse3 (libfuse3-dev)";
#endif
  }
  ~FailingFileSystem() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      bool ended = false;
      for (int i = 0; i < 2000 && !ended; ++i) {
        ended = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
  }
  FailingFileSystem(const FailingFileSystem&) = delete;
  FailingFileSystem& operator=(const FailingFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }

 private:
  std::filesystem::path mount_point_;
  pid_t pid_ = -1;
  bool mounted_ = false;
  std::string why_not_;
};

std::optional<std::string> missing_condition() {
  if (geteuid() != 0) return "needs root (to mount a FUSE file system)";
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "needs /dev/fuse";
  return std::nullopt;
}

// Lines of words and blanks, some indented, some empty.
std::string ordinary_lines(size_t size) {
  return testing::ordinary_lines(11, size, {.most_words = 8, .longest_word = 11});
}

// The model: the lines one at a time over DOS reads, the read of block
// `failing_block` (from 0) answered with a disk failure.
testing::WholeRun in_memory(const std::string& input, std::optional<int> failing_block) {
  testing::RunSetting setting;
  setting.redirected = true;
  setting.output_as_stored = true;
  setting.folders = {"C:\\WORK\\mnt"};
  setting.input_name = "mnt/in.txt";
  setting.input_path = "C:\\WORK\\mnt\\in.txt";
  if (failing_block) {
    setting.prepare = [block = *failing_block](testing::TestPlatform& host) {
      host.files.inject(MemoryFileSystem::Call::read,
                        DosAnswer::critical(CriticalNotice::disk_failure),
                        extended::general_failure, block);
    };
  }
  return testing::run_whole(input, testing::at_lines, setting);
}

struct Case {
  int64_t failing_byte;  // -1: none
  int failures;          // -1: every read that reaches it
  size_t most_per_read;  // 0: as many as asked
};

std::string name_of(const Case& c) {
  return "byte " + std::to_string(c.failing_byte) + ", " + std::to_string(c.failures) +
         " failures, at most " + std::to_string(c.most_per_read) + " a read";
}

TEST(ReadErrorsTest, AFailingReadEndsAtTheBlockItHitsWithEveryLineBeforeIt) {
  if (const auto missing = missing_condition()) GTEST_SKIP() << *missing;
  const std::string input = ordinary_lines(150000);
  const Case cases[] = {
      {-1, 0, 0},     {-1, 0, 1000},   {0, -1, 0},       {41000, 1, 0},   {41000, 2, 0},
      {41000, -1, 0}, {40960, -1, 1000}, {65536, -1, 0}, {65537, 2, 4103}, {100123, 1, 1000},
      {100123, -1, 700}, {131072, -1, 0}, {149000, 2, 0},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.write("source.txt", input);
    FailingFileSystem fuse(folder, c.failing_byte, c.failures, c.most_per_read);
    if (!fuse.mounted()) GTEST_SKIP() << fuse.why_not();
    ChildRun run(ChildSetup{folder.path().string(), {"mnt/in.txt", "out.txt"}});
    ASSERT_TRUE(run.wait_for_end()) << name_of(c);
    EXPECT_EQ(run.killed_by(), 0) << name_of(c);

    const bool fails = c.failing_byte >= 0 && c.failures != 1;
    const testing::WholeRun model =
        in_memory(input, fails ? std::optional<int>(static_cast<int>(c.failing_byte / 512))
                               : std::nullopt);
    EXPECT_EQ(model.status, fails ? 57 : 0) << name_of(c);
    EXPECT_EQ(run.exit_status(), model.status) << name_of(c);
    EXPECT_EQ(folder.read("console.out"), model.console) << name_of(c);
    const std::string output = folder.read("out.txt");
    const std::string modelled = model.output.value_or("(none)");
    EXPECT_TRUE(output == modelled)
        << name_of(c) << ": " << output.size() << " bytes, the model " << modelled.size();
  }
}

}  // namespace
}  // namespace despacer
