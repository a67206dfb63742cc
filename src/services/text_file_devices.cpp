#include "services/text_file_devices.h"

#include <array>

#include "platform/dos/ascii_case.h"
#include "services/error_numbers.h"

namespace despacer {
namespace {

constexpr uint8_t bit(OpenMode mode) {
  return static_cast<uint8_t>(1u << static_cast<unsigned>(mode));
}

struct DeviceWord {
  std::string_view word;
  // The file system's device it reaches; empty for one that never opens.
  std::string_view device;
  uint8_t modes;  // the modes it accepts, one bit each
};

// Each device does the least its accepted modes need: the keyboard
// reads the console, the screen writes it, a printer is written, and a
// serial port is opened as DOS names it, its settings left as they are.
constexpr uint8_t lines_in_or_out =
    bit(OpenMode::input) | bit(OpenMode::output) | bit(OpenMode::append);
constexpr std::array<DeviceWord, 9> device_words = {{
    {"KYBD", "CON", bit(OpenMode::input)},
    {"SCRN", "CON", bit(OpenMode::output)},
    {"CONS", "CON", bit(OpenMode::output)},
    {"COM1", "COM1", lines_in_or_out},
    {"COM2", "COM2", lines_in_or_out},
    {"LPT1", "LPT1", bit(OpenMode::output)},
    {"LPT2", "LPT2", bit(OpenMode::output)},
    {"LPT3", "LPT3", bit(OpenMode::output)},
    {"PIPE", "", 0},
}};

const DeviceWord* find_device_word(std::string_view word) {
  for (const DeviceWord& entry : device_words) {
    if (same_upper_ascii(word, entry.word)) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string_view device_word(std::string_view word) {
  const DeviceWord* entry = find_device_word(word);
  return entry == nullptr ? std::string_view() : entry->word;
}

DeviceRoute device_route(std::string_view word, OpenMode mode) {
  const DeviceWord* entry = find_device_word(word);
  if (entry != nullptr && entry->device.empty()) {
    return {error::device_unavailable, {}, Access::read};
  }
  if (entry == nullptr || (entry->modes & bit(mode)) == 0) {
    return {error::bad_file_mode, {}, Access::read};
  }
  return {0, entry->device, access_for(mode)};
}

}  // namespace despacer
