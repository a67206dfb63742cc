/*
 * Checks the text-file service from outside: a test builds a World over the in-memory file system,
 * opens numbered slots, and compares raised error codes, bytes on disk, open handles and used
 * store room. Host failures are injected as DOS answers or critical notices, and a raised error
 * arrives as an exception, so a failed call can be followed by checks of what it left behind. Much
 * of the suite is tables of cases with a new World for each case, because slots, store room and
 * injections carry over from one call to the next. The line rules are compared with a shared case
 * table and a plain reference reader.
 */
#include "services/text_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/memory_file_system.h"
#include "support/line_reading_cases.h"
#include "support/plain_line_rules.h"
#include "support/raised_error.h"

namespace despacer {
namespace {

using Call = MemoryFileSystem::Call;
using testing::raised_by;
using testing::RaisedError;
using testing::ThrowingFailureSink;

// The full form that the typed name x.txt takes from \WORK. It finds the file in the in-memory
// file system, and its 13 characters also enter slot_cost, since a slot is charged for the full
// name and not for the five characters typed.
constexpr std::string_view x_txt = "C:\\WORK\\X.TXT";

// One run's world: drive C: with the current directory \WORK, the
// devices NUL, CON, LPT1 and COM1, a text store and the service.
struct World {
  // Declaration order matters here: the store is built with the failure sink, and the service with
  // the file system, the store and the sink. Members are constructed in this order whatever the
  // initializer list says, and destroyed in reverse, so the service goes before what it was given.
  ThrowingFailureSink failures;
  MemoryFileSystem fs;
  TextStore store;
  TextFiles files;

  // A test passes a smaller store size to make room run out at a chosen byte; by default the store
  // has its full size.
  explicit World(size_t store_size = TextStore::full_size)
      : store(failures, store_size), files(fs, store, failures) {
    fs.add_folder("C:\\WORK");
    fs.set_current_directory("WORK");
    fs.add_device("NUL");
    fs.add_device("CON", true);
    fs.add_device("LPT1");
    fs.add_device("COM1");
  }

  // The name is itself a text in the store. As a temporary it holds its room until the whole call
  // is over, also when the call raises, so the service has to find room for a slot while the name
  // is still charged.
  Text text(std::string_view bytes) { return Text(store, bytes); }
  void open(std::string_view mode, int number, std::string_view name) {
    files.open_file(mode, number, text(name));
  }
  void remove(std::string_view pattern) { files.delete_files(text(pattern)); }

  // Every line up to the end of the text, as at_end_of_file sees it.
  std::vector<std::string> read_all(int number) {
    // The same Text takes one line after another, so each line is copied into a string before the
    // next read replaces it. at_end_of_file gives 0 while there is more to read and -1 at the end;
    // asking first keeps read_line from raising 62 there.
    std::vector<std::string> lines;
    Text line(store);
    while (files.at_end_of_file(number) == 0) {
      files.read_line(number, line);
      lines.emplace_back(line.view());
    }
    return lines;
  }
};


// A failure to be given in place of a host call's own answer. The extended code tells apart causes
// that share one DOS code: 5 with 32 is a conflict, 5 with 5 a plain denial. With skip at 1 the
// first call of that kind passes this injection by and the second one meets it.
struct Injection {
  Call call;
  DosAnswer answer;
  uint16_t extended = 0;
  int skip = 0;
};

DosAnswer answer(uint16_t code) { return DosAnswer::error(code); }

// Each row fixes the error for one path through opening. For output and append a missing file
// means open, create, then open again, so a failure of the reopening is injected with skip 1.
// Append has one more step: after a denied or conflicting open it tries write-only, and even when
// that succeeds the result is 75. The same DOS code 4 at the first open gives 53, 67 or 75 by
// mode.
TEST(TextFilesOpening, DosAnswersMapAsTheOpeningTablesSay) {
  struct Case {
    std::string_view what;
    std::string_view mode;
    bool file_there;
    std::vector<Injection> injections;
    uint16_t expected;  // 0: the file opens
    // When false, the file system offers no extended errors, and the service must decide from the
    // DOS code alone: a 5 at open becomes 75 even where the injection carries 32.
    bool extended_errors = true;
  } const cases[] = {
      {"path not found", "I", true, {{Call::open, answer(3)}}, 76},
      {"path not found", "O", true, {{Call::open, answer(3)}}, 76},
      {"path not found", "A", true, {{Call::open, answer(3)}}, 76},
      {"file not found", "I", false, {}, 53},
      {"file not found creates", "O", false, {}, 0},
      {"file not found creates", "A", false, {}, 0},
      {"sharing conflict", "I", true, {{Call::open, answer(5), 32}}, 70},
      {"lock conflict", "O", true, {{Call::open, answer(5), 33}}, 70},
      {"conflict, then write-only opens", "A", true, {{Call::open, answer(5), 32}}, 75},
      {"denied", "I", true, {{Call::open, answer(5), 5}}, 75},
      {"denied", "O", true, {{Call::open, answer(5), 5}}, 75},
      {"denied, then write-only opens", "A", true, {{Call::open, answer(5), 5}}, 75},
      {"denied without extended errors", "I", true, {{Call::open, answer(5)}}, 75, false},
      {"denied without extended errors", "O", true, {{Call::open, answer(5)}}, 75, false},
      {"conflict code ignored without extended errors",
       "O",
       true,
       {{Call::open, answer(5), 32}},
       75,
       false},
      {"no handle left", "I", true, {{Call::open, answer(4)}}, 53},
      {"no handle left", "O", true, {{Call::open, answer(4)}}, 67},
      {"no handle left", "A", true, {{Call::open, answer(4)}}, 75},
      {"write-only try refused: conflict",
       "A",
       true,
       {{Call::open, answer(5), 5}, {Call::open, answer(5), 32, 1}},
       70},
      {"write-only try refused: denied",
       "A",
       true,
       {{Call::open, answer(5), 5}, {Call::open, answer(5), 5, 1}},
       75},
      {"write-only try refused: not found",
       "A",
       true,
       {{Call::open, answer(5), 5}, {Call::open, answer(2), 2, 1}},
       53},
      {"write-only try refused: other",
       "A",
       true,
       {{Call::open, answer(5), 5}, {Call::open, answer(4), 4, 1}},
       75},
      {"create: no directory entry", "O", false, {{Call::create, answer(5), 82}}, 67},
      {"create: no directory entry", "A", false, {{Call::create, answer(5), 82}}, 67},
      {"create: denied, no extended errors",
       "A",
       false,
       {{Call::create, answer(5)}},
       67,
       false},
      {"create: denied", "O", false, {{Call::create, answer(5), 5}}, 75},
      {"create: denied", "A", false, {{Call::create, answer(5), 5}}, 75},
      {"create: other", "O", false, {{Call::create, answer(4)}}, 67},
      {"create: other", "A", false, {{Call::create, answer(4)}}, 75},
      {"reopen: conflict", "O", false, {{Call::open, answer(5), 32, 1}}, 70},
      {"reopen: denied", "O", false, {{Call::open, answer(5), 5, 1}}, 75},
      {"reopen: denied, then write-only opens",
       "A",
       false,
       {{Call::open, answer(5), 5, 1}},
       75},
      {"reopen: not found", "O", false, {{Call::open, answer(2), 2, 1}}, 53},
      {"reopen: not found", "A", false, {{Call::open, answer(2), 2, 1}}, 53},
      {"reopen: other", "O", false, {{Call::open, answer(4), 4, 1}}, 67},
      {"reopen: other", "A", false, {{Call::open, answer(4), 4, 1}}, 75},
  };
  for (const Case& c : cases) {
    World world;
    world.fs.set_extended_errors(c.extended_errors);
    if (c.file_there) world.fs.add_file(x_txt, "old");
    // Two injections for the same call are counted from the same start. With skips 0 and 1, the
    // first open meets the first of them and the write-only try meets the second.
    for (const Injection& i : c.injections) {
      world.fs.inject(i.call, i.answer, i.extended, i.skip);
    }
    // Taken before the name is put into the store, so that the comparison further down covers both
    // the slot and the name.
    const size_t used_before = world.store.used();
    const auto error = raised_by([&] { world.open(c.mode, 1, "x.txt"); });
    const std::string label = std::string(c.what) + " (" + std::string(c.mode) + ")";
    if (c.expected == 0) {
      EXPECT_EQ(error, std::nullopt) << label;
      EXPECT_TRUE(world.files.is_open(1)) << label;
      // Closed here so that the checks for handles and store room below hold for opened and
      // refused cases alike.
      world.files.close_all();
    } else {
      EXPECT_EQ(error, c.expected) << label;
      EXPECT_FALSE(world.files.is_open(1)) << label;
    }
    EXPECT_EQ(world.fs.open_handles(), 0) << label;
    EXPECT_EQ(world.store.used(), used_before) << label;
    if (c.file_there) {
      // The rows with a file already there all expect an error, output among them, so a refused
      // opening must not have cut the file.
      EXPECT_EQ(world.fs.contents(x_txt), "old") << label;
    }
  }
}

// A critical notice maps to one error whether it comes while opening or while reading. Each
// injection answers a single call: the first open uses up its notice and the second succeeds on
// the same number, which also shows that the failed opening left the slot free.
TEST(TextFilesOpening, CriticalNoticesMapToTheirErrors) {
  struct Case {
    CriticalNotice notice;
    uint16_t expected;
  } const cases[] = {
      {CriticalNotice::sharing_conflict, 70}, {CriticalNotice::write_protected, 70},
      {CriticalNotice::unknown_unit, 68},     {CriticalNotice::out_of_paper, 27},
      {CriticalNotice::write_fault, 25},      {CriticalNotice::drive_not_ready, 71},
      {CriticalNotice::unknown_medium, 72},   {CriticalNotice::disk_failure, 57},
      {CriticalNotice::device_not_ready, 24}, {CriticalNotice::device_failure, 57},
  };
  for (const Case& c : cases) {
    World world;
    world.fs.add_file(x_txt, "old");
    world.fs.inject(Call::open, DosAnswer::critical(c.notice));
    EXPECT_EQ(raised_by([&] { world.open("I", 1, "x.txt"); }), c.expected);
    world.fs.inject(Call::read, DosAnswer::critical(c.notice));
    world.open("I", 1, "x.txt");
    // The read notice is still waiting after the open, because opening for input reads nothing;
    // asking for the end of the file makes the first read.
    EXPECT_EQ(raised_by([&] { world.files.at_end_of_file(1); }), c.expected);
  }
}

// A notice may come after the host has already given a handle. Append seeks and reads while it
// looks for its end position, and opening also asks for device information. In each case the slot,
// the handle and the store room must be given back before the error leaves the service; a refused
// close frees the slot too.
TEST(TextFilesOpening, NoticeWhileOpeningOrClosingLeavesNoSlotBehind) {
  struct Case {
    std::string_view what;
    std::string_view mode;
    Call call;
    bool at_close;
  } const cases[] = {
      {"append position: seek", "A", Call::seek, false},
      {"append position: read", "A", Call::read, false},
      {"device information", "I", Call::device_info, false},
      {"close of an input", "I", Call::close, true},
      {"close of an output", "O", Call::close, true},
  };
  const DosAnswer not_ready = DosAnswer::critical(CriticalNotice::drive_not_ready);
  for (const Case& c : cases) {
    World world;
    world.fs.add_file(x_txt, "old");
    const size_t used_before = world.store.used();
    if (c.at_close) {
      world.open(c.mode, 1, "x.txt");
      world.fs.inject(c.call, not_ready);
      EXPECT_EQ(raised_by([&] { world.files.close_files({1}); }), 71) << c.what;
    } else {
      world.fs.inject(c.call, not_ready);
      EXPECT_EQ(raised_by([&] { world.open(c.mode, 1, "x.txt"); }), 71) << c.what;
    }
    EXPECT_FALSE(world.files.is_open(1)) << c.what;
    EXPECT_EQ(world.fs.open_handles(), 0) << c.what;
    EXPECT_EQ(world.store.used(), used_before) << c.what;
  }
}

// Where several arguments are wrong, the error raised shows the order of the checks. A bad mode
// wins over an empty name and number 0 (54), a bad name wins over number 0 (64), and the number
// comes after that (52).
TEST(TextFilesOpening, ModeNameAndNumberAreCheckedInOrder) {
  World world;
  world.fs.add_file(x_txt, "old");
  EXPECT_RAISES(world.open("", 1, "x.txt"), 54);
  EXPECT_RAISES(world.open("X", 1, "x.txt"), 54);
  EXPECT_RAISES(world.open("Q", 0, ""), 54);
  EXPECT_RAISES(world.open("I", 1, ""), 52);
  EXPECT_RAISES(world.open("I", 0, "a|b"), 64);
  EXPECT_RAISES(world.open("I", 1, "*.txt"), 64);
  EXPECT_RAISES(world.open("I", 1, "d:x.txt"), 68);
  EXPECT_RAISES(world.open("I", 0, "x.txt"), 52);
  EXPECT_RAISES(world.open("I", 256, "x.txt"), 52);
  // The first letter decides the mode, in either case, and 255 is the highest number taken. The
  // next opening names a file that does not exist, yet gives 55 and not 53: a number in use is
  // refused before the file is looked for.
  world.open("input", 255, "x.txt");
  EXPECT_RAISES(world.open("i", 255, "other.txt"), 55);
  world.fs.add_file("C:\\WORK\\REC.DAT", "abc");
  // Modes R and B open, and B creates a missing file, but the text operations refuse such slots
  // with 54. Closing must leave the bytes of REC.DAT alone, unlike a slot opened for output.
  world.open("r", 3, "rec.dat");
  world.open("B", 4, "new.dat");
  EXPECT_TRUE(world.fs.exists("C:\\WORK\\NEW.DAT"));
  EXPECT_EQ(world.files.file_length(3), 3);
  EXPECT_RAISES(world.files.write_line(3, "x"), 54);
  EXPECT_RAISES(world.files.at_end_of_file(4), 54);
  world.files.close_all();
  EXPECT_EQ(world.fs.contents("C:\\WORK\\REC.DAT"), "abc");
}

// A number without a slot gives 52 for each operation. On an open slot of the wrong mode the
// answers differ: writing to an input and asking an output for its end give 54, while reading from
// an output gives 62, the same error as reading past the end of an input.
TEST(TextFilesOpening, OperationsRefuseNumbersNotOpenAndWrongModes) {
  World world;
  world.fs.add_file(x_txt, "ab\r\n");
  Text line(world.store);
  EXPECT_RAISES(world.files.file_length(1), 52);
  EXPECT_RAISES(world.files.at_end_of_file(1), 52);
  EXPECT_RAISES(world.files.read_line(1, line), 52);
  EXPECT_RAISES(world.files.write_line(1, "x"), 52);
  EXPECT_RAISES(world.files.file_length(0), 52);
  world.open("I", 1, "x.txt");
  world.open("O", 2, "out.txt");
  world.open("A", 3, "app.txt");
  EXPECT_RAISES(world.files.write_line(1, "x"), 54);
  EXPECT_RAISES(world.files.at_end_of_file(2), 54);
  EXPECT_RAISES(world.files.at_end_of_file(3), 54);
  EXPECT_RAISES(world.files.read_line(2, line), 62);
  EXPECT_RAISES(world.files.read_line(3, line), 62);
  world.files.read_line(1, line);
  EXPECT_RAISES(world.files.read_line(1, line), 62);
  EXPECT_EQ(world.files.at_end_of_file(1), -1);
}

// The spellings here come to the same full name once case, drive, current folder and ".." are
// settled. World makes no folder named sub, so "sub\.." must resolve without one. A second input
// on the file is allowed; output or append is refused with 55, and the file keeps its bytes.
TEST(TextFilesOpening, SameNameForOutputOrAppendIsRefusedHoweverWritten) {
  const std::string_view other_forms[] = {
      "x.txt", "X.TXT", "c:x.txt", "C:\\WORK\\X.TXT", "\\work\\x.txt", "sub\\..\\x.txt"};
  for (std::string_view form : other_forms) {
    for (std::string_view mode : {"O", "A"}) {
      World world;
      world.fs.add_file(x_txt, "old");
      world.open("I", 1, "x.txt");
      world.open("I", 2, form);  // input may share a file
      EXPECT_RAISES(world.open(mode, 3, form), 55);
      EXPECT_EQ(world.fs.contents(x_txt), "old");
    }
  }
}

// Names that differ from the open one byte for byte (a forward slash
// where it has "\\") still name the open file: its identity tells, and
// the open input keeps its bytes.
TEST(TextFilesOpening, SameFileUnderOtherSeparatorsIsRefusedByItsIdentity) {
  const std::string_view other_forms[] = {"C:/WORK/X.TXT", "c:/woRK/x.txt", "/Work/x.txt",
                                          "C:\\WORK/X.TXT", "sub/../x.txt"};
  for (std::string_view form : other_forms) {
    for (std::string_view mode : {"O", "A"}) {
      World world;
      world.fs.add_file(x_txt, "old\r\n");
      world.open("I", 1, "x.txt");
      EXPECT_RAISES(world.open(mode, 2, form), 55);
      EXPECT_FALSE(world.files.is_open(2)) << form;
      world.files.close_all();
      EXPECT_EQ(world.fs.contents(x_txt), "old\r\n") << mode << " " << form;
      EXPECT_EQ(world.fs.open_handles(), 0);
    }
  }
  // The counterpart: the refusal lasts only as long as the other slot is open. Once the input is
  // closed, the same spelling opens for output, and closing that slot with nothing written leaves
  // the file empty.
  World world;
  world.fs.add_file(x_txt, "old\r\n");
  world.open("I", 1, "x.txt");
  world.files.close_files({1});
  world.open("O", 2, "C:/WORK/X.TXT");  // no longer open: taken as asked
  world.files.close_all();
  EXPECT_EQ(world.fs.contents(x_txt), "");
}

// A long name is read under its shortened form; written, that form is a
// file of its own, and the long one keeps its bytes.
TEST(TextFilesOpening, OutputOnlyUnderTheExactName) {
  World world;
  world.fs.add_file("C:\\WORK\\notes.markdown", "x y\r\n");
  // Reading notes.markdown finds the long name on the host, but output goes to the shortened
  // NOTES.MAR. The clash check works on the name as the program sees it, so output is refused
  // while the long file is open as input, although the bytes would go to another file.
  world.files.set_typed_names("in.txt notes.markdown");
  world.open("I", 1, "notes.markdown");
  EXPECT_EQ(world.read_all(1), std::vector<std::string>{"x y"});
  EXPECT_RAISES(world.open("O", 2, "notes.markdown"), 55);  // the same name is open
  world.files.close_files({1});
  world.open("O", 2, "notes.markdown");
  world.files.write_line(2, "new");
  world.files.close_all();
  EXPECT_EQ(world.fs.contents("C:\\WORK\\notes.markdown"), "x y\r\n");
  EXPECT_EQ(world.fs.host_names("C:\\WORK"),
            (std::vector<std::string>{"NOTES.MAR", "notes.markdown"}));
  EXPECT_EQ(world.fs.contents("C:\\WORK\\NOTES.MAR"), "new\r\n");
}

// A disk slot is charged for 512 and the length of its full name, a device slot for 1 and its
// name. The sum is compared exactly, so any other text left in the store would show.
TEST(TextFilesOpening, SlotsTakeTheirRoomFromTheStore) {
  const size_t disk_slot = TextFiles::slot_cost(512, x_txt.size());
  {
    World world;
    world.fs.add_file(x_txt, "old");
    world.open("I", 1, "x.txt");
    world.open("O", 2, "nul");
    EXPECT_EQ(world.store.used(),
              disk_slot + TextFiles::slot_cost(1, 11));  // C:\WORK\NUL
    world.files.close_files({1, 2});
    EXPECT_EQ(world.store.used(), 0u);
  }
  // One byte short of holding the slot beside the five-character name, which is still in the store
  // during the call. Error 7 must come before the host is asked anything: there is no open call,
  // and no file is created.
  World tight(disk_slot + TextStore::text_cost(5) - 1);
  EXPECT_RAISES(tight.open("O", 1, "x.txt"), 7);
  EXPECT_FALSE(tight.fs.exists(x_txt));
  EXPECT_EQ(tight.fs.calls(Call::open), 0);
}

// A name that matches one of the typed names is created with the typed letters, so Clean.txt keeps
// its lower case. DESPACER.DUM is not among the typed names and is created as the caller spelled
// it.
TEST(TextFilesOpening, CreatedFileTakesTheTypedSpelling) {
  World world;
  world.files.set_typed_names("in.txt Clean.txt");
  world.open("O", 2, "Clean.txt");
  world.open("A", 3, "DESPACER.DUM");
  EXPECT_EQ(world.fs.created_spellings(),
            (std::vector<std::string>{"Clean.txt", "DESPACER.DUM"}));
}

// A missing file is an ordinary false here, with no slot, no store room kept and nothing created.
// A missing folder, a device word unfit for input and pipe: still raise, and number 2 stays usable
// after each refusal. The read-only file opens because input asks for no right to write.
TEST(TextFilesOpening, InputIfPresentNeitherCreatesNorWrites) {
  World world;
  world.fs.add_file(x_txt, "ab", true);
  const size_t used_before = world.store.used();
  EXPECT_FALSE(world.files.open_input_if_present(1, world.text("none.txt")));
  EXPECT_FALSE(world.fs.exists("C:\\WORK\\NONE.TXT"));
  EXPECT_FALSE(world.files.is_open(1));
  EXPECT_EQ(world.store.used(), used_before);
  EXPECT_TRUE(world.files.open_input_if_present(1, world.text("x.txt")));
  EXPECT_EQ(world.files.file_length(1), 2);
  EXPECT_RAISES(world.files.open_input_if_present(2, world.text("nodir\\x.txt")), 76);
  EXPECT_RAISES(world.files.open_input_if_present(2, world.text("kybd:")), 54);
  EXPECT_RAISES(world.files.open_input_if_present(2, world.text("pipe:")), 68);
  EXPECT_TRUE(world.files.open_input_if_present(2, world.text("nul")));
  EXPECT_EQ(world.files.file_length(2), 1);
  EXPECT_EQ(world.fs.calls(Call::create), 0);
  EXPECT_EQ(world.fs.calls(Call::write), 0);

  EXPECT_TRUE(world.files.file_exists(world.text("X.txt")));
  EXPECT_FALSE(world.files.file_exists(world.text("none.txt")));
  // file_exists answers false for a missing folder, where open_input_if_present raises 76 for the
  // same name.
  EXPECT_FALSE(world.files.file_exists(world.text("nodir\\x.txt")));
}

// Whether a device word opens depends on the pairing of word and mode. World has no LPT2 or LPT3,
// yet those rows expect 54, so a wrong mode shows as such even where the device is absent.
// Settings after the colon, as in com1:9600,n,8,1, do not prevent the opening, and an opened
// device reports length 1.
TEST(TextFilesDevices, DeviceWordsDoTheLeastTheirModesNeed) {
  struct Case {
    std::string_view name;
    std::string_view mode;
    uint16_t expected;  // 0: opens
  } const cases[] = {
      {"kybd:", "I", 0},  {"KYBD:", "O", 54}, {"kybd:", "A", 54},
      {"scrn:", "O", 0},  {"scrn:", "I", 54}, {"scrn:", "A", 54},
      {"cons:", "O", 0},  {"cons:", "A", 54}, {"lpt1:", "O", 0},
      {"lpt2:", "A", 54}, {"lpt3:", "I", 54}, {"com1:9600,n,8,1", "I", 0},
      {"com1:", "O", 0},  {"COM1:", "A", 0},  {"com1:", "R", 54},
      {"pipe:", "I", 68}, {"pipe:", "O", 68}, {"pipe:", "A", 68},
  };
  for (const Case& c : cases) {
    World world;
    const auto error = raised_by([&] { world.open(c.mode, 1, c.name); });
    if (c.expected == 0) {
      EXPECT_EQ(error, std::nullopt) << c.name << " " << c.mode;
      EXPECT_EQ(world.files.file_length(1), 1) << c.name;
    } else {
      EXPECT_EQ(error, c.expected) << c.name << " " << c.mode;
    }
  }
}

// A device name with an extension is the folder's file of that name
// where there is one, and the device where there is none.
TEST(TextFilesDevices, DeviceNameWithAnExtensionGivesWayToAFileOfThatName) {
  World world;
  world.fs.add_device("AUX");
  world.fs.set_device_input("AUX", "port\r\n");
  world.fs.add_file("C:\\WORK\\nul.txt", "a b\r\n");
  world.open("I", 1, "nul.txt");
  EXPECT_EQ(world.read_all(1), std::vector<std::string>{"a b"});
  world.open("I", 2, "aux.h");
  EXPECT_EQ(world.read_all(2), std::vector<std::string>{"port"});
  world.open("O", 3, "nul");
  world.files.write_line(3, "gone");
  world.files.close_all();
  EXPECT_EQ(world.fs.device_output("NUL"), "gone\r\n");
  EXPECT_EQ(world.fs.contents("C:\\WORK\\nul.txt"), "a b\r\n");
  EXPECT_FALSE(world.fs.exists("C:\\WORK\\AUX.H"));
}

TEST(TextFilesDevices, CharacterDevicesReadAndWriteWithoutLookAheadOrEndMark) {
  World world;
  world.fs.set_device_input("CON", "kb\r\nx\x1ay");
  world.open("I", 1, "kybd:");
  // Through a device word the LF after CR is not looked for, and 0x1A
  // is an ordinary byte; only an empty read ends the text.
  EXPECT_EQ(world.read_all(1), (std::vector<std::string>{"kb", "\nx\x1ay"}));
  world.open("O", 2, "scrn:");
  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  // The 0x1A does not appear in the console's output checked below, but the b behind it does, so
  // it does not end the line early.
  world.files.write_line(2,
                         "a\x1a"
                         "b");
  world.open("A", 3, "lpt1");  // a device by name: append writes
  world.files.write_line(3, "p");
  world.files.close_all();
  EXPECT_EQ(world.fs.device_output("CON"), "ab\r\n");
  EXPECT_EQ(world.fs.device_output("LPT1"), "p\r\n");
}

// The length counts the bytes as stored, with line ends, NULs and whatever follows an end mark,
// while the lines leave those out. Reading past the end raises 62 and does not disturb the answer
// -1 given afterwards.
TEST(TextFilesReading, LinesFollowTheLineRules) {
  for (const auto& c : testing::line_reading_cases()) {
    World world;
    world.fs.add_file(x_txt, c.bytes);
    world.open("I", 1, "x.txt");
    EXPECT_EQ(world.files.file_length(1), static_cast<int64_t>(c.bytes.size())) << c.what;
    EXPECT_EQ(world.read_all(1), c.lines) << c.what;
    Text line(world.store);
    EXPECT_RAISES(world.files.read_line(1, line), 62);
    EXPECT_EQ(world.files.at_end_of_file(1), -1) << c.what;
  }
}

TEST(TextFilesReading, ThePlainReadingOfTheRulesGivesEveryCase) {
  // The reference the random and fuzzed inputs are held to is itself
  // held to the table.
  for (const auto& c : testing::line_reading_cases()) {
    EXPECT_EQ(testing::plain_lines(c.bytes), c.lines) << c.what;
  }
}

// AUX is opened by name here and not through a device word, so the LF after a CR goes with it, as
// on a disk. The expected lines come from the plain reading; where the input has no 0x1A they must
// also equal the disk file's lines.
TEST(TextFilesReading, AStreamReadsByTheSameRulesWith0x1AOrdinary) {
  for (const auto& c : testing::line_reading_cases()) {
    World world;
    world.fs.add_device("AUX", false, true);  // a pipe where a serial port would be
    world.fs.set_device_input("AUX", c.bytes);
    world.open("I", 1, "aux");
    const std::vector<std::string> lines = world.read_all(1);
    EXPECT_EQ(lines, testing::plain_lines(c.bytes, false)) << c.what;
    if (c.bytes.find('\x1a') == std::string::npos) {
      EXPECT_EQ(lines, c.lines) << c.what;
    }
  }
}

TEST(TextFilesReading, LineWithoutEndIsDeliveredThenTheEnd) {
  World world;
  world.fs.add_file(x_txt, "ab");
  world.open("I", 1, "x.txt");
  Text line(world.store);
  EXPECT_EQ(world.files.at_end_of_file(1), 0);
  world.files.read_line(1, line);
  EXPECT_EQ(line, "ab");
  EXPECT_EQ(world.files.at_end_of_file(1), -1);
}

TEST(TextFilesReading, OneReadPerBlock) {
  World world;
  std::string bytes;
  while (bytes.size() < 5000) bytes += "a line of text\r\n";
  world.fs.add_file(x_txt, bytes);
  world.open("I", 1, "x.txt");
  const size_t lines = world.read_all(1).size();
  // Each line is 14 characters and CR LF, 16 bytes, so the text grows to 313 lines or 5008 bytes.
  EXPECT_EQ(lines, bytes.size() / 16);
  // 5008 / 512 rounds down to 9, so at most 11 reads are allowed: ten for the blocks that hold
  // data, the last of them partly filled, and one that finds the end.
  EXPECT_LE(world.fs.calls(Call::read), static_cast<int>(bytes.size() / 512 + 2));
}

// Two limits meet here. The length limit gives 5 from 32767 bytes on; the store gives 14 when it
// runs out first, as with 20000 bytes for a line of 32767. A line of 19000 bytes fails in a store
// of 19000 because the slot and the text's own overhead need room as well.
TEST(TextFilesReading, LongestLineAndTheStoreThatHoldsIt) {
  struct Case {
    std::string_view what;
    size_t length;
    size_t store_size;
    std::optional<uint16_t> expected;
  } const cases[] = {
      {"32766 bytes fit the full store", 32766, TextStore::full_size, std::nullopt},
      {"32767 bytes are too long", 32767, TextStore::full_size, 5},
      {"far longer is too long as well", 40000, TextStore::full_size, 5},
      {"a small store runs out first", 32767, 20000, 14},
      {"a small store, a short line", 19000, 19000, 14},
  };
  for (const Case& c : cases) {
    World world(c.store_size);
    world.fs.add_file(x_txt, std::string(c.length, 'x') + "\r\n");
    world.open("I", 1, "x.txt");
    Text line(world.store);
    EXPECT_EQ(raised_by([&] { world.files.read_line(1, line); }), c.expected) << c.what;
    if (!c.expected) {
      EXPECT_EQ(line.length(), c.length);
      // After a full read only the slot and the finished line are charged; room used while the
      // line was being put together must have been returned.
      EXPECT_EQ(world.store.used(),
                TextFiles::slot_cost(512, x_txt.size()) + TextStore::text_cost(c.length));
    }
  }
}

TEST(TextFilesReading, NewLineIsChargedWhileTheOldOneStillHoldsItsRoom) {
  // Room for the old line or the new one, but not both at once.
  const size_t old_length = 1000;
  const size_t slot = TextFiles::slot_cost(512, x_txt.size());
  // With the slot and the old line charged, 1500 bytes are free. A new line of 1498 characters
  // fits with its overhead and one of 1499 does not, although either would fit if the old line
  // were given up first. Releasing the old line early would make the second case pass and move the
  // point at which the store runs out.
  const size_t store_size = slot + TextStore::text_cost(old_length) + 1500;
  for (const size_t new_length : {size_t{1498}, size_t{1499}}) {
    World world(store_size);
    world.fs.add_file(x_txt, std::string(old_length, 'a') + "\r\n" +
                                 std::string(new_length, 'b') + "\r\n");
    world.open("I", 1, "x.txt");
    Text line(world.store);
    world.files.read_line(1, line);
    if (new_length == 1498) {
      world.files.read_line(1, line);
      EXPECT_EQ(line.length(), new_length);
      EXPECT_EQ(world.store.used(), slot + TextStore::text_cost(new_length));
    } else {
      EXPECT_RAISES(world.files.read_line(1, line), 14);
    }
  }
}

// The size is 4294967396; kept in 32 bits it would come out as 100. Append is tried too, because
// it has to find the end of the file while opening.
TEST(TextFilesReading, LengthAboveFourGibibytesIsReportedInFull) {
  World world;
  const uint64_t size = (uint64_t{1} << 32) + 100;
  world.fs.add_file(x_txt, "ab");
  world.fs.set_sparse_size(x_txt, size);
  for (std::string_view mode : {"I", "A"}) {
    world.open(mode, 1, "x.txt");
    EXPECT_EQ(world.files.file_length(1), static_cast<int64_t>(size)) << mode;
    world.files.close_files({1});
  }
}

TEST(TextFilesWriting, LinesEndWithCrLfAndGoOutInBlocks) {
  World world;
  world.open("O", 2, "out.txt");
  world.files.write_line(2, "ab");
  // Nothing is on the disk yet: the four bytes wait in the block.
  EXPECT_EQ(world.fs.contents("C:\\WORK\\OUT.TXT"), "");
  std::string expected = "ab\r\n";
  for (int i = 0; i < 6; ++i) {  // 4 + 6 * 99 = 598, then a blank line
    const std::string line(97, static_cast<char>('0' + i));
    world.files.write_line(2, line);
    expected += line + "\r\n";
  }
  world.files.write_line(2, "");
  expected += "\r\n";
  // 4 + 594 + 2 = 600 bytes: one full block of 512 is out before the close, and the remaining 88
  // follow with it.
  ASSERT_EQ(expected.size(), 600u);
  EXPECT_EQ(world.fs.contents("C:\\WORK\\OUT.TXT"), expected.substr(0, 512));
  world.files.close_files({2});
  EXPECT_EQ(world.fs.contents("C:\\WORK\\OUT.TXT"), expected);
  EXPECT_EQ(world.fs.calls(Call::write), 3);  // the cut, 512, the rest
}

TEST(TextFilesWriting, LinesOfEveryLengthArriveWholeAndInOrder) {
  // Short lines are moved a word at a time; each length from empty to
  // past that range, at every offset a block gives them, must arrive
  // byte for byte, with one write per full block.
  World world;
  world.open("O", 2, "out.txt");
  std::string expected;
  // One round writes 3240 letters and 162 bytes of line ends, 3402 in all. That is no multiple of
  // 512, so the following rounds meet the block's edge at other lengths.
  for (int round = 0; round < 3; ++round) {
    for (size_t length = 0; length <= 80; ++length) {
      std::string line;
      for (size_t i = 0; i < length; ++i) {
        line += static_cast<char>('A' + (i * 7 + length + round) % 50);
      }
      world.files.write_line(2, line);
      expected += line + "\r\n";
    }
  }
  world.files.close_files({2});
  EXPECT_EQ(world.fs.contents("C:\\WORK\\OUT.TXT"), expected);
  // Three rounds make 10206 bytes, which fill 19 blocks and part of a twentieth: 20 writes, and
  // one more for the cut that empties the file first.
  EXPECT_EQ(world.fs.calls(Call::write), 1 + static_cast<int>((expected.size() + 511) / 512));
}

TEST(TextFilesWriting, RoomAndCommitWriteWhatWriteLineWrites) {
  // Lines put in the room the service gives, shorter than asked for,
  // then committed; where no room is given (the block is full, or the
  // slot is no output) write_line takes them.
  World world;
  world.open("O", 2, "out.txt");
  world.fs.add_file(x_txt, "in\r\n");
  world.open("I", 1, "x.txt");
  // An input slot and a number that is not open give no room instead of raising, so a caller can
  // fall back on write_line, which raises the proper error.
  EXPECT_EQ(world.files.line_room(1, 1), nullptr);
  EXPECT_EQ(world.files.line_room(3, 1), nullptr);
  std::string expected;
  int committed = 0;
  for (size_t n = 0; n < 300; ++n) {
    const std::string line(n % 97, static_cast<char>('a' + n % 26));
    // Room for five bytes more than the line is asked for, and the commit then names the true
    // length. Filling the whole room and the slack behind it with # shows that such leftovers
    // never reach the file and damage nothing already waiting in the block.
    if (char* room = world.files.line_room(2, line.size() + 5); room != nullptr) {
      std::memset(room, '#', line.size() + 5 + kernel_slack);  // all of it may be written over
      std::memcpy(room, line.data(), line.size());
      world.files.commit_line(2, line.size());
      ++committed;
    } else {
      world.files.write_line(2, line);
    }
    expected += line + "\r\n";
  }
  world.files.close_files({2});
  EXPECT_EQ(world.fs.contents("C:\\WORK\\OUT.TXT"), expected);
  // Both paths must have been taken: most lines go through the room, and some meet a block too
  // full for them. Without these bounds the comparison could pass with one path never run.
  EXPECT_GT(committed, 200);
  EXPECT_LT(committed, 300);
}

TEST(TextFilesWriting, CommitWithoutItsRoomIsCaughtInADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "only a debug build checks the callers";
#else
  // Each entry breaks the pairing of line_room and commit_line in its own way: a commit needs room
  // asked for on the same slot, with no write or commit in between, and may not be longer than
  // that room. Even a commit of length 0 counts when no room was asked for.
  const struct {
    std::string_view what;
    void (*misuse)(TextFiles& files);
  } cases[] = {
      {"no room asked for", [](TextFiles& files) { files.commit_line(2, 0); }},
      {"longer than the room",
       [](TextFiles& files) {
         files.line_room(2, 3);
         files.commit_line(2, 4);
       }},
      {"a line written between",
       [](TextFiles& files) {
         files.line_room(2, 3);
         files.write_line(2, "x");
         files.commit_line(2, 3);
       }},
      {"committed twice",
       [](TextFiles& files) {
         files.line_room(2, 3);
         files.commit_line(2, 3);
         files.commit_line(2, 3);
       }},
      {"another file's room",
       [](TextFiles& files) {
         files.line_room(3, 3);
         files.commit_line(2, 3);
       }},
  };
  for (const auto& c : cases) {
    // The statement runs in a child process, so the World is built inside it and the parent's
    // state stays as it was. The empty pattern accepts any message; only the death itself is
    // checked.
    EXPECT_DEATH(
        {
          World world;
          world.open("O", 2, "out.txt");
          world.open("O", 3, "other.txt");
          c.misuse(world.files);
        },
        "")
        << c.what;
  }
  // The protocol kept: no death.
  World world;
  world.open("O", 2, "out.txt");
  std::memcpy(world.files.line_room(2, 3), "abc", 3);
  world.files.commit_line(2, 2);
  world.files.close_all();
  EXPECT_EQ(world.fs.contents("C:\\WORK\\OUT.TXT"), "ab\r\n");
#endif
}

// Opening for output leaves the old bytes on the disk. Closing cuts them even when nothing was
// written, and so does asking for the length, which first writes out what is waiting: after the
// line z it gives 3, not the 11 bytes of the old content.
TEST(TextFilesWriting, OutputIsEmptiedAtItsFirstWriteOutOrClose) {
  struct Case {
    std::string_view what;
    bool ask_length;
    std::string_view line;  // nothing written when empty
    std::string after_close;
  } const cases[] = {
      {"close with nothing written", false, "", ""},
      {"length with nothing written", true, "", ""},
      {"a line", false, "z", "z\r\n"},
      {"a line, then its length", true, "z", "z\r\n"},
  };
  for (const Case& c : cases) {
    World world;
    world.fs.add_file(x_txt, "old content");
    world.open("O", 1, "x.txt");
    EXPECT_EQ(world.fs.contents(x_txt), "old content") << c.what;
    if (!c.line.empty()) world.files.write_line(1, c.line);
    if (c.ask_length) {
      EXPECT_EQ(world.files.file_length(1), static_cast<int64_t>(c.after_close.size()))
          << c.what;
    }
    world.files.close_all();
    EXPECT_EQ(world.fs.contents(x_txt), c.after_close) << c.what;
  }
}

TEST(TextFilesWriting, AppendLeavesTheFileAsItWasAndWritesAtTheEndMark) {
  // The mark stands at offset 2 of 203 bytes, while the last 128 bytes begin at offset 75. The
  // search does not reach back that far, so the new line goes to the very end and the mark stays
  // in the file.
  const std::string far_mark = "ab\x1a" + std::string(200, 'c');
  struct Case {
    std::string_view what;
    std::optional<std::string> before;
    std::string after_writing;  // after write_line "x"
  } const cases[] = {
      {"no file", std::nullopt, "x\r\n"},
      {"empty file", "", "x\r\n"},
      {"no end mark", "abc", "abcx\r\n"},
      {"end mark inside",
       "ab\x1a"
       "cd",
       "abx\r\n"},
      {"end mark alone", "\x1a", "x\r\n"},
      {"end mark before the last 128 bytes", far_mark, far_mark + "x\r\n"},
  };
  for (const Case& c : cases) {
    World world;
    if (c.before) world.fs.add_file(x_txt, *c.before);
    world.open("A", 1, "x.txt");
    EXPECT_EQ(world.files.file_length(1),
              static_cast<int64_t>(c.before ? c.before->size() : 0))
        << c.what;
    // Opening and closing without a write must not touch the file, not even remove its end mark.
    // The second opening then writes from the mark: in ab, 0x1A, cd the three bytes of the new
    // line land on the mark and the two letters after it.
    world.files.close_files({1});
    EXPECT_EQ(world.fs.contents(x_txt), c.before.value_or("")) << c.what;
    world.open("A", 1, "x.txt");
    world.files.write_line(1, "x");
    world.files.close_files({1});
    EXPECT_EQ(world.fs.contents(x_txt), c.after_writing) << c.what;
  }
}

// Both writing modes are refused with 75 and leave no handle, even though append tries more than
// one way to open.
TEST(TextFilesWriting, ReadOnlyFileForAppendIsRefused) {
  World world;
  world.fs.add_file(x_txt, "ab", true);
  EXPECT_RAISES(world.open("A", 1, "x.txt"), 75);
  EXPECT_RAISES(world.open("O", 1, "x.txt"), 75);
  EXPECT_EQ(world.fs.open_handles(), 0);
}

TEST(TextFilesWriting, ShortWriteClosesTheFileThenRaisesDiskFull) {
  World world;
  // Each line makes 100 bytes. The first block of 512 fits, and of the second only 88 bytes do,
  // which gives the short write. The bytes that fitted stay in the file, but the slot, its handle
  // and its store room are gone before 61 is raised.
  world.fs.set_free_space(600);
  world.open("O", 2, "out.txt");
  std::string written;
  const auto error = raised_by([&] {
    for (int i = 0; i < 12; ++i) {
      const std::string line(98, static_cast<char>('a' + i));
      world.files.write_line(2, line);
      written += line + "\r\n";
    }
  });
  EXPECT_EQ(error, 61);
  EXPECT_EQ(world.fs.contents("C:\\WORK\\OUT.TXT"), written.substr(0, 600));
  EXPECT_FALSE(world.files.is_open(2));
  EXPECT_EQ(world.fs.open_handles(), 0);
  EXPECT_EQ(world.store.used(), 0u);
  world.files.close_all();  // nothing left to close
}

// The answer is DOS error 5 in each row; the extended code and the kind of slot decide the rest.
// On a disk file 32 and 33 give 70 and 5 gives 75, while a device gives 57 whatever the extended
// code. A refused seek gives 63.
TEST(TextFilesWriting, RefusedTransfersMapByExtendedErrorAndDevice) {
  struct Case {
    std::string_view what;
    std::string_view mode;
    std::string_view name;
    Call call;
    uint16_t extended;
    uint16_t expected;
  } const cases[] = {
      {"read, conflict", "I", "x.txt", Call::read, 32, 70},
      {"read, denied", "I", "x.txt", Call::read, 5, 75},
      {"read from a device", "I", "kybd:", Call::read, 32, 57},
      {"write, lock conflict", "O", "out.txt", Call::write, 33, 70},
      {"write, denied", "A", "x.txt", Call::write, 5, 75},
      {"write to a device", "O", "scrn:", Call::write, 5, 57},
      {"close, denied", "I", "x.txt", Call::close, 5, 75},
      {"close of a device", "O", "scrn:", Call::close, 32, 57},
      {"seek", "I", "x.txt", Call::seek, 0, 63},
  };
  for (const Case& c : cases) {
    World world;
    world.fs.add_file(x_txt, "ab\r\n");
    world.open(c.mode, 1, c.name);
    // Injected after the opening, so that the calls opening makes for itself do not use it up.
    world.fs.inject(c.call, answer(5), c.extended);
    const auto error = raised_by([&] {
      if (c.call == Call::read) world.read_all(1);
      if (c.call == Call::write) world.files.write_line(1, "x");
      if (c.call == Call::seek) world.files.file_length(1);
      // A short line to a disk file only waits in its block, so a refused write shows here, at the
      // close, and not in write_line. The close rows need this call as well.
      world.files.close_files({1});
    });
    EXPECT_EQ(error, c.expected) << c.what;
  }
}

TEST(TextFilesClosing, CloseAllClosesEverySlotEvenAfterAFailure) {
  World world;
  world.open("O", 1, "one.txt");
  world.open("O", 2, "two.txt");
  world.files.write_line(1, "first");
  world.files.write_line(2, "second");
  world.fs.inject(Call::write, answer(5), 5);  // the cut of slot 1
  // The write of slot 1 fails during its close. Slot 1 is released all the same, but the raised
  // error ends this pass before slot 2 is reached, so slot 2 is still open with its line waiting.
  // The second call below closes it and writes that line; a caller must call again after an error
  // to close the rest.
  EXPECT_RAISES(world.files.close_all(), 75);
  EXPECT_FALSE(world.files.is_open(1));
  EXPECT_TRUE(world.files.is_open(2));
  world.files.close_all();  // the closing sequence runs again
  EXPECT_EQ(world.fs.contents("C:\\WORK\\TWO.TXT"), "second\r\n");
  EXPECT_EQ(world.fs.open_handles(), 0);
  EXPECT_EQ(world.store.used(), 0u);
}

// Numbers without a slot are passed over without an error, also 0 and 300, which open_file would
// refuse. Without a list, close_files closes what is open, and closing the same number again does
// nothing, so closing code may run twice.
TEST(TextFilesClosing, NumbersNotOpenAreLeftAlone) {
  World world;
  world.fs.add_file(x_txt, "ab");
  world.open("I", 1, "x.txt");
  world.files.close_files({2, 7, 0, 300});
  EXPECT_TRUE(world.files.is_open(1));
  world.files.close_files();
  EXPECT_FALSE(world.files.is_open(1));
  world.files.close_files({1});
}

// Matches are handled one by one, and deletions made before an error stay made. With *.tmp and
// B.TMP open, A.TMP goes, then 55 is raised and R.TMP is not reached. A read-only match gives 75
// and remains. A missing folder counts as no match, 53, unlike opening, where it gives 76.
TEST(TextFilesDeleting, PatternsReadOnlyAndOpenMatches) {
  struct Case {
    std::string_view what;
    std::string_view pattern;
    std::string_view open_name;  // opened "I" first, when not empty
    std::optional<uint16_t> expected;
    std::vector<std::string_view> left;  // of A.TMP, B.TMP, R.TMP, C.TXT
  } const cases[] = {
      {"a pattern", "?.tmp", "", 75, {"R.TMP", "C.TXT"}},
      {"one name", "b.tmp", "", std::nullopt, {"A.TMP", "R.TMP", "C.TXT"}},
      {"read-only match", "r.tmp", "", 75, {"A.TMP", "B.TMP", "R.TMP", "C.TXT"}},
      {"open match stays, earlier deleted",
       "*.tmp",
       "b.tmp",
       55,
       {"B.TMP", "R.TMP", "C.TXT"}},
      {"open by another spelling",
       "c.txt",
       "C:/WORK/c.txt",
       55,
       {"A.TMP", "B.TMP", "R.TMP", "C.TXT"}},
      {"no match", "*.doc", "", 53, {"A.TMP", "B.TMP", "R.TMP", "C.TXT"}},
      {"no folder", "nodir\\*.*", "", 53, {"A.TMP", "B.TMP", "R.TMP", "C.TXT"}},
      {"a device word is a bad name",
       "scrn:",
       "",
       64,
       {"A.TMP", "B.TMP", "R.TMP", "C.TXT"}},
  };
  for (const Case& c : cases) {
    World world;
    world.fs.add_file("C:\\WORK\\A.TMP", "a");
    world.fs.add_file("C:\\WORK\\B.TMP", "b");
    world.fs.add_file("C:\\WORK\\R.TMP", "r", true);
    world.fs.add_file("C:\\WORK\\C.TXT", "c");
    if (!c.open_name.empty()) world.open("I", 1, c.open_name);
    EXPECT_EQ(raised_by([&] { world.remove(c.pattern); }), c.expected) << c.what;
    // All four files are checked in each case, so a file deleted beyond the pattern shows as well
    // as one wrongly kept.
    for (std::string_view name : {"A.TMP", "B.TMP", "R.TMP", "C.TXT"}) {
      const bool kept = std::find(c.left.begin(), c.left.end(), name) != c.left.end();
      EXPECT_EQ(world.fs.exists("C:\\WORK\\" + std::string(name)), kept)
          << c.what << ": " << name;
    }
  }
}

}  // namespace
}  // namespace despacer
