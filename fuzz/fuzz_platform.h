// What the fuzz targets share: the in-memory platform with a working
// folder, a whole run of the program on it, and a reader of the fuzzer's
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/runtime.h"
#include "stripper/despacer.h"
#include "testing/memory_console.h"
#include "testing/memory_events.h"
#include "testing/memory_file_system.h"
#include "testing/memory_keyboard.h"
#include "testing/memory_process.h"

namespace despacer::fuzzing {

struct FuzzPlatform {
  FuzzPlatform() {
    files.add_folder("C:\\WORK");
    files.add_folder("C:\\WORK\\SUB");
    files.set_current_directory("WORK");
    files.add_device("NUL");
    files.add_device("CON", true);
  }
  MemoryEvents events;
  MemoryFileSystem files;
  MemoryConsole console{events, {80, 25}};
  MemoryKeyboard keyboard{events};
  MemoryProcess process{events};
  Platform platform{files, console, keyboard, process};
};

// A whole run of the program on `host`; gives its exit status. The
// in-memory process ends by throwing.
inline int run_program(FuzzPlatform& host, std::string_view tail, StrippingPaths paths = {}) {
  host.process.set_command_tail(std::string(tail));
  Runtime runtime(host.platform);
  try {
    runtime.ends.start();
    Despacer(runtime, paths).run();
  } catch (const ProcessExit& exit) {
    return exit.status;
  }
  std::abort();  // run() never returns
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
