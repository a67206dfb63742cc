// Every end a whole run of the blank stripper can reach, with the full
// report it writes: each refusal, each error its statements can meet and
// the break. The address digits name the statement that was running;
// they are fixed numbers, so these reports never change with the source.
#include "stripper/despacer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/break_at_read.h"
#include "support/every_path.h"
#include "support/test_platform.h"

namespace despacer {
namespace {

using testing::BreakAtRead;
using testing::EveryPath;
using testing::PathSweep;
using testing::run_every_path;
using testing::TestPlatform;

// The segment 1000 and the missing line number are the same in each located report; only the text
// and the four address digits vary.
std::string located(const std::string& text, const std::string& address) {
  return text + " in Zeile Keine Zeilennummer in Modul DESPACER an Adresse 1000:" + address;
}
// A stop report starts with two line ends where an error report starts with one, so the two
// builders cannot stand in for each other.
std::string stop_at(const std::string& address) {
  return "\r\n\r\n" + located("STOP", address) + "\r\n";
}
std::string error_at(const std::string& text, const std::string& address) {
  return "\r\n" + located(text, address) + "\r\n";
}

const std::string too_long = "Unzul\x84ssiger Funktionsaufruf";
const std::string no_string_space = "Platz f\x81r Zeichenkette nicht ausreichend";
const std::string no_memory = "Speicherkapazit\x84t reicht nicht aus";
// The literal is split because a hex escape takes in every hex digit that follows it: without the
// gap, both letters f would join the escape.
const std::string already_open = "Datei bereits ge\x94" "ffnet";
const std::string disk_full = "Diskette/Festplatte voll";
const std::string bad_name = "Unzul\x84ssiger Dateiname";
const std::string bad_mode = "Falscher Dateimodus";
const std::string no_device = "Ger\x84t nicht verf\x81gbar";
const std::string no_path = "Pfad nicht gefunden";
const std::string access_error = "Pfad-/Datei-Zugriffsfehler";
const std::string not_ready = "Diskette nicht bereit";
const std::string too_many_files = "Zu viele Dateien";
const std::string not_permitted = "Zugriff nicht gestattet";
const std::string io_error = "Ger\x84te-E/A-Fehler";
const std::string device_fault = "Ger\x84tefehler";
// Carries no line end before or after it, unlike the texts that pass through error_at, so a row
// that expects more output after the break gets the line end from there.
const std::string interrupted = "*Unterbrochen*";

std::string lines(int count, const std::string& line) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += line + "\r\n";
  return bytes;
}

// One row of the table: a command tail, the files and faults it meets, and the status and closing
// report expected. The set-up runs first on a scratch platform and again on the platforms of the
// sweep, so it must give the same result each time and touch only the two objects handed to it.
struct EndCase {
  const char* name;
  std::string tail;
  // Prepares the files (the working folder is C:\WORK) and the faults.
  std::function<void(TestPlatform&, BreakAtRead&)> set_up;
  int status;
  // All the console holds after the last line the run printed itself.
  std::string report;
};

// GoogleTest finds this by its name and argument types, and then prints the case name for a
// failing parameter instead of a dump of the object's bytes.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class DespacerEndsTest : public ::testing::TestWithParam<EndCase> {};

// The break a case's set-up asks for, learnt on a platform of its own.
int break_at_read_of(const EndCase& c) {
  TestPlatform scratch;
  BreakAtRead files(scratch.files, scratch.keyboard);
  c.set_up(scratch, files);
  // The sweep takes the break as a setting before any run starts, so the number has to be known
  // ahead of the call to prepare. It is read back here, and the scratch platform with its files is
  // thrown away.
  return files.break_at_read;
}

TEST_P(DespacerEndsTest, EndsWithItsReport) {
  const EndCase& c = GetParam();
  PathSweep sweep;
  sweep.setting.tail = c.tail;
  sweep.setting.input_path.clear();  // the case makes its own files
  sweep.setting.break_at_read = break_at_read_of(c);
  sweep.setting.prepare = [&c](TestPlatform& host) {
    // Needed only to satisfy the set-up's signature. A break number written to it is lost when the
    // lambda returns, which does no harm because the setting above already holds it.
    BreakAtRead files(host.files, host.keyboard);
    c.set_up(host, files);
  };
  // At every level and batch size the run ends alike: the same report at
  // the same address, the same files.
  const EveryPath every = run_every_path("", sweep);
  // Once the paths are known to agree, checking the status and console of the one run in
  // every.rule speaks for the others too.
  EXPECT_TRUE(every.alike()) << every.differences;
  EXPECT_EQ(every.rule.status, c.status);
  const std::string& shown = every.rule.console;
  // This has to stop the test rather than just record a failure: with a console shorter than the
  // report, the unsigned subtraction below would wrap round and substr would throw.
  ASSERT_GE(shown.size(), c.report.size()) << shown;
  EXPECT_EQ(shown.substr(shown.size() - c.report.size()), c.report) << shown;
  // Nothing of a report before it: the run's own last line ends there.
  const std::string before = shown.substr(0, shown.size() - c.report.size());
  // Also fails when nothing at all precedes the report, so each case needs at least one complete
  // line printed by the run itself.
  EXPECT_TRUE(before.ends_with("\r\n")) << shown;
  // The comparison above sees only the tail of the console, so a stop or error report printed
  // ahead of the expected one would pass it. The address wording gives such a report away.
  EXPECT_EQ(before.find(" an Adresse "), std::string::npos) << shown;
}

void input(TestPlatform& host, const std::string& bytes) {
  host.files.add_file("C:\\WORK\\IN.TXT", bytes);
}
// One line with a single inner blank, the smallest input that gives the program work: the
// NormalEnd row counts it as Total 1, Mid 1 and zero for the rest.
const auto some_input = [](TestPlatform& host, BreakAtRead&) { input(host, "a b\r\n"); };
const auto nothing = [](TestPlatform&, BreakAtRead&) {};

// The length includes the blank, so 25000 and 100 give 24999 letters and one blank. The position
// must be less than the length.
std::string with_blank_at(size_t length, size_t position) {
  std::string line(length, 'w');
  line[position] = ' ';
  return line;
}

// The rows copy the message strings above while globals are being initialised, in order of
// definition, so those strings must stay above this table. The sizes of the tails are chosen to
// part neighbouring limits: 32768 characters are refused for their length with status 5, 30200
// pass that test but run out of string space at the same address with 14, and 30144 get as far as
// 0076.
const EndCase end_cases[] = {
    {"Usage", "", nothing, 0,
     "If outputfile exist, program is stopping (also if DESPACER.DUM). \r\n"},
    {"NormalEnd", "in.txt out.txt", some_input, 0, "Total/Left/Mid/Right/Empty=1/0/1/0/0\r\n"},
    {"CommandTailTooLong", std::string(32768, 'x'), nothing, 5, error_at(too_long, "0040")},
    {"CommandTailTooBigForTheStore", std::string(30200, 'x'), nothing, 14,
     error_at(no_string_space, "0040")},
    {"CommandDoubledBlanksTooBigForTheStore", std::string("a  ").append(20100, 'x'), nothing, 14,
     error_at(no_string_space, "0050")},
    {"DefaultOutputNameTooBigForTheStore", std::string(30144, 'x'), nothing, 14,
     error_at(no_string_space, "0076")},
    {"NoRoomForTheInputSlot", std::string("in.txt ").append(30000, 'o'), some_input, 7,
     error_at(no_memory, "0080")},
    // Memory the host refuses is 7 wherever it is met, before any table.
    {"NoMemoryToListTheInputsFolder", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) {
       input(h, "a b\r\n");
       h.files.refuse_memory_to_listing("C:\\WORK");
     },
     7, error_at(no_memory, "0080")},
    {"NoMemoryToListTheFolderForTheVersionSwitch", "--version",
     [](TestPlatform& h, BreakAtRead&) { h.files.refuse_memory_to_listing("C:\\WORK"); }, 7,
     error_at(no_memory, "0080")},
    {"NoMemoryToCreateTheOutput", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) {
       input(h, "a b\r\n");
       h.files.inject(MemoryFileSystem::Call::create, DosAnswer::error(dos::not_enough_memory),
                      dos::not_enough_memory);
     },
     7, error_at(no_memory, "0096")},
    {"NoMemoryToReadTheInput", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) {
       input(h, "a b\r\n");
       h.files.inject(MemoryFileSystem::Call::read, DosAnswer::error(dos::not_enough_memory),
                      dos::not_enough_memory);
     },
     7, error_at(no_memory, "00AD")},
    {"NoMemoryToWriteTheOutputAtTheLastClose", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) {
       input(h, "a b\r\n");
       // So short an output reaches the disk only when the file is closed, so the refused write
       // shows at 00C8 and not at 00BE, where a long output fails.
       h.files.inject(MemoryFileSystem::Call::write, DosAnswer::error(dos::not_enough_memory),
                      dos::not_enough_memory);
     },
     7, error_at(no_memory, "00C8")},
    {"MissingInput", "in.txt out.txt", nothing, 1, stop_at("0088")},
    {"EmptyInput", "in.txt out.txt", [](TestPlatform& h, BreakAtRead&) { input(h, ""); }, 1,
     stop_at("0088")},
    {"BadInputName", "a|b", nothing, 64, error_at(bad_name, "0080")},
    {"InputDriveNotReady", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) {
       input(h, "a b\r\n");
       // Many failures share address 0080, the statement that opens the input, so here the status
       // and text tell the causes apart.
       h.files.inject(MemoryFileSystem::Call::open,
                      DosAnswer::critical(CriticalNotice::drive_not_ready));
     },
     71, error_at(not_ready, "0080")},
    {"InputFolderMissing", "nodir\\in.txt", nothing, 76, error_at(no_path, "0080")},
    {"InputOnAnotherDrive", "d:in.txt", nothing, 68, error_at(no_device, "0080")},
    {"KeyboardWordAsInput", "kybd:", nothing, 54, error_at(bad_mode, "0080")},
    {"PipeWordAsInput", "pipe:", nothing, 68, error_at(no_device, "0080")},
    {"OutputNameTooBigToCompare", std::string("in.txt ").append(29850, 'o'), some_input, 14,
     error_at(no_string_space, "0092")},
    {"DefaultOutputIsTheInput", "despacer.dum",
     [](TestPlatform& h, BreakAtRead&) {
       h.files.add_file("C:\\WORK\\DESPACER.DUM", "a\r\n");
     },
     55, error_at(already_open, "0093")},
    {"OldDefaultOutputReadOnly", "in.txt",
     [](TestPlatform& h, BreakAtRead&) {
       input(h, "a b\r\n");
       // The default output fails at 0093, while a read-only output named on the command line
       // fails with the same status at 0096.
       h.files.add_file("C:\\WORK\\DESPACER.DUM", "old", /*read_only=*/true);
     },
     75, error_at(access_error, "0093")},
    {"OutputIsTheInput", "in.txt IN.TXT", some_input, 55, error_at(already_open, "0096")},
    {"OutputFolderMissing", "in.txt nodir\\out.txt", some_input, 76, error_at(no_path, "0096")},
    {"ReadOnlyOutput", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) {
       input(h, "a b\r\n");
       // The file is empty so that only its read-only mark can end the run; one with data that can
       // be opened leads to the stop at 009D instead.
       h.files.add_file("C:\\WORK\\OUT.TXT", "", /*read_only=*/true);
     },
     75, error_at(access_error, "0096")},
    {"OutputOnAWriteProtectedDisk", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) {
       input(h, "a b\r\n");
       h.files.inject(MemoryFileSystem::Call::create,
                      DosAnswer::critical(CriticalNotice::write_protected));
     },
     70, error_at(not_permitted, "0096")},
    {"OutputWithData", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) {
       input(h, "a b\r\n");
       h.files.add_file("C:\\WORK\\OUT.TXT", "keep me");
     },
     1, stop_at("009D")},
    {"NoHandleLeftForTheOutput", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) {
       // Skipping three opens puts the fault on the fourth, which moves the address on to 00A0,
       // past the check of the output at 0096.
       input(h, "a b\r\n");
       // The opens: the input, the output twice for its check (not found,
       // then created), and the output for writing.
       h.files.inject(MemoryFileSystem::Call::open, DosAnswer::error(dos::no_handle_left), 0,
                      /*skip=*/3);
     },
     67, error_at(too_many_files, "00A0")},
    {"ReadFails", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) {
       input(h, "a b\r\n");
       // Hits the same statement as the read refused for lack of memory, 00AD, but a critical
       // answer leads to status 57 where the error code leads to 7.
       h.files.inject(MemoryFileSystem::Call::read,
                      DosAnswer::critical(CriticalNotice::disk_failure));
     },
     57, error_at(io_error, "00AD")},
    {"LineTooLong", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) {
       // The short first line is read without trouble, so the failure comes from the length of the
       // second line alone.
       input(h, std::string("a\r\n").append(32767, 'y').append("\r\n"));
     },
     5, error_at(too_long, "00AF")},
    {"TwoLongLinesInARow", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) {
       // Each line is one byte shorter than the 32767 refused above, so the length passes and the
       // string space runs out instead: status 14 rather than 5, at the same address.
       input(h, lines(2, std::string(32766, 'y')));
     },
     14, error_at(no_string_space, "00AF")},
    {"LeadingBlankOnALongLine", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) {
       // The line itself can be read, so 00AF is passed and the space runs out while the blank is
       // being removed. The next two rows do the same with a trailing and an inner blank, and the
       // address moves on to 00B2 and 00B4.
       input(h, std::string(" ").append(30000, 'y').append("\r\n"));
     },
     14, error_at(no_string_space, "00B1")},
    {"TrailingBlankOnALongLine", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) { input(h, std::string(30000, 'y') + " \r\n"); },
     14, error_at(no_string_space, "00B2")},
    {"InnerBlankOnALongLine", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) { input(h, with_blank_at(25000, 100) + "\r\n"); },
     14, error_at(no_string_space, "00B4")},
    {"DiskFullWhileWriting", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) {
       // Even with its seven blanks gone, each line keeps eight letters and a line end, so 400
       // lines need 4000 bytes and the 3000 free ones run out during the loop.
       input(h, lines(400, "a b c d e f g h"));
       h.files.set_free_space(3000);
     },
     61, error_at(disk_full, "00BE")},
    {"DiskFullAtTheLastClose", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead&) {
       input(h, "a b\r\n");
       // The letters a and b with their line end need four bytes, so two are too few, but this
       // shows only at the closing write.
       h.files.set_free_space(2);
     },
     61, error_at(disk_full, "00C8")},
    // The first read of the input is the loop's first test for its end.
    {"Break", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead& files) {
       input(h, "a b\r\n");
       files.break_at_read = 1;
     },
     130, interrupted},
    {"BreakAndTheOutputCannotBeClosed", "in.txt out.txt",
     [](TestPlatform& h, BreakAtRead& files) {
       input(h, "a b\r\n");
       files.break_at_read = 1;
       // The failed close decides the status, 25 in place of 130, and its report follows the break
       // text, whose line is ended by the line end that error_at puts first.
       h.files.inject(MemoryFileSystem::Call::write,
                      DosAnswer::critical(CriticalNotice::write_fault));
     },
     25, interrupted + error_at(device_fault, "00AE")},
};

// GoogleTest accepts only letters, digits and underscores in these names and wants each one
// unique, so a new row needs a name of that kind. The first row runs as
// EveryEnd/DespacerEndsTest.EndsWithItsReport/Usage.
std::string case_name(const ::testing::TestParamInfo<EndCase>& end) {
  return end.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, DespacerEndsTest, ::testing::ValuesIn(end_cases), case_name);

}  // namespace
}  // namespace despacer
