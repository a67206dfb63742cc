// What the fuzz targets share: the working folder they run in, on the
// in-memory platform of the tests' whole-run harness, and a reader of
// the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "stripper/despacer.h"
#include "support/whole_run.h"

namespace despacer::fuzzing {

// C:\WORK with a folder SUB in it, the current folder, and the devices
// NUL and CON.
inline testing::RunSetting working_folder() {
  testing::RunSetting setting;
  setting.folders = {"C:\\WORK", "C:\\WORK\\SUB"};
  setting.devices = {"NUL"};
  setting.console_devices = {"CON"};
  return setting;
}

// The in-memory platform set up as working_folder() says, no input
// file made.
struct FuzzPlatform : testing::TestPlatform {
  FuzzPlatform() {
    testing::RunSetting setting = working_folder();
    setting.input_path.clear();
    testing::set_up(*this, "", setting);
  }
};

// A whole run of the program on `host`; gives its exit status.
inline int run_program(FuzzPlatform& host, std::string_view tail, StrippingPaths paths = {}) {
  testing::RunSetting setting;
  setting.tail = std::string(tail);
  host.process.set_command_tail(std::string(tail));
  return testing::run_on(host, setting, paths).status;
}

// Takes the fuzzer's bytes from the front.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t take() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  std::string_view rest() const { return {reinterpret_cast<const char*>(data_), size_}; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Stops the target with a message when a promise is broken.
[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

}  // namespace despacer::fuzzing
