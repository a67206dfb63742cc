// The real despacer.exe on real files, with its output redirected
// (stream mode) the way batch files run it.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "windows/scratch_folder.h"

namespace despacer {
namespace {

using testing::ScratchFolder;
using testing::short_name_of;

// Starts the built despacer.exe as a child process and judges it from outside: by its exit status,
// by the bytes it prints and by the files it leaves. A test fills the fixture's work folder, calls
// run() with the text to follow the program name, and compares the returned ProgramRun and the
// folder with what it expects. Files must be written before the run and are read back after it,
// since run() returns once the child has ended. The expected texts are raw bytes with CR LF line
// ends, and escapes such as \x94 stand for single code page 850 characters.
const std::string banner =
    "DESPACERR - l\x94scht alle Blanks aus Dateien.\r\n"
    "DESPACER-Projekt, Version 1.0 vom 9. September 2004.\r\n"
    "Siehe auch README.md\r\n";

// Keeps status 0 and an empty console when the program could not be started; run() has then
// already recorded the failure itself.
struct ProgramRun {
  DWORD status = 0;
  std::string console;
};

// The program built beside this test program.
std::wstring program_path() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  // The + 1 keeps the backslash: "C:\b\test.exe" is cut to "C:\b\" before the name is added.
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"despacer.exe";
}


class WindowsProgramTest : public ::testing::Test {
 protected:
  ScratchFolder folder;
  // Holds the captured output apart from the work folder, so that console.out neither counts in
  // entries_in_folder() nor can meet a name under test.
  ScratchFolder console_folder;

  // Runs the program in the test folder with `tail` after its name on
  // the command line, standard input from NUL and standard output and
  // error into a file.
  ProgramRun run(const std::wstring& tail, DWORD creation_flags = 0) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const std::wstring console_path = (console_folder / L"console.out").wstring();
    const HANDLE out = CreateFileW(console_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    EXPECT_NE(in, INVALID_HANDLE_VALUE);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in;
    start.hStdOutput = out;
    start.hStdError = out;
    std::wstring command_line = L"despacer";
    if (!tail.empty()) command_line += L" " + tail;
    PROCESS_INFORMATION process{};
    const std::wstring program = program_path();
    // Under wine on a loaded machine a new process now and then ends as
    // it starts, before the program is reached, and the start fails:
    // it is made again, twice at most (scripts/wine-start does the same
    // for the test programs).
    BOOL started = FALSE;
    DWORD start_error = 0;
    for (int tries = 0; tries < 3 && !started; ++tries) {
      std::wstring line = command_line;
      started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                               creation_flags, nullptr, folder.path().c_str(), &start, &process);
      if (!started) start_error = GetLastError();
    }
    CloseHandle(in);
    CloseHandle(out);
    ProgramRun result;
    EXPECT_TRUE(started) << "cannot start " << std::filesystem::path(program).string()
                         << ": error " << start_error;
    if (!started) return result;
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &result.status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    result.console = console_folder.read(L"console.out");
    return result;
  }

  // Counts direct entries of the work folder, inputs included; a subfolder counts as one. Tests
  // use it to show that no stray file was made.
  size_t entries_in_folder() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder.path()),
                                             std::filesystem::directory_iterator()));
  }
};

TEST_F(WindowsProgramTest, UsageIsWrittenByteForByte) {
  const ProgramRun r = run(L"");
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.console, banner +
                           "DESPACER inputfile [outputfile]\r\n"
                           "If no outputfile is given, output file name is DESPACER.DUM\r\n"
                           "If outputfile exist, program is stopping (also if DESPACER.DUM). \r\n");
}

// "/?", "--help" and "--version" alone (blanks taken, in any case)
// print what a run without names prints, or its banner, with status 0,
// where no file bears their name; anything more is a name as before.
TEST_F(WindowsProgramTest, HelpAndVersionSwitchesPrintTheUsageOrTheBanner) {
  const ProgramRun usage = run(L"");
  ASSERT_EQ(usage.status, 0u);
  // The switch cases below compare with this text, so it must be sound first. The size check makes
  // sure that usage and banner differ; otherwise the table could not tell "/?" from "--version".
  ASSERT_TRUE(usage.console.starts_with(banner) && usage.console.size() > banner.size());
  const struct {
    const wchar_t* tail;
    std::string console;
  } cases[] = {
      {L"/?", usage.console},         {L"  /?  ", usage.console},   {L"--help", usage.console},
      {L" --HELP ", usage.console},   {L"--version", banner},       {L"--Version", banner},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::filesystem::path(c.tail).string());
    const ProgramRun r = run(c.tail);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.console, c.console);
    // Not even DESPACER.DUM may appear.
    EXPECT_EQ(entries_in_folder(), 0u);
  }
  for (const wchar_t* tail : {L"--help out.txt", L"--versions"}) {
    SCOPED_TRACE(std::filesystem::path(tail).string());
    const ProgramRun r = run(tail);
    EXPECT_EQ(r.status, 1u);
    EXPECT_NE(r.console.find("doesn\xEFt exist or is empty. STOP."), std::string::npos);
  }
}

// Where a file bears the switch's name it is the input, as it always was.
TEST_F(WindowsProgramTest, FileNamedAsASwitchIsTheInput) {
  for (const wchar_t* name : {L"--help", L"--VERSION"}) {
    SCOPED_TRACE(std::filesystem::path(name).string());
    folder.write(name, "a b\r\n");
    const ProgramRun r = run(name);
    EXPECT_EQ(r.status, 0u);
    // The one line "a b" has a single blank between its letters: total 1, mid 1, the rest 0.
    EXPECT_NE(r.console.find("Total/Left/Mid/Right/Empty=1/0/1/0/0"), std::string::npos)
        << r.console;
    EXPECT_EQ(folder.read(L"DESPACER.DUM"), "ab\r\n");
    EXPECT_EQ(folder.read(name), "a b\r\n");
    std::filesystem::remove(folder.path() / name);
    // Removed so that the next round cannot pass on the output of this one.
    std::filesystem::remove(folder.path() / L"DESPACER.DUM");
  }
}

TEST_F(WindowsProgramTest, ThreeLineExampleStripsIntoATypedSpelling) {
  folder.write(L"In.txt", "a b\r\n\r\n x \r\n");
  const ProgramRun r = run(L"in.txt Clean.txt");
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.console, banner +
                           "Stripping all (!) blanks in the lines of file:\r\n"
                           "Input:  IN.TXT\r\nOutput: CLEAN.TXT\r\n"
                           "Total/Left/Mid/Right/Empty=3/1/1/1/1\r\n");
  EXPECT_EQ(folder.read(L"Clean.txt"), "ab\r\nx\r\n");
  EXPECT_EQ(folder.read(L"In.txt"), "a b\r\n\r\n x \r\n");
  bool typed_spelling = false;
  // Opening the file by name would succeed in any case on NTFS, so the folder is listed to see the
  // spelling actually stored.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    typed_spelling = typed_spelling || entry.path().filename().wstring() == L"Clean.txt";
  }
  EXPECT_TRUE(typed_spelling);
}

TEST_F(WindowsProgramTest, DefaultOutputIsReplaced) {
  folder.write(L"in.txt", "a  b\r\n");
  // Far longer than the four bytes of new output, so old content that was not cut off would show.
  folder.write(L"DESPACER.DUM", std::string(5000, 'o'));
  const ProgramRun r = run(L"in.txt");
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(folder.read(L"DESPACER.DUM"), "ab\r\n");
  EXPECT_TRUE(r.console.ends_with("Total/Left/Mid/Right/Empty=1/0/2/0/0\r\nWarning: No second "
                                   "filename has been given. Output in DESPACER.DUM\r\n"))
      << r.console;
}

// Names as NTFS matches them, beyond ASCII too: the output named in
// other letters of the input's case is the input, refused with 55.
TEST_F(WindowsProgramTest, TheInputNamedInOtherCaseBeyondAsciiIsRefusedAsOutput) {
  folder.write(L"m\u00fcll.txt", "a b\r\n");
  const ProgramRun r = run(L"m\u00fcll.txt M\u00dcLL.TXT");
  EXPECT_EQ(r.status, 55u) << r.console;
  EXPECT_EQ(folder.read(L"m\u00fcll.txt"), "a b\r\n");
  EXPECT_EQ(entries_in_folder(), 1u);
}

// The blanks that pad a DOS name never reach the host.
TEST_F(WindowsProgramTest, PaddedNamesAreTheFilesWithoutThePadding) {
  folder.write(L"in.txt", "a b\r\n");
  EXPECT_EQ(run(L"in.txt out .").status, 0u);
  EXPECT_EQ(folder.read(L"out"), "ab\r\n");
  // The same command now fails because "out" holds data, which proves that both runs meant the
  // same file.
  EXPECT_EQ(run(L"in.txt out .").status, 1u);
  EXPECT_EQ(folder.read(L"out"), "ab\r\n");
  folder.write(L"ab.txt", "x y\r\n");
  // Without its padding "ab .txt" is ab.txt, the input itself, hence 55 and not 1.
  EXPECT_EQ(run(L"ab.txt ab .txt").status, 55u);
  // These are in.txt, out and ab.txt; no file with a padded name has been added.
  EXPECT_EQ(entries_in_folder(), 3u);
  // A blank inside the base name is no padding: everything after the first name is the output
  // name, blank included.
  EXPECT_EQ(run(L"in.txt b c.txt").status, 0u);
  EXPECT_EQ(folder.read(L"b c.txt"), "ab\r\n");
}

// CON with no console at all (a detached run, every standard stream
// redirected) is a device that is not there, as on the POSIX host.
TEST_F(WindowsProgramTest, ConWithoutAConsoleIsADeviceNotThere) {
  folder.write(L"in.txt", "a b\r\n");
  // DETACHED_PROCESS keeps the child from taking over the console of the test program. CON is
  // tried as input and as output.
  EXPECT_EQ(run(L"CON out.txt", DETACHED_PROCESS).status, 68u);
  EXPECT_EQ(run(L"in.txt CON", DETACHED_PROCESS).status, 68u);
  EXPECT_EQ(entries_in_folder(), 1u);
}

TEST_F(WindowsProgramTest, OutputWithDataIsRefusedAndUntouched) {
  folder.write(L"in.txt", "a b\r\n");
  folder.write(L"out.txt", "precious");
  const ProgramRun r = run(L"in.txt out.txt");
  EXPECT_EQ(r.status, 1u);
  EXPECT_EQ(folder.read(L"out.txt"), "precious");
  const std::string refusal =
      "The output file OUT.TXT exists. Please erase it before running DESPACER!\r\n";
  // Fatal, because the position found is used for the substr below.
  ASSERT_NE(r.console.find(refusal), std::string::npos) << r.console;
  const std::string report = r.console.substr(r.console.find(refusal) + refusal.size());
  EXPECT_EQ(report.substr(0, 8), "\r\n\r\nSTOP");
  EXPECT_TRUE(report.ends_with(" in Modul DESPACER an Adresse 1000:009D\r\n")) << report;
}

TEST_F(WindowsProgramTest, MissingOrEmptyInputIsRefusedAndLeavesNoFileBehind) {
  const ProgramRun missing = run(L"ghost.txt");
  EXPECT_EQ(missing.status, 1u);
  EXPECT_NE(missing.console.find("The input file GHOST.TXT doesn\xEFt exist or is empty. STOP.\r\n"),
            std::string::npos)
      << missing.console;
  EXPECT_EQ(entries_in_folder(), 0u);
  folder.write(L"empty.txt", "");
  const ProgramRun empty = run(L"empty.txt out.txt");
  EXPECT_EQ(empty.status, 1u);
  EXPECT_NE(empty.console.find("The input file EMPTY.TXT doesn\xEFt exist or is empty. STOP.\r\n"),
            std::string::npos);
  EXPECT_FALSE(folder.exists(L"out.txt"));
}

TEST_F(WindowsProgramTest, SameFileTwiceIsRefusedHoweverItIsNamed) {
  folder.write(L"x.txt", "a b\r\n");
  std::filesystem::create_directory(folder / L"sub");
  folder.write(L"sub\\y.txt", "c d\r\n");
  EXPECT_EQ(run(L"x.txt X.TXT").status, 55u);
  // The drive and the whole path name it too.
  const ProgramRun r = run(L"sub\\y.txt " + folder.path().wstring() + L"\\SUB\\Y.TXT");
  EXPECT_EQ(r.status, 55u);
  // The literal is split because "f" is a hex digit: unsplit, \x94ff would be read as one escape.
  EXPECT_NE(r.console.find("Datei bereits ge\x94" "ffnet"), std::string::npos) << r.console;
  // Forward slashes make another DOS name: the file's identity tells.
  std::wstring slashed = folder.path().wstring();
  for (wchar_t& c : slashed) c = c == L'\\' ? L'/' : c;
  EXPECT_EQ(run(L"sub\\y.txt " + slashed + L"/SUB/Y.TXT").status, 55u);
  EXPECT_EQ(folder.read(L"x.txt"), "a b\r\n");
  EXPECT_EQ(folder.read(L"sub\\y.txt"), "c d\r\n");
}

TEST_F(WindowsProgramTest, AnInputAnotherProgramHoldsIsReportedAsRefusedAccess) {
  folder.write(L"held.txt", "a b\r\n");
  // Share mode 0 refuses any other opening while this handle is open, so it must stay open during
  // the run and be closed before the file is read back.
  const HANDLE other = CreateFileW((folder / L"held.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const ProgramRun r = run(L"held.txt out.txt");
  CloseHandle(other);
  EXPECT_EQ(r.status, 70u);
  // The text stops at "1000:", leaving the rest of the address unchecked.
  EXPECT_NE(r.console.find("\r\nZugriff nicht gestattet in Zeile Keine Zeilennummer in Modul "
                           "DESPACER an Adresse 1000:"),
            std::string::npos)
      << r.console;
  EXPECT_FALSE(folder.exists(L"out.txt"));
  EXPECT_EQ(folder.read(L"held.txt"), "a b\r\n");
}

// A file open for writing as a run holds its output (others may only
// read it) is refused to a run as its output, as its input and as the
// old DESPACER.DUM it would delete; the file stays as it is.
TEST_F(WindowsProgramTest, AFileARunWritesIsRefusedToAnotherRun) {
  struct Case {
    const wchar_t* tail;
    const wchar_t* held;
    DWORD status;
    std::string report;
  };
  const Case cases[] = {
      {L"in.txt out.txt", L"out.txt", 70u, "Zugriff nicht gestattet"},
      {L"out.txt other.txt", L"out.txt", 70u, "Zugriff nicht gestattet"},
      {L"in.txt", L"DESPACER.DUM", 75u, "Pfad-/Datei-Zugriffsfehler"},
  };
  const char* addresses[] = {"0096", "0080", "0093"};
  folder.write(L"in.txt", "a b\r\n");
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    folder.write(c.held, "theirs");
    const HANDLE writer = CreateFileW((folder / c.held).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const ProgramRun r = run(c.tail);
    CloseHandle(writer);
    EXPECT_EQ(r.status, c.status) << k;
    EXPECT_TRUE(r.console.ends_with("\r\n" + c.report +
                                    " in Zeile Keine Zeilennummer in Modul DESPACER an Adresse "
                                    "1000:" + addresses[k] + "\r\n"))
        << r.console;
    EXPECT_EQ(folder.read(c.held), "theirs") << k;
    EXPECT_FALSE(folder.exists(L"other.txt"));
  }
}

TEST_F(WindowsProgramTest, AReadOnlyOutputIsRefusedAndAReadOnlyInputStripped) {
  folder.write(L"in.txt", "a b\r\n");
  // Left empty on purpose: with data in it the run would be refused with status 1 before the
  // read-only attribute could matter.
  folder.write(L"ro.txt", "");
  ASSERT_TRUE(SetFileAttributesW((folder / L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  const ProgramRun refused = run(L"in.txt ro.txt");
  EXPECT_EQ(refused.status, 75u) << refused.console;
  EXPECT_NE(refused.console.find("Pfad-/Datei-Zugriffsfehler"), std::string::npos);
  ASSERT_TRUE(SetFileAttributesW((folder / L"in.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(run(L"in.txt out.txt").status, 0u);
  EXPECT_EQ(folder.read(L"out.txt"), "ab\r\n");
}

TEST_F(WindowsProgramTest, ALongNameIsReadByItsShortNameAndItsShortenedForm) {
  folder.write(L"notes.markdown", "x  y\r\n");
  const ProgramRun r = run(L"notes.markdown");
  EXPECT_EQ(r.status, 0u) << r.console;
  EXPECT_NE(r.console.find("Input:  NOTES.MARKDOWN"), std::string::npos);
  EXPECT_EQ(folder.read(L"DESPACER.DUM"), "xy\r\n");
  const std::wstring short_name = short_name_of(folder / L"notes.markdown");
  if (!short_name.empty()) {
    // Removed so that the output checked next can only come from the run by short name.
    std::filesystem::remove(folder / L"DESPACER.DUM");
    EXPECT_EQ(run(short_name).status, 0u);
    EXPECT_EQ(folder.read(L"DESPACER.DUM"), "xy\r\n");
  }
  // As an output the shortened form names a new file, never the long one.
  folder.write(L"in.txt", "q\r\n");
  EXPECT_EQ(run(L"in.txt notes.markdown").status, 0u);
  EXPECT_EQ(folder.read(L"notes.markdown"), "x  y\r\n");
  // The extension is cut to three letters, "markdown" to "MAR", so the output lands beside the
  // long-named file.
  EXPECT_EQ(folder.read(L"NOTES.MAR"), "q\r\n");
}

TEST_F(WindowsProgramTest, ANameWithACharacterCodePage850LacksNamesNoOtherFile) {
  // Best fit would read the l-stroke as "l" and open this file.
  folder.write(L"lx.txt", "a b\r\n");
  folder.write(L"\u0142x.txt", "c d\r\n");
  const ProgramRun r = run(L"\u0142x.txt out.txt");
  EXPECT_EQ(r.status, 64u) << r.console;
  EXPECT_NE(r.console.find("Unzul\x84ssiger Dateiname"), std::string::npos);
  EXPECT_FALSE(folder.exists(L"out.txt"));
}

TEST_F(WindowsProgramTest, QuotesReachTheNamesAsTypedAsOnDos) {
  folder.write(L"my file.txt", "a b\r\n");
  const ProgramRun quoted = run(L"\"my file.txt\" out.txt");
  // The quotes are not stripped as a shell-style parser would do; they stay part of the name and
  // make it invalid, although my file.txt exists.
  EXPECT_EQ(quoted.status, 64u) << quoted.console;
  EXPECT_NE(quoted.console.find("Unzul\x84ssiger Dateiname"), std::string::npos);
  EXPECT_FALSE(folder.exists(L"out.txt"));
  // The long name with its blank is reached by its short name.
  const std::wstring short_name = short_name_of(folder / L"my file.txt");
  // The skip ends the test here; the checks on the quoted name above have already run.
  if (short_name.empty()) GTEST_SKIP() << "this volume gives no short names";
  const ProgramRun by_short_name = run(short_name + L" out.txt");
  EXPECT_EQ(by_short_name.status, 0u) << by_short_name.console;
  EXPECT_EQ(folder.read(L"out.txt"), "ab\r\n");
}

}  // namespace
}  // namespace despacer
