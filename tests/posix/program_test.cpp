// The real program on real files, with its output redirected (stream
// mode) the way scripts run it.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include "posix/other_user.h"
#include "support/temp_folder.h"
#include "posix/tmux_session.h"

namespace despacer {
namespace {

using testing::OtherUser;
using testing::run_command;
using testing::TempFolder;

const std::string banner =
    "DESPACERR - l\x94scht alle Blanks aus Dateien.\r\n"
    "DESPACER-Projekt, Version 1.0 vom 9. September 2004.\r\n"
    "Siehe auch README.md\r\n";

struct ProgramRun {
  int status;
  std::string console;
};

class DespacerProgramTest : public ::testing::Test {
 protected:
  TempFolder folder;

  // Runs the program in the test folder; `prefix` goes before it on the
  // command line (a user switch, say).
  ProgramRun run(const std::string& arguments, const std::string& prefix = "",
                 const std::string& binary = DESPACER_BINARY) {
    const std::string command = "cd '" + folder.path().string() + "' && " + prefix + " " +
                                binary + " " + arguments +
                                " > console.out 2>&1 < /dev/null; echo $?";
    const int status = std::stoi(run_command(command));
    const std::string console = folder.read("console.out");
    std::filesystem::remove(folder / "console.out");
    return {status, console};
  }
};


TEST_F(DespacerProgramTest, UsageIsWrittenByteForByte) {
  const ProgramRun r = run("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, banner +
                           "DESPACER inputfile [outputfile]\r\n"
                           "If no outputfile is given, output file name is DESPACER.DUM\r\n"
                           "If outputfile exist, program is stopping (also if DESPACER.DUM). \r\n");
}

// The help and version switches, exactly as the command text (blanks
// taken, upper-cased), print what a run without names prints, or its
// banner, with status 0, where no file bears their name.
TEST_F(DespacerProgramTest, HelpAndVersionSwitchesPrintTheUsageOrTheBanner) {
  const ProgramRun usage = run("");
  ASSERT_EQ(usage.status, 0);
  ASSERT_TRUE(usage.console.starts_with(banner) && usage.console.size() > banner.size());
  const struct {
    const char* arguments;
    std::string console;
  } cases[] = {
      {"--help", usage.console},     {"'  --HELP  '", usage.console},
      {"--Help", usage.console},     {"--version", banner},
      {"' --VERSION'", banner},      {"--Version", banner},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun r = run(c.arguments);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, c.console);
    EXPECT_FALSE(folder.exists("DESPACER.DUM"));
  }
}

// Anything more than the switch alone is a name as before.
TEST_F(DespacerProgramTest, SwitchWithMoreIsANameAsBefore) {
  for (const char* arguments : {"--help out.txt", "--help-me", "-help", "--versions"}) {
    SCOPED_TRACE(arguments);
    const ProgramRun r = run(arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("doesn\xEFt exist or is empty. STOP."), std::string::npos);
  }
}

// Where a file bears the switch's name, in any letter case, it is the
// input, as it always was.
TEST_F(DespacerProgramTest, FileNamedAsASwitchIsTheInput) {
  for (const char* name : {"--help", "--VERSION", "--Help"}) {
    SCOPED_TRACE(name);
    folder.write(name, "a b\r\n");
    const std::string typed = std::string(name) == "--Help" ? "--HELP" : name;
    const ProgramRun r = run(typed);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.console.find("Total/Left/Mid/Right/Empty=1/0/1/0/0"), std::string::npos) << r.console;
    EXPECT_EQ(folder.read("DESPACER.DUM"), "ab\r\n");
    EXPECT_EQ(folder.read(name), "a b\r\n");
    std::filesystem::remove(folder / name);
    std::filesystem::remove(folder / "DESPACER.DUM");
  }
}

TEST_F(DespacerProgramTest, ThreeLineExampleStripsIntoATypedSpelling) {
  folder.write("In.txt", "a b\r\n\r\n x \r\n");
  const ProgramRun r = run("in.txt Clean.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, banner +
                           "Stripping all (!) blanks in the lines of file:\r\n"
                           "Input:  IN.TXT\r\nOutput: CLEAN.TXT\r\n"
                           "Total/Left/Mid/Right/Empty=3/1/1/1/1\r\n");
  EXPECT_EQ(folder.read("Clean.txt"), "ab\r\nx\r\n");
  EXPECT_EQ(folder.read("In.txt"), "a b\r\n\r\n x \r\n");
}

TEST_F(DespacerProgramTest, CreatedFileTakesTheCaseTypedForItNotForTheInput) {
  folder.write("Notes.txt", "a b\r\n");
  std::filesystem::create_directory(folder / "sub");
  EXPECT_EQ(run("Notes.txt sub/NOTES.TXT").status, 0);
  EXPECT_EQ(folder.read("sub/NOTES.TXT"), "ab\r\n");
  EXPECT_FALSE(folder.exists("sub/Notes.txt"));
}

TEST_F(DespacerProgramTest, DefaultOutputIsReplaced) {
  folder.write("in.txt", "a  b\r\n");
  folder.write("DESPACER.DUM", std::string(5000, 'o'));
  const ProgramRun r = run("in.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(folder.read("DESPACER.DUM"), "ab\r\n");
  EXPECT_TRUE(r.console.ends_with("Total/Left/Mid/Right/Empty=1/0/2/0/0\r\nWarning: No second "
                                   "filename has been given. Output in DESPACER.DUM\r\n"));
}

// The blanks that pad a DOS name never reach the host: "out ." makes
// the file out, which the next run finds (and refuses, as it now holds
// data), and "ab .txt" is the input ab.txt itself.
TEST_F(DespacerProgramTest, PaddedNamesAreTheFilesWithoutThePadding) {
  folder.write("in.txt", "a b\r\n");
  EXPECT_EQ(run("in.txt 'out .'").status, 0);
  EXPECT_EQ(folder.read("out"), "ab\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "out "));
  const ProgramRun again = run("in.txt 'out .'");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.console.find("The output file OUT . exists."), std::string::npos)
      << again.console;
  EXPECT_EQ(folder.read("out"), "ab\r\n");

  folder.write("ab.txt", "x y\r\n");
  EXPECT_EQ(run("ab.txt 'ab .txt'").status, 55);
  EXPECT_EQ(folder.read("ab.txt"), "x y\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "ab .txt"));

  // The command line splits at its first blank: the rest, inner blank
  // and all, is the output's name.
  EXPECT_EQ(run("in.txt b c.txt").status, 0);
  EXPECT_EQ(folder.read("b c.txt"), "ab\r\n");
}

// CON with no console at all (a run in a session of its own, every
// standard stream redirected) is a device that is not there: 68 as the
// input and as the output, the same on both hosts.
TEST_F(DespacerProgramTest, ConWithoutAConsoleIsADeviceNotThere) {
  if (run_command("command -v setsid").empty()) GTEST_SKIP() << "no setsid here";
  folder.write("in.txt", "a b\r\n");
  EXPECT_EQ(run("CON out.txt", "setsid -w").status, 68);
  EXPECT_EQ(run("in.txt CON", "setsid -w").status, 68);
  EXPECT_FALSE(std::filesystem::exists(folder / "out.txt"));
}

// A socket cannot be opened again by its name: given as /dev/stdin or
// /proc/self/fd/0 and inherited, it is read as a pipe is.
TEST_F(DespacerProgramTest, AnInheritedSocketIsReadThroughItsDescriptor) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " \r\n";
  std::string stripped;
  for (int i = 0; i < 20000; ++i) stripped += "line" + std::to_string(i) + "\r\n";
  for (const char* name : {"/dev/stdin", "/proc/self/fd/0", "/dev/fd/0"}) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const std::string out = (folder / "out.txt").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(ends[1], 0);
      close(ends[0]);
      close(ends[1]);
      const int console = open((folder / "console.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(console, 1);
      dup2(console, 2);
      execl(DESPACER_BINARY, "despacer", name, out.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ends[1]);
    // Written in pieces, the reader waiting between them.
    for (size_t at = 0; at < text.size(); at += 4096) {
      const std::string piece = text.substr(at, 4096);
      ASSERT_EQ(write(ends[0], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }
    shutdown(ends[0], SHUT_WR);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ends[0]);
    ASSERT_TRUE(WIFEXITED(status)) << name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << name << ": " << folder.read("console.out");
    EXPECT_EQ(folder.read("out.txt"), stripped) << name;
    std::filesystem::remove(folder / "out.txt");
  }
}

// The run's own descriptors (its pipes, the files it opened) are no
// files to the user, by any of the host's names for them: naming one
// that the run was not started with is naming a file that is not there,
// as one no one holds is. Before, the run read its own pipe as the
// input and waited for ever.
TEST_F(DespacerProgramTest, TheRunsOwnDescriptorsAreNoFiles) {
  folder.write("in.txt", "a b\r\n");
  // Started with the standard streams alone; ends within a deadline.
  const auto run_alone = [&](const std::string& input, const std::string& output) {
    const pid_t child = fork();
    if (child == 0) {
      const int console =
          open((folder / "console.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int nothing = open("/dev/null", O_RDONLY);
      if (console < 0 || nothing < 0 || chdir(folder.path().c_str()) != 0) _exit(126);
      dup2(nothing, 0);
      dup2(console, 1);
      dup2(console, 2);
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      execl(DESPACER_BINARY, "despacer", input.c_str(), output.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    for (int tries = 0; tries < 2000; ++tries) {
      if (waitpid(child, &status, WNOHANG) == child) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1000;  // still running at the deadline
  };
  const int unheld_as_output = run_alone("in.txt", "/dev/fd/60");
  EXPECT_EQ(unheld_as_output, 75) << folder.read("console.out");
  for (const std::string folder_name : {"/dev/fd/", "/proc/self/fd/"}) {
    for (int fd = 3; fd <= 8; ++fd) {
      const std::string name = folder_name + std::to_string(fd);
      EXPECT_EQ(run_alone(name, "out.txt"), 1) << name;
      EXPECT_NE(folder.read("console.out").find("doesn\xEFt exist"), std::string::npos)
          << name << ": " << folder.read("console.out");
      EXPECT_FALSE(std::filesystem::exists(folder / "out.txt")) << name;
      EXPECT_EQ(run_alone("in.txt", name), unheld_as_output) << name;
      EXPECT_EQ(folder.read("in.txt"), "a b\r\n") << name;
    }
  }
}

// Runs the program in `folder` as a process of a session of its own (no
// terminal) started with the standard streams alone, and whatever
// `hand_over` sets up in it just before the start (descriptors, limits).
// Its exit status, or -1000 when it still runs after `seconds` (it is
// killed then).
int run_alone(const TempFolder& folder, const std::string& input, const std::string& output,
              const std::function<void()>& hand_over = {}, int seconds = 10) {
  const pid_t child = fork();
  if (child == 0) {
    const int console =
        open((folder / "console.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int nothing = open("/dev/null", O_RDONLY);
    if (console < 0 || nothing < 0 || chdir(folder.path().c_str()) != 0 || setsid() < 0) {
      _exit(126);
    }
    dup2(nothing, 0);
    dup2(console, 1);
    dup2(console, 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (hand_over) hand_over();
    execl(DESPACER_BINARY, "despacer", input.c_str(), output.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  for (int tries = 0; tries < seconds * 100; ++tries) {
    if (waitpid(child, &status, WNOHANG) == child) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    usleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return -1000;
}

// The run's own pipes are no files by whatever path leads to them: a
// link to /proc/self/fd/N or /dev/fd/N is looked at by what it opens,
// not by how it is spelled. Before, the link opened the run's wake-up
// pipe as the input: the run created out.txt and waited until a signal
// ended it; as the output it was taken for a file with data.
TEST_F(DespacerProgramTest, LinksToTheRunsOwnPipesLeadToNoFile) {
  folder.write("in.txt", "a b\r\n");
  const int unheld_as_output = run_alone(folder, "in.txt", "/dev/fd/60");
  ASSERT_EQ(unheld_as_output, 75) << folder.read("console.out");
  for (const std::string target_folder : {"/proc/self/fd/", "/dev/fd/"}) {
    // Started with the standard streams alone, the run's own pipes and
    // files take the numbers from 3 on.
    for (int fd = 3; fd <= 8; ++fd) {
      const std::string target = target_folder + std::to_string(fd);
      std::filesystem::remove(folder / "own");
      std::filesystem::create_symlink(target, folder / "own");
      EXPECT_EQ(run_alone(folder, "own", "out.txt", {}, 5), 1) << target;
      EXPECT_NE(folder.read("console.out").find("doesn\xEFt exist"), std::string::npos)
          << target << ": " << folder.read("console.out");
      EXPECT_FALSE(std::filesystem::exists(folder / "out.txt")) << target;
      std::filesystem::remove(folder / "out.txt");
      // As the output it is a file that is not there, or (the number
      // the run's input took) the input, refused as that.
      const int as_output = run_alone(folder, "in.txt", "own", {}, 5);
      EXPECT_TRUE(as_output == unheld_as_output || as_output == 55)
          << target << ": " << as_output << " " << folder.read("console.out");
      EXPECT_EQ(folder.read("in.txt"), "a b\r\n") << target;
    }
  }
  // A link to the input as the output is the input, as before.
  std::filesystem::remove(folder / "own");
  std::filesystem::create_symlink("in.txt", folder / "own");
  EXPECT_EQ(run_alone(folder, "in.txt", "own"), 55) << folder.read("console.out");
  EXPECT_EQ(folder.read("in.txt"), "a b\r\n");
}

// A second mount of the process folder names the run's descriptors by a
// path that is none of the host's usual names for them.
TEST_F(DespacerProgramTest, TheRunsOwnPipesUnderASecondMountOfTheProcessFolderAreNoFiles) {
  const std::string in_folder = "cd '" + folder.path().string() + "' && ";
  if (run_command(in_folder + "mkdir -p p && unshare -m sh -c 'mount -t proc proc p' "
                              ">/dev/null 2>&1 && echo yes") != "yes\n") {
    GTEST_SKIP() << "no second mount of the process folder here (it takes root and a mount "
                    "namespace)";
  }
  folder.write("in.txt", "a b\r\n");
  for (int fd = 3; fd <= 6; ++fd) {
    const std::string name = "p/self/fd/" + std::to_string(fd);
    // Only the standard streams are handed on; the run ends by itself.
    const std::string command =
        in_folder + "unshare -m sh -c 'mount -t proc proc p && exec timeout -s KILL 10 setsid " +
        DESPACER_BINARY + " " + name +
        " out.txt </dev/null >console.out 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-'; echo $?";
    EXPECT_EQ(run_command(command), "1\n") << name << ": " << folder.read("console.out");
    EXPECT_NE(folder.read("console.out").find("doesn\xEFt exist"), std::string::npos) << name;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.txt")) << name;
    std::filesystem::remove(folder / "out.txt");
  }
}

// Every descriptor the run was started with is there, up to the
// descriptor limit. Before, only those below 1024 were noted: one at
// 1500 was a file that does not exist as the input (1) and was refused
// with 75 as the output.
TEST_F(DespacerProgramTest, DescriptorsUpToTheLimitAreThere) {
  rlimit limits{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limits), 0);
  const bool may_raise = limits.rlim_max == RLIM_INFINITY || limits.rlim_max >= 4096;
  if (!may_raise && getuid() != 0) {
    GTEST_SKIP() << "the descriptor limit cannot be raised to 4096 here";
  }
  const rlimit raised{4096, may_raise ? limits.rlim_max : 4096};
  folder.write("in.txt", "a b\r\n c \r\n");
  const std::string stripped = "ab\r\nc\r\n";
  for (const int fd : {1500, 4095}) {
    for (const std::string names : {"/dev/fd/", "/proc/self/fd/"}) {
      const std::string name = names + std::to_string(fd);
      // Given as the input.
      const auto hand_over_input = [&] {
        const int file = open("in.txt", O_RDONLY);
        if (setrlimit(RLIMIT_NOFILE, &raised) != 0 || file < 0 || dup2(file, fd) != fd) {
          _exit(125);
        }
        close(file);
      };
      EXPECT_EQ(run_alone(folder, name, "out.txt", hand_over_input), 0)
          << name << ": " << folder.read("console.out");
      EXPECT_EQ(folder.read("out.txt"), stripped) << name;
      std::filesystem::remove(folder / "out.txt");
      // Given as the output, an empty file.
      const auto hand_over_output = [&] {
        const int file = open("given.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (setrlimit(RLIMIT_NOFILE, &raised) != 0 || file < 0 || dup2(file, fd) != fd) {
          _exit(125);
        }
        close(file);
      };
      EXPECT_EQ(run_alone(folder, "in.txt", name, hand_over_output), 0)
          << name << ": " << folder.read("console.out");
      EXPECT_EQ(folder.read("given.txt"), stripped) << name;
      std::filesystem::remove(folder / "given.txt");
    }
  }
}

// A regular file given as /dev/stdin is opened again and read from its
// start, wherever the shell's description of it stands.
TEST_F(DespacerProgramTest, ARegularFileAsStandardInputIsReadFromItsStart) {
  folder.write("in.txt", "a b\r\nc d\r\n");
  const std::string command = "cd '" + folder.path().string() +
                              "' && { dd bs=1 count=3 of=/dev/null 2>/dev/null; " DESPACER_BINARY
                              " /dev/stdin out.txt >console.out 2>&1; } < in.txt; echo $?";
  EXPECT_EQ(run_command(command), "0\n") << folder.read("console.out");
  EXPECT_EQ(folder.read("out.txt"), "ab\r\ncd\r\n");
}

TEST_F(DespacerProgramTest, OutputWithDataIsRefusedAndUntouched) {
  folder.write("in.txt", "a b\r\n");
  folder.write("out.txt", "precious");
  const ProgramRun r = run("in.txt out.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(folder.read("out.txt"), "precious");
  const std::string refusal =
      "The output file OUT.TXT exists. Please erase it before running DESPACER!\r\n";
  ASSERT_NE(r.console.find(refusal), std::string::npos);
  const std::string report = r.console.substr(r.console.find(refusal) + refusal.size());
  EXPECT_EQ(report.size(), 2u + 2u + 4u + 67u + 2u);
  EXPECT_EQ(report.substr(0, 8), "\r\n\r\nSTOP");
}

TEST_F(DespacerProgramTest, SameFileTwiceIsRefusedAndTheInputKept) {
  folder.write("x.txt", "a b\r\n");
  EXPECT_EQ(run("x.txt X.TXT").status, 55);
  EXPECT_EQ(folder.read("x.txt"), "a b\r\n");
}

// The output names the open input with other separators: the file's
// identity tells, and the run ends with 55 as for "x.txt X.TXT".
TEST_F(DespacerProgramTest, SameFileWrittenWithOtherSeparatorsIsRefusedAndTheInputKept) {
  std::filesystem::create_directory(folder / "sub");
  folder.write("sub/x.txt", "a b\r\n");
  const ProgramRun r = run("'sub\\x.txt' sub/x.txt");
  EXPECT_EQ(r.status, 55) << r.console;
  EXPECT_NE(r.console.find("Datei bereits ge\x94" "ffnet"), std::string::npos);
  EXPECT_EQ(folder.read("sub/x.txt"), "a b\r\n");
}

TEST_F(DespacerProgramTest, DefaultOutputNamedAsTheInputByAnotherPathIsNotDeleted) {
  folder.write("despacer.dum", "a b\r\n");
  const ProgramRun r = run(folder.path().string() + "/despacer.dum");
  EXPECT_EQ(r.status, 55);
  EXPECT_NE(r.console.find("Datei bereits ge\x94" "ffnet"), std::string::npos);
  EXPECT_EQ(folder.read("despacer.dum"), "a b\r\n");
}

TEST_F(DespacerProgramTest, MissingInputLeavesNoFileBehind) {
  const ProgramRun r = run("ghost.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("The input file GHOST.TXT doesn\xEFt exist or is empty. STOP.\r\n"),
            std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);
}

TEST_F(DespacerProgramTest, CtrlZAtTheStartGivesNoLines) {
  folder.write("in.txt", "\x1A" "a b\r\n");
  const ProgramRun r = run("in.txt out.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(folder.read("out.txt"), "");
  EXPECT_TRUE(r.console.ends_with("Total/Left/Mid/Right/Empty=0/0/0/0/0\r\n"));
}

TEST_F(DespacerProgramTest, ReadOnlyInputIsStrippedForAnOrdinaryUser) {
  folder.write("in.txt", "a b\r\n");
  chmod((folder / "in.txt").c_str(), 0444);
  std::string prefix;
  std::string binary = DESPACER_BINARY;
  if (geteuid() == 0) {
    std::string why_not;
    const auto user = OtherUser::prepare(folder.path(), DESPACER_BINARY, "despacer", why_not);
    if (!user) GTEST_SKIP() << why_not;
    prefix = user->command_prefix();
    binary = user->program().string();
  }
  const ProgramRun r = run("in.txt out.txt", prefix, binary);
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(folder.read("out.txt"), "ab\r\n");
}

// A file that no one may write is read-only to the program whoever
// runs it, root included: not deleted, not replaced, but read.
TEST_F(DespacerProgramTest, ReadOnlyFilesAreKeptForEveryUser) {
  folder.write("in.txt", "a b\r\n");
  folder.write("DESPACER.DUM", "old\r\n");
  chmod((folder / "DESPACER.DUM").c_str(), 0444);
  ProgramRun r = run("in.txt");
  EXPECT_EQ(r.status, 75) << r.console;
  EXPECT_EQ(folder.read("DESPACER.DUM"), "old\r\n");

  folder.write("empty.txt", "");
  chmod((folder / "empty.txt").c_str(), 0444);
  r = run("in.txt empty.txt");
  EXPECT_EQ(r.status, 75) << r.console;
  EXPECT_EQ(folder.read("empty.txt"), "");
  struct stat facts {};
  ASSERT_EQ(stat((folder / "empty.txt").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_size, 0);

  chmod((folder / "in.txt").c_str(), 0444);
  r = run("in.txt out.txt");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(folder.read("out.txt"), "ab\r\n");
}

// A device name with an extension is the file of that name where the
// folder has one, and the device where it has none.
TEST_F(DespacerProgramTest, FileNamedLikeADeviceIsStrippedAsAFile) {
  folder.write("nul.txt", "a b\r\n c\r\n");
  ProgramRun r = run("nul.txt out.txt");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(folder.read("out.txt"), "ab\r\nc\r\n");
  EXPECT_TRUE(r.console.ends_with("Total/Left/Mid/Right/Empty=2/1/1/0/0\r\n"));

  r = run("nul.c other.txt");  // no such file: the null device
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(folder.read("other.txt"), "");
  EXPECT_TRUE(r.console.ends_with("Total/Left/Mid/Right/Empty=0/0/0/0/0\r\n"));
  EXPECT_FALSE(folder.exists("nul.c"));
  EXPECT_FALSE(folder.exists("NUL.C"));
}

TEST_F(DespacerProgramTest, LongNameIsReadByItsShortenedForm) {
  folder.write("notes.markdown", "x  y\r\n");
  const ProgramRun r = run("notes.markdown");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("Input:  NOTES.MARKDOWN"), std::string::npos);
  EXPECT_EQ(folder.read("DESPACER.DUM"), "xy\r\n");
  // As an output the shortened form names a new file, never the long one.
  folder.write("in.txt", "q\r\n");
  EXPECT_EQ(run("in.txt notes.markdown").status, 0);
  EXPECT_EQ(folder.read("notes.markdown"), "x  y\r\n");
  EXPECT_EQ(folder.read("NOTES.MAR"), "q\r\n");
}

TEST_F(DespacerProgramTest, ClosedPipeOnStandardOutputDoesNotStopTheRun) {
  folder.write("in.txt", "a b\r\n");
  const std::string command = "cd '" + folder.path().string() + "' && { " + DESPACER_BINARY +
                              " in.txt out.txt; echo $? > status; } | head -c 1 > /dev/null";
  run_command(command);
  EXPECT_EQ(folder.read("status"), "0\n");
  EXPECT_EQ(folder.read("out.txt"), "ab\r\n");
}

TEST_F(DespacerProgramTest, TerminationSignalKeepsWholeLines) {
  const std::string command =
      "cd '" + folder.path().string() +
      "' || exit; mkfifo feed && { yes \"$(printf 'a b c\\r')\" > feed & } && " + DESPACER_BINARY +
      " feed out.txt > console.out 2>&1 < /dev/null & pid=$!; "
      "for i in $(seq 200); do [ -s out.txt ] && break; sleep 0.05; done; "
      "kill -TERM $pid; wait $pid; echo $?";
  EXPECT_EQ(run_command(command), "143\n");
  const std::string out = folder.read("out.txt");
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.size() % 5, 0u);
  std::string expected;
  while (expected.size() < out.size()) expected += "abc\r\n";
  EXPECT_EQ(out, expected);
  EXPECT_TRUE(folder.read("console.out").ends_with("\r\n*Unterbrochen*")) << "no line end after it";
}

TEST_F(DespacerProgramTest, CountsStopGrowingAtTwoToTheTwentyFourth) {
  {
    std::ofstream in(folder / "in.txt", std::ios::binary);
    const std::string chunk = [] {
      std::string s;
      for (int i = 0; i < 4096; ++i) s += " \r\n";
      return s;
    }();
    for (int i = 0; i < 4096; ++i) in << chunk;  // 2^24 lines of one blank
    in << " \r\n \r\nab\r\n";
  }
  const ProgramRun r = run("in.txt out.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.console.ends_with(
      "Total/Left/Mid/Right/Empty=1.677722E+07/1.677722E+07/0/0/1.677722E+07\r\n"))
      << r.console;
  EXPECT_EQ(folder.read("out.txt"), "ab\r\n");
}

// The report that the README shows, as the program writes it: the same
// address in every build, whatever the layout of the source.
TEST_F(DespacerProgramTest, ReportOfTheSameFileTwiceIsWrittenByteForByte) {
  folder.write("x.txt", "a b\r\n");
  const ProgramRun r = run("x.txt X.TXT");
  EXPECT_EQ(r.status, 55);
  EXPECT_EQ(r.console, banner +
                           "\r\nDatei bereits ge\x94"
                           "ffnet in Zeile Keine Zeilennummer in Modul DESPACER an Adresse "
                           "1000:0096\r\n");
}


// --- A pipe as the input ----------------------------------------------

void write_all(int descriptor, std::string_view bytes, size_t most_at_once = SIZE_MAX) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), std::min(bytes.size(), most_at_once));
    ASSERT_GT(n, 0);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// A shell command started in `folder` with its standard input the read
// end of a new pipe; the test keeps the write end, and a descriptor of
// its own on the read end, by which it asks the pipe's size.
struct PipedCommand {
  pid_t pid = -1;
  int writer = -1;
  int reader = -1;

  // `growth_refused`: the command's requests to grow a pipe are refused
  // (seccomp), as when the user's pipe budget is spent.
  PipedCommand(const std::filesystem::path& folder, const std::string& command,
               bool growth_refused = false) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    reader = fcntl(ends[0], F_DUPFD_CLOEXEC, 3);
    pid = fork();
    if (pid == 0) {
      if (growth_refused && !refuse_pipe_growth()) _exit(126);
      dup2(ends[0], 0);
      if (chdir(folder.c_str()) != 0) _exit(127);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(ends[0]);
    writer = ends[1];
  }
  ~PipedCommand() {
    close_writer();
    if (reader >= 0) ::close(reader);
    wait();
  }
  void close_writer() {
    if (writer >= 0) ::close(writer);
    writer = -1;
  }
  int wait() {
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int pipe_size() const { return fcntl(reader, F_GETPIPE_SZ); }
  // Bytes the pipe holds that no one has read.
  int held() const {
    int bytes = -1;
    return ioctl(reader, FIONREAD, &bytes) == 0 ? bytes : -1;
  }

  // Every fcntl(F_SETPIPE_SZ) of this process and the programs it
  // starts fails with EPERM.
  static bool refuse_pipe_growth() {
#if defined(__x86_64__)
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_SETPIPE_SZ, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    return false;
#endif
  }
};

// Waits, with a deadline, until `seen` holds.
bool eventually(const std::function<bool()>& seen) {
  for (int tries = 0; tries < 2000; ++tries) {
    if (seen()) return true;
    usleep(10000);
  }
  return seen();
}

// Lines of words and blanks with every byte that sends a line back to
// the lines one at a time (NUL, a lone CR, a lone LF, 0x1A, an ordinary
// byte on a pipe), some long ones among them, from a fixed seed.
std::string mixed_lines(uint32_t seed, size_t size) {
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  static const char* const odd[] = {"\0", "\r", "\n", "\x1a"};
  std::string bytes;
  while (bytes.size() < size) {
    std::string line(next() % 5 == 0 ? next() % 4 : 0, ' ');
    const uint32_t words = next() % 200 == 0 ? 3000 : next() % 7;
    for (uint32_t k = 0; k < words; ++k) {
      line.append(1 + next() % 9, static_cast<char>('a' + next() % 26));
      line.append(next() % 3, ' ');
      if (next() % 97 == 0) line.append(odd[next() % 4], 1);
    }
    bytes += line + "\r\n";
  }
  return bytes;
}

std::string statistics_of(const std::string& console) {
  const size_t at = console.find("Total/Left/Mid/Right/Empty=");
  return at == std::string::npos ? console : console.substr(at, console.find('\r', at) - at);
}

std::string replaced(std::string bytes, char from, char to) {
  for (char& c : bytes) {
    if (c == from) c = to;
  }
  return bytes;
}

// Through a pipe, fed by cat or in odd pieces, the run gives the bytes
// and counts a file gives, 0x1A an ordinary byte: the output of the
// same input with each 0x1A made a letter, that letter back to 0x1A.
TEST_F(DespacerProgramTest, APipeAsTheInputGivesWhatTheFileGivesWithTheDeviceRules) {
  const std::string input = mixed_lines(21, 1'500'000);
  ASSERT_EQ(input.find('\x01'), std::string::npos);
  folder.write("in.txt", input);
  folder.write("asfile.txt", replaced(input, '\x1a', '\x01'));
  const ProgramRun as_file = run("asfile.txt file.out");
  ASSERT_EQ(as_file.status, 0) << as_file.console;
  const std::string expected = replaced(folder.read("file.out"), '\x01', '\x1a');
  {
    const std::string status = run_command("cd '" + folder.path().string() + "' && cat in.txt | '" +
                                           DESPACER_BINARY + "' /dev/stdin cat.out > cat.console; echo $?");
    EXPECT_EQ(status, "0\n");
    EXPECT_EQ(statistics_of(folder.read("cat.console")), statistics_of(as_file.console));
    EXPECT_TRUE(folder.read("cat.out") == expected);
  }
  for (const size_t piece : {size_t{7}, size_t{511}, size_t{4093}, size_t{70001}}) {
    SCOPED_TRACE(piece);
    std::filesystem::remove(folder / "pieces.out");
    PipedCommand command(folder.path(), "'" DESPACER_BINARY "' /dev/stdin pieces.out > console.out");
    ASSERT_GT(command.pid, 0);
    // The first pieces one byte each, so that reads end anywhere.
    write_all(command.writer, std::string_view(input).substr(0, 5000), 1);
    write_all(command.writer, std::string_view(input).substr(5000), piece);
    command.close_writer();
    EXPECT_EQ(command.wait(), 0);
    EXPECT_EQ(statistics_of(folder.read("console.out")), statistics_of(as_file.console));
    EXPECT_TRUE(folder.read("pieces.out") == expected);
  }
}

// A pipe the run reads is grown while the run reads it, so that its
// writer fills more before it waits, and given back at the close. Where
// growing is refused the run reads on from the pipe as it is, with the
// same bytes and counts.
TEST_F(DespacerProgramTest, APipeIsGrownWhileTheRunReadsItUnlessThatIsRefused) {
  const std::string input = mixed_lines(24, 600'000);
  folder.write("asfile.txt", replaced(input, '\x1a', '\x01'));
  const ProgramRun as_file = run("asfile.txt file.out");
  ASSERT_EQ(as_file.status, 0) << as_file.console;
  const std::string expected = replaced(folder.read("file.out"), '\x01', '\x1a');
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "growing refused" : "grown");
#if !defined(__x86_64__)
    if (refused) GTEST_SKIP() << "the refusal is made with a seccomp filter for x86-64";
#endif
    std::filesystem::remove(folder / "out.txt");
    PipedCommand command(folder.path(), "'" DESPACER_BINARY "' /dev/stdin out.txt > console.out",
                         refused);
    ASSERT_GT(command.pid, 0);
    const int size_before = command.pipe_size();
    ASSERT_GT(size_before, 0);
    write_all(command.writer, std::string_view(input).substr(0, 1000));
    // The run has read what the pipe held, and waits for more: its pipe
    // was grown to 1 MiB before that read, or keeps its size.
    ASSERT_TRUE(eventually([&] { return command.held() == 0; }));
    EXPECT_EQ(command.pipe_size(), refused ? size_before : 1024 * 1024);
    write_all(command.writer, std::string_view(input).substr(1000), 3001);
    command.close_writer();
    EXPECT_EQ(command.wait(), 0);
    EXPECT_EQ(statistics_of(folder.read("console.out")), statistics_of(as_file.console));
    EXPECT_TRUE(folder.read("out.txt") == expected);
    EXPECT_EQ(command.pipe_size(), size_before);
  }
}

// Standard input shared with a reader after the run: a run that ends
// early (a line too long) has taken from the pipe all that its reads
// brought, and no more; the reader after it reads on from there. Here
// the pipe held the whole first part when the run began, so the run's
// first read took all of it, and the reader after it meets exactly
// what was written once the run had ended.
TEST_F(DespacerProgramTest, AReaderAfterARunThatEndsEarlyReadsOnPastWhatTheRunsReadsTook) {
  const std::string first = "a b\r\n" + std::string(33000, 'x') + "\r\nnever read\r\n";
  const std::string later = "after the run\r\n";
  PipedCommand command(folder.path(),
                       "'" DESPACER_BINARY "' /dev/stdin out.txt > console.out;"
                       " echo $? > status.txt; cat > rest.txt");
  ASSERT_GT(command.pid, 0);
  write_all(command.writer, first);
  ASSERT_TRUE(eventually([&] { return folder.exists("status.txt") && !folder.read("status.txt").empty(); }));
  EXPECT_EQ(folder.read("status.txt"), "5\n");
  EXPECT_EQ(folder.read("out.txt"), "ab\r\n");
  write_all(command.writer, later);
  command.close_writer();
  EXPECT_EQ(command.wait(), 0);
  EXPECT_EQ(folder.read("rest.txt"), later);
}

// The same with more in the pipe than one read takes: the reader after
// the run reads on at most one read (128 KiB) past the line the run
// ended at, and reads every byte from there on.
TEST_F(DespacerProgramTest, AReaderAfterARunThatEndsEarlyLosesAtMostOneReadPastItsEnd) {
  std::string input = mixed_lines(22, 200'000);
  for (char& c : input) {
    if (c == '\x1a' || c == '\0') c = 'q';
  }
  const size_t too_long_at = input.size();
  input += std::string(33000, 'y') + "\r\n" + mixed_lines(23, 2'000'000);
  PipedCommand command(folder.path(),
                       "'" DESPACER_BINARY "' /dev/stdin out.txt > console.out;"
                       " echo $? > status.txt; cat > rest.txt");
  ASSERT_GT(command.pid, 0);
  write_all(command.writer, input, 65536);
  command.close_writer();
  EXPECT_EQ(command.wait(), 0);
  EXPECT_EQ(folder.read("status.txt"), "5\n");
  const std::string rest = folder.read("rest.txt");
  ASSERT_LE(rest.size(), input.size());
  const size_t taken = input.size() - rest.size();
  EXPECT_TRUE(input.compare(taken, std::string::npos, rest) == 0);
  EXPECT_GE(taken, too_long_at + 32000);
  EXPECT_LE(taken, too_long_at + 33000 + 128 * 1024);
}

}  // namespace
}  // namespace despacer
