#include "services/text_file_devices.h"

#include "services/error_numbers.h"

namespace despacer {

// Each device does the least its accepted modes need: the keyboard
// reads the console, the screen writes it, a printer is written, and a
// serial port is opened as DOS names it, its settings left as they are.
DeviceRoute device_route(std::string_view word, OpenMode mode) {
  const DeviceRoute refused{error::bad_file_mode, {}, Access::read};
  if (word == "PIPE") return {error::device_unavailable, {}, Access::read};
  if (word == "KYBD") {
    return mode == OpenMode::input ? DeviceRoute{0, "CON", Access::read} : refused;
  }
  if (word == "SCRN" || word == "CONS") {
    return mode == OpenMode::output ? DeviceRoute{0, "CON", Access::write} : refused;
  }
  if (word == "LPT1" || word == "LPT2" || word == "LPT3") {
    return mode == OpenMode::output ? DeviceRoute{0, word, Access::write} : refused;
  }
  if (word == "COM1" || word == "COM2") {
    switch (mode) {
      case OpenMode::input:
      case OpenMode::output:
      case OpenMode::append: return {0, word, access_for(mode)};
      default: return refused;
    }
  }
  return refused;
}

}  // namespace despacer
