// Whole runs of the blank stripper on the in-memory platform: what the
// console shows, what the files hold afterwards and the exit status.
#include "stripper/despacer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/test_platform.h"
#include "support/whole_run.h"

namespace despacer {
namespace {

using testing::RunSetting;
using testing::TestPlatform;
using testing::WholeRun;

// Console texts are compared byte for byte, so an umlaut is one byte of the DOS code pages 437 and
// 850, \x94 for the o umlaut here, and not a UTF-8 sequence.
const std::string banner =
    "DESPACERR - l\x94scht alle Blanks aus Dateien.\r\n"
    "DESPACER-Projekt, Version 1.0 vom 9. September 2004.\r\n"
    "Siehe auch README.md\r\n";
// The blank before the last CR LF belongs to the expected text: the test without names compares
// the whole console with banner + usage.
const std::string usage =
    "DESPACER inputfile [outputfile]\r\n"
    "If no outputfile is given, output file name is DESPACER.DUM\r\n"
    "If outputfile exist, program is stopping (also if DESPACER.DUM). \r\n";

// The result's name before the harness, for a row written against it.
using RunResult = WholeRun;

// The whole run on `host`, set up by the test, with this command tail.
WholeRun run(TestPlatform& host, const std::string& tail) {
  // The tail goes both into the setting and to the in-memory process. The platform stays the
  // caller's, so files and hooks set up beforehand take part in the run, and contents, counters
  // and open handles can be looked at afterwards.
  RunSetting setting;
  setting.tail = tail;
  host.process.set_command_tail(tail);
  return testing::run_on(host, setting, {});
}

// The console from the banner to the output's name. The names must be given as the program shows
// them, in upper case: "in.txt" on the command line is "IN.TXT" here.
std::string started(const std::string& input, const std::string& output) {
  return banner + "Stripping all (!) blanks in the lines of file:\r\nInput:  " + input +
         "\r\nOutput: " + output + "\r\n";
}


class DespacerTest : public ::testing::Test {
 protected:
  TestPlatform host;
  void SetUp() override {
    host.files.add_folder("C:\\WORK");
    host.files.set_current_directory("WORK");
  }
  // A missing file gives nullopt, which is unequal to an empty string: a comparison with ""
  // therefore also demands that the file exists.
  std::optional<std::string> file(const std::string& name) {
    return host.files.contents("C:\\WORK\\" + name);
  }
};

TEST_F(DespacerTest, NoNamesPrintBannerAndUsageAndEndNormally) {
  for (const std::string tail : {"", "    "}) {
    TestPlatform h;
    const WholeRun r = run(h, tail);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, banner + usage);
    // Without names the run must end before it opens anything, not merely without leaving a file
    // behind.
    EXPECT_EQ(h.files.calls(MemoryFileSystem::Call::open), 0);
  }
}

// Blanks around the tail and between the two names fall away, but a blank after the second name
// has begun stays in it: "a b c" gives A and "B C". Upper-casing leaves the byte \x81 as it is
// while the letters around it change.
TEST_F(DespacerTest, CommandLineIsSplitAtItsFirstBlank) {
  struct Case {
    std::string tail, input, output;
  };
  const Case cases[] = {
      {"  in.txt   out.txt  ", "IN.TXT", "OUT.TXT"},
      {"in.txt", "IN.TXT", "DESPACER.DUM"},
      {"a b c", "A", "B C"},
      {"m\x81ll.txt", "M\x81LL.TXT", "DESPACER.DUM"},
  };
  for (const Case& c : cases) {
    TestPlatform h;
    // The input needs some data, since an empty one is refused before the names are shown.
    h.files.add_file("C:\\" + c.input, "x\r\n");
    const WholeRun r = run(h, c.tail);
    // Only the start is compared, because what follows differs: the rows that fall back on
    // DESPACER.DUM end with a warning after the statistics.
    EXPECT_EQ(r.console.substr(0, started(c.input, c.output).size()), started(c.input, c.output))
        << c.tail;
    EXPECT_TRUE(h.files.exists("C:\\" + c.output)) << c.tail;
  }
}

// "a b" gives the one blank in the middle, " x " one on the left and one on the right. The empty
// line counts in Total and Empty but is not written, so three lines come in and two go out.
TEST_F(DespacerTest, ThreeLineExampleGivesItsStatistics) {
  host.files.add_file("C:\\WORK\\IN.TXT", "a b\r\n\r\n x \r\n");
  const WholeRun r = run(host, "in.txt out.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console,
            started("IN.TXT", "OUT.TXT") + "Total/Left/Mid/Right/Empty=3/1/1/1/1\r\n");
  // Pins the number of writes as well as the text: prints gathered into fewer writes would show
  // the same console and still fail here.
  EXPECT_EQ(host.console.output_writes(), 12) << "one write a print";
  EXPECT_EQ(file("OUT.TXT"), "ab\r\nx\r\n");
  EXPECT_EQ(file("IN.TXT"), "a b\r\n\r\n x \r\n") << "the input is never changed";
}

// Left, Mid and Right count blanks, Total and Empty count lines. In the first row two blanks lead,
// one and two lie between the letters and two trail, hence 2/3/2.
TEST_F(DespacerTest, LinesAreStrippedAndCounted) {
  struct Case {
    // The statistics are in the order of the report: Total/Left/Mid/Right/Empty.
    std::string input, output, statistics;
  };
  // A line of blanks only counts them all as left ones and is dropped as empty. A tab is no blank.
  // A lone LF ends no line, so "a b\nc d\n" is one line and gets a CR LF at its end. \x1A ends the
  // input wherever it stands. A CR directly behind an LF stays in the line, while the next CR ends
  // it even without an LF: the last row thus gives two lines, the second with one left blank. The
  // strings with a NUL need their length, as a plain literal would stop there.
  const Case cases[] = {
      {"  a b  c  \r\n", "abc\r\n", "1/2/3/2/0"},
      {"\r\n", "", "1/0/0/0/1"},
      {"     \r\n", "", "1/5/0/0/1"},
      {"a\tb\r\n", "a\tb\r\n", "1/0/0/0/0"},
      {"ab\r\ncd\r\nef", "ab\r\ncd\r\nef\r\n", "3/0/0/0/0"},
      {"a b\nc d\n", "ab\ncd\n\r\n", "1/0/2/0/0"},
      {"\x1A" "a b\r\n", "", "0/0/0/0/0"},
      {"x\r\n\x1A tail\r\n", "x\r\n", "1/0/0/0/0"},
      {std::string("a\0 b\r\n", 6), "ab\r\n", "1/0/1/0/0"},
      // A dropped NUL does not part an LF from the CR behind it.
      {std::string("a\n\0\r b\r\n", 8), "a\n\rb\r\n", "1/0/1/0/0"},
      {std::string("a\n\r\0\r b\r\n", 9), "a\n\r\r\nb\r\n", "2/1/0/0/0"},
  };
  for (const Case& c : cases) {
    TestPlatform h;
    h.files.add_file("C:\\IN.TXT", c.input);
    const WholeRun r = run(h, "in.txt out.txt");
    EXPECT_EQ(r.status, 0) << c.input;
    // Where no line is left, the output must still exist, with no bytes in it.
    EXPECT_EQ(h.files.contents("C:\\OUT.TXT"), c.output) << c.input;
    EXPECT_TRUE(r.console.ends_with("Total/Left/Mid/Right/Empty=" + c.statistics + "\r\n"))
        << r.console;
  }
}

// The default output is exempt from the refusal that a named output with data meets. The old 24
// bytes are longer than the new 4, so a file overwritten without being emptied first would show
// its old tail.
TEST_F(DespacerTest, DefaultOutputReplacesAnOldOneAndWarns) {
  host.files.add_file("C:\\WORK\\IN.TXT", "a b\r\n");
  host.files.add_file("C:\\WORK\\DESPACER.DUM", "old data of any length\r\n");
  const WholeRun r = run(host, "in.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(file("DESPACER.DUM"), "ab\r\n");
  EXPECT_TRUE(r.console.ends_with("Total/Left/Mid/Right/Empty=1/0/1/0/0\r\n"
                                   "Warning: No second filename has been given. "
                                   "Output in DESPACER.DUM\r\n"));
}

// The warning depends on the output's name, not on whether a second name was typed.
TEST_F(DespacerTest, DefaultNameGivenInAnyCaseAlsoWarns) {
  host.files.add_file("C:\\WORK\\IN.TXT", "a\r\n");
  const WholeRun r = run(host, "in.txt despacer.dum");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.console.ends_with("Output in DESPACER.DUM\r\n"));
}

TEST_F(DespacerTest, MissingOrEmptyInputIsRefusedAndNothingIsCreated) {
  // The comparison stops at the module's name; the address that follows it is left open here.
  const std::string stop_start = "\r\n\r\nSTOP in Zeile Keine Zeilennummer in Modul DESPACER";
  for (const bool exists : {false, true}) {
    TestPlatform h;
    if (exists) h.files.add_file("C:\\EMPTY.TXT", "");
    const WholeRun r = run(h, "empty.txt out.txt");
    EXPECT_EQ(r.status, 1);
    const std::string refusal =
        banner + "The input file EMPTY.TXT doesn\xEFt exist or is empty. STOP.\r\n";
    EXPECT_EQ(r.console.substr(0, refusal.size()), refusal);
    EXPECT_EQ(r.console.substr(refusal.size(), stop_start.size()), stop_start);
    // An input that was missing must still be missing afterwards, and an empty one must still be
    // there.
    EXPECT_EQ(h.files.exists("C:\\EMPTY.TXT"), exists);
    EXPECT_FALSE(h.files.exists("C:\\OUT.TXT"));
    // A look at the end of the run alone would miss a file that was created for the check and
    // removed again.
    EXPECT_TRUE(h.files.created_spellings().empty()) << "nothing is created to look";
  }
}

TEST_F(DespacerTest, OutputWithDataIsRefusedAndLeftAsItWas) {
  host.files.add_file("C:\\WORK\\IN.TXT", "a b\r\n");
  host.files.add_file("C:\\WORK\\OUT.TXT", "keep me");
  const WholeRun r = run(host, "in.txt out.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("The output file OUT.TXT exists. Please erase it before running "
                           "DESPACER!\r\n\r\n\r\nSTOP"),
            std::string::npos);
  EXPECT_EQ(file("OUT.TXT"), "keep me");
  // The input is already open when the output is checked, so the early stop has to close it too.
  EXPECT_EQ(host.files.open_handles(), 0);
}

// The refusal goes by the output's length, not by its existence.
TEST_F(DespacerTest, EmptyOutputIsOverwritten) {
  host.files.add_file("C:\\WORK\\IN.TXT", "a b\r\n");
  host.files.add_file("C:\\WORK\\OUT.TXT", "");
  EXPECT_EQ(run(host, "in.txt out.txt").status, 0);
  EXPECT_EQ(file("OUT.TXT"), "ab\r\n");
}

// Another run on the same disk holds a file as its output: the file
// system of that run, with the file open for writing.
class HeldOutputTest : public DespacerTest {
 protected:
  // Leaves the file open on purpose; TearDown closes it. The ASSERT macros need a function
  // returning void and leave only this function, so the calling test goes on after a failure here.
  void hold(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(other->open("C:\\WORK\\" + name, Access::write, Lookup::exact, held).ok());
    size_t written = 0;
    ASSERT_TRUE(other->write(held, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                             written)
                    .ok());
  }
  void TearDown() override {
    // A handle of -1 means that hold() was not called or could not open the file.
    if (held >= 0) {
      EXPECT_TRUE(other->close(held).ok());
    }
  }
  // The address tells which step failed, such as 0080 for the input and 0096 for the check of a
  // named output, so a search for this text also proves where the run ended.
  static std::string report(const std::string& text, const std::string& address) {
    return "\r\n" + text + " in Zeile Keine Zeilennummer in Modul DESPACER an Adresse 1000:" +
           address;
  }

  // Made from the host of the base class, which is constructed before this member and destroyed
  // after it.
  std::unique_ptr<FileSystem> other = host.files.another_run();
  Handle held = -1;
};

TEST_F(HeldOutputTest, AnOutputAnotherRunWritesIsRefusedToEveryCheck) {
  struct Case {
    std::string tail, held, status_text, address;
    int status;
  };
  // The held file is the named output, then the input, then the default output. The last takes
  // another path through the program and ends with a different error and status, 75 in place of
  // 70.
  const Case cases[] = {
      {"in.txt out.txt", "OUT.TXT", "Zugriff nicht gestattet", "0096", 70},
      {"out.txt other.txt", "OUT.TXT", "Zugriff nicht gestattet", "0080", 70},
      {"in.txt", "DESPACER.DUM", "Pfad-/Datei-Zugriffsfehler", "0093", 75},
  };
  for (const Case& c : cases) {
    TestPlatform h;
    h.files.add_folder("C:\\WORK");
    h.files.set_current_directory("WORK");
    h.files.add_file("C:\\WORK\\IN.TXT", "a b\r\n");
    h.files.add_file("C:\\WORK\\" + c.held, "");
    // The fixture's own second run shares the disk of the fixture's host, not that of this row's
    // platform, so each row needs one of its own.
    const std::unique_ptr<FileSystem> another = h.files.another_run();
    Handle handle = -1;
    ASSERT_TRUE(another->open("C:\\WORK\\" + c.held, Access::write, Lookup::exact, handle).ok());
    size_t written = 0;
    ASSERT_TRUE(another->write(handle, {reinterpret_cast<const uint8_t*>("theirs"), 6}, written)
                    .ok());
    const WholeRun r = run(h, c.tail);
    EXPECT_EQ(r.status, c.status) << c.tail;
    EXPECT_NE(r.console.find(report(c.status_text, c.address)), std::string::npos) << c.tail;
    EXPECT_TRUE(another->close(handle).ok());
    EXPECT_EQ(h.files.contents("C:\\WORK\\" + c.held), "theirs") << c.tail;
    // In the row that names OTHER.TXT the input is refused, and the output must not have been
    // created by then.
    EXPECT_FALSE(h.files.exists("C:\\WORK\\OTHER.TXT")) << c.tail;
  }
}

// Both runs found the output empty; the other one opened it for output
// first and holds it: this one's open "O" is refused, its own emptying
// never comes.
TEST_F(HeldOutputTest, OfTwoRunsPastTheirChecksOnlyTheFirstWrites) {
  host.files.add_file("C:\\WORK\\IN.TXT", "a b\r\n");
  // The output must exist and be empty, or the run would stop at its check. The hook lets two
  // opens pass and acts just before the third.
  host.files.add_file("C:\\WORK\\OUT.TXT", "");
  // The opens: the input, the output's check, the output.
  host.files.before_call(MemoryFileSystem::Call::open, [&] { hold("OUT.TXT", "theirs\r\n"); }, 2);
  const WholeRun r = run(host, "in.txt out.txt");
  EXPECT_EQ(r.status, 70);
  // Address 00A0 is the open for output; a refusal at the check would show 0096.
  EXPECT_NE(r.console.find(report("Zugriff nicht gestattet", "00A0")), std::string::npos)
      << r.console;
  EXPECT_EQ(file("OUT.TXT"), "theirs\r\n");
  EXPECT_EQ(host.files.open_handles(), 1) << "only the other run's";
}

// Between the check and the open "O" the name comes to lead elsewhere,
// or the file measured is written by another run: the run ends as for
// an output with data, and nothing is written anywhere.
TEST_F(DespacerTest, TheOutputOpenedIsTheFileTheCheckMeasured) {
  // The swap acts on the row's platform just before the third open. An output_after of nullopt
  // means that the name must lead to no file at the end.
  struct Case {
    std::string what;
    std::function<void(TestPlatform&)> swap;
    std::optional<std::string> output_after;
  };
  // The empty replacement shows that the file's identity counts and not only its length; the last
  // row shows the reverse, the same file with a new length. With nothing in its place, the run
  // must not create the output anew.
  const Case cases[] = {
      {"a file with data in its place",
       [](TestPlatform& h) { h.files.add_file("C:\\WORK\\OUT.TXT", "precious\r\n"); },
       "precious\r\n"},
      {"an empty file in its place",
       [](TestPlatform& h) { h.files.add_file("C:\\WORK\\OUT.TXT", ""); }, ""},
      {"a link to a file with data",
       [](TestPlatform& h) {
         // The old file has to go before the link can take its name.
         ASSERT_TRUE(h.files.remove("C:\\WORK\\OUT.TXT").ok());
         h.files.add_link("C:\\WORK\\OUT.TXT", "C:\\WORK\\DATA.TXT");
       },
       "precious\r\n"},
      {"nothing in its place",
       [](TestPlatform& h) { ASSERT_TRUE(h.files.remove("C:\\WORK\\OUT.TXT").ok()); },
       std::nullopt},
      {"written by another run",
       [](TestPlatform& h) {
         const std::unique_ptr<FileSystem> other = h.files.another_run();
         Handle handle = -1;
         ASSERT_TRUE(other->open("C:\\WORK\\OUT.TXT", Access::write, Lookup::exact, handle).ok());
         size_t written = 0;
         ASSERT_TRUE(other->write(handle, {reinterpret_cast<const uint8_t*>("ab\r\n"), 4}, written)
                         .ok());
         // Closed before the run goes on, so no refusal for a held file can stop it: only the
         // changed contents give the other run away.
         ASSERT_TRUE(other->close(handle).ok());
       },
       "ab\r\n"},
  };
  for (const Case& c : cases) {
    TestPlatform h;
    h.files.add_folder("C:\\WORK");
    h.files.set_current_directory("WORK");
    h.files.add_file("C:\\WORK\\IN.TXT", "x y\r\n");
    h.files.add_file("C:\\WORK\\OUT.TXT", "");
    h.files.add_file("C:\\WORK\\DATA.TXT", "precious\r\n");
    // The opens: the input, the output's check, the output.
    h.files.before_call(MemoryFileSystem::Call::open, [&] { c.swap(h); }, 2);
    const WholeRun r = run(h, "in.txt out.txt");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.console.find("The output file OUT.TXT exists. Please erase it before running "
                             "DESPACER!\r\n\r\n\r\nSTOP in Zeile Keine Zeilennummer in Modul "
                             "DESPACER an Adresse 1000:009D"),
              std::string::npos)
        << c.what;
    EXPECT_EQ(h.files.contents("C:\\WORK\\OUT.TXT"), c.output_after) << c.what;
    EXPECT_EQ(h.files.contents("C:\\WORK\\DATA.TXT"), "precious\r\n") << c.what;
    EXPECT_EQ(h.files.contents("C:\\WORK\\IN.TXT"), "x y\r\n") << c.what;
    EXPECT_EQ(h.files.open_handles(), 0) << c.what;
  }
}

// The same file is reached by another case, by the default output name and by a full path. The
// input has data, so status 55 instead of 1 shows that the file is recognised as open before its
// length could refuse it as an output.
TEST_F(DespacerTest, SameFileTwiceEndsWithFileAlreadyOpenAndKeepsTheInput) {
  for (const std::string tail : {"x.txt X.TXT", "despacer.dum", "x.txt c:\\work\\x.txt"}) {
    TestPlatform h;
    h.files.add_folder("C:\\WORK");
    h.files.set_current_directory("WORK");
    const std::string input = tail == "despacer.dum" ? "DESPACER.DUM" : "X.TXT";
    h.files.add_file("C:\\WORK\\" + input, "a b\r\n");
    const WholeRun r = run(h, tail);
    EXPECT_EQ(r.status, 55) << tail;
    // The literal is split because f is a hex digit and would be read as part of the escape \x94.
    EXPECT_NE(r.console.find("\r\nDatei bereits ge\x94" "ffnet in Zeile"), std::string::npos);
    EXPECT_EQ(h.files.contents("C:\\WORK\\" + input), "a b\r\n") << tail;
  }
}

// Passes only if the input is opened without asking for write access.
TEST_F(DespacerTest, ReadOnlyInputIsStripped) {
  host.files.add_file("C:\\WORK\\IN.TXT", "a b\r\n", /*read_only=*/true);
  EXPECT_EQ(run(host, "in.txt out.txt").status, 0);
  EXPECT_EQ(file("OUT.TXT"), "ab\r\n");
}

TEST_F(DespacerTest, BadNamesEndWithTheirErrors) {
  struct Case {
    std::string tail;
    int status;
  };
  // A tab does not part two names: "a\tb" is one name with a character that is not allowed. A
  // missing folder gives the same status for the input as for the output.
  const Case cases[] = {
      {"a|b", 64},
      {"a\tb", 64},
      {"nodir\\in.txt", 76},
      {"d:in.txt", 68},
      {"kybd:", 54},
      {"pipe:", 68},
      {"in.txt nodir\\out.txt", 76},
  };
  for (const Case& c : cases) {
    TestPlatform h;
    // The last row needs a good input to get as far as its output name.
    h.files.add_file("C:\\IN.TXT", "a\r\n");
    EXPECT_EQ(run(h, c.tail).status, c.status) << c.tail;
  }
}

TEST_F(DespacerTest, LineTooLongEndsTheRunButKeepsTheLinesBefore) {
  // The longest line without blanks goes through; one byte more is too
  // long. (The previous line is still held while the next one is read,
  // so each follows a short line here.)
  host.files.add_file("C:\\WORK\\IN.TXT", "first line\r\n" + std::string(32766, 'x') +
                                              "\r\nb\r\n" + std::string(32767, 'y') +
                                              "\r\nlast\r\n");
  const WholeRun r = run(host, "in.txt out.txt");
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.console.find("Unzul\x84ssiger Funktionsaufruf in Zeile"), std::string::npos);
  // The short line "b" was still held when the next read failed, and it must be written all the
  // same; "last" is never reached.
  EXPECT_EQ(file("OUT.TXT"), "firstline\r\n" + std::string(32766, 'x') + "\r\nb\r\n");
}

TEST_F(DespacerTest, LineWithInnerBlanksTooLongForTheStoreEndsWithOutOfStringSpace) {
  std::string wide(25000, 'w');
  // One blank inside the line makes the difference: 25000 bytes are well below the 32766 that pass
  // without blanks, so the length limit is not what stops this run.
  wide[100] = ' ';
  host.files.add_file("C:\\WORK\\IN.TXT", "short line\r\n" + wide + "\r\n");
  const WholeRun r = run(host, "in.txt out.txt");
  EXPECT_EQ(r.status, 14);
  EXPECT_NE(r.console.find("Platz f\x81r Zeichenkette nicht ausreichend"), std::string::npos);
  EXPECT_EQ(file("OUT.TXT"), "shortline\r\n");
}

TEST_F(DespacerTest, CountsPastTwoToTheTwentyFourthShowWhereTheFloatsStop) {
  // 700 lines of 29000 blanks: 20,300,000 blanks at the start of lines,
  // and a count that stops at 2^24 as the single-precision sums do.
  std::string input;
  // In single precision 16777216 + 1 is 16777216 again, so a sum raised blank by blank sticks
  // there. Adding 29000 a line would pass that mark, and the report would show more.
  for (int i = 0; i < 700; ++i) input += std::string(29000, ' ') + "\r\n";
  // Its left blank is lost in the stuck sum, while the middle and right counts still go from 0 to
  // 1 and Total reaches 701.
  input += " a b \r\n";
  host.files.add_file("C:\\WORK\\IN.TXT", input);
  const WholeRun r = run(host, "in.txt out.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.console.ends_with("Total/Left/Mid/Right/Empty=701/1.677722E+07/1/1/700\r\n"))
      << r.console;
  EXPECT_EQ(file("OUT.TXT"), "ab\r\n");
}

TEST(DespacerFullDiskTest, TheOutputKeepsTheWholeLinesTheDiskTook) {
  // 400 lines that are 10 bytes each once stripped, on a disk with room
  // for a part of them.
  std::string input;
  std::string full_result;
  for (int i = 0; i < 400; ++i) {
    // 17 bytes in and 10 out, so the full result is 4000 bytes, more than any room in the table.
    input += "a b c d e f g h\r\n";
    full_result += "abcdefgh\r\n";
  }
  // The kept length is the room rounded down to whole lines of 10 bytes: 2999 gives 299 lines,
  // 2990 bytes. In the last row 2560 bytes are 256 whole lines.
  const struct {
    std::string_view what;
    uint64_t free_space;
    size_t kept;
    bool reservations_kept = true;
  } cases[] = {
      {"room up to a line's end: all that the disk took stays", 3000, 3000},
      {"room to inside a line: the cut line is gone, the whole ones before stay", 3005, 3000},
      {"room to a line's last byte but one", 2999, 2990},
      // The gathered blocks count as written until the disk refuses them
      // at the close: the cut never lengthens the file with zeros, and
      // falls on the last line end before the block the disk stopped in.
      {"room promised and not kept", 3005, 2560, false},
  };
  for (const auto& c : cases) {
    TestPlatform host;
    host.files.add_folder("C:\\WORK");
    host.files.set_current_directory("WORK");
    host.files.add_file("C:\\WORK\\IN.TXT", input);
    // Set after the input is stored, so that the whole figure is left for the output.
    host.files.set_free_space(c.free_space);
    if (!c.reservations_kept) host.files.break_reservations();
    const WholeRun r = run(host, "in.txt out.txt");
    EXPECT_EQ(r.status, 61) << c.what;
    EXPECT_NE(r.console.find("Diskette/Festplatte voll"), std::string::npos) << c.what;
    const auto out = host.files.contents("C:\\WORK\\OUT.TXT");
    // Stops the test here when there is no output, since the next line may not dereference an
    // empty optional.
    ASSERT_TRUE(out.has_value()) << c.what;
    EXPECT_EQ(*out, full_result.substr(0, c.kept)) << c.what;
    EXPECT_EQ(host.files.contents("C:\\WORK\\IN.TXT"), input) << c.what;
  }
}

}  // namespace
}  // namespace despacer
