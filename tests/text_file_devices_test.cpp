// Which modes each device word accepts, and which device of the file
// system it reaches with which access.
#include "services/text_file_devices.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace despacer {
namespace {

TEST(TextFileDevicesTest, DeviceWordsAreKnownInAnyLetterCase) {
  // An empty word means the name is unknown. COM3 and LPT4 lie past the known numbers, CON and NUL
  // are no device words, and a colon left on the name, as in scrn:, makes it unknown too.
  struct Case {
    std::string_view typed;
    std::string_view word;
  } const cases[] = {
      {"kybd", "KYBD"}, {"Scrn", "SCRN"}, {"CONS", "CONS"}, {"com1", "COM1"},
      {"cOm2", "COM2"}, {"lpt1", "LPT1"}, {"LPT2", "LPT2"}, {"lpt3", "LPT3"},
      {"pipe", "PIPE"}, {"com3", ""},     {"lpt4", ""},     {"con", ""},
      {"nul", ""},      {"scrn:", ""},    {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device_word(c.typed), c.word) << c.typed;
  }
}

// Several words can reach one device: KYBD reads CON, while SCRN and CONS write to it. COM1 gets
// its access from the mode, up to read_write for append. PIPE is refused with 68 whatever mode is
// listed, the other words with 54 for a mode they lack.
TEST(TextFileDevicesTest, EachWordOpensOnlyInTheModesItServes) {
  constexpr OpenMode I = OpenMode::input;
  constexpr OpenMode O = OpenMode::output;
  constexpr OpenMode A = OpenMode::append;
  constexpr OpenMode R = OpenMode::records;
  constexpr OpenMode B = OpenMode::bytes;
  struct Case {
    std::string_view word;
    OpenMode mode;
    uint16_t refusal;
    std::string_view device;
    Access access;
  } const cases[] = {
      {"KYBD", I, 0, "CON", Access::read},        {"KYBD", O, 54, "", Access::read},
      {"KYBD", A, 54, "", Access::read},          {"SCRN", O, 0, "CON", Access::write},
      {"SCRN", I, 54, "", Access::read},          {"SCRN", A, 54, "", Access::read},
      {"CONS", O, 0, "CON", Access::write},       {"CONS", I, 54, "", Access::read},
      {"COM1", I, 0, "COM1", Access::read},       {"COM1", O, 0, "COM1", Access::write},
      {"COM1", A, 0, "COM1", Access::read_write}, {"COM1", R, 54, "", Access::read},
      {"COM2", I, 0, "COM2", Access::read},       {"COM2", B, 54, "", Access::read},
      {"LPT1", O, 0, "LPT1", Access::write},      {"LPT1", I, 54, "", Access::read},
      {"LPT2", O, 0, "LPT2", Access::write},      {"LPT2", A, 54, "", Access::read},
      {"LPT3", O, 0, "LPT3", Access::write},      {"LPT3", R, 54, "", Access::read},
      {"PIPE", I, 68, "", Access::read},          {"PIPE", O, 68, "", Access::read},
      {"PIPE", B, 68, "", Access::read},
  };
  for (const Case& c : cases) {
    const DeviceRoute route = device_route(c.word, c.mode);
    SCOPED_TRACE(std::string(c.word) + " " + std::to_string(static_cast<int>(c.mode)));
    EXPECT_EQ(route.refusal, c.refusal);
    EXPECT_EQ(route.device, c.device);
    // A refused route opens nothing, so its access has no meaning; the Access::read in those rows
    // just fills the field and is not compared.
    if (c.refusal == 0) {
      EXPECT_EQ(route.access, c.access);
    }
  }
}

}  // namespace
}  // namespace despacer
