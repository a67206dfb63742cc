// Any command tail through the whole program on the in-memory platform,
// with an input, an output with data and a folder in place: the run
// ends with a known status, and neither the input nor an output that
// held data is ever changed.
#include <cstdint>
#include <string>

#include "fuzz_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace despacer;
  if (size > 400) return 0;
  const std::string tail(reinterpret_cast<const char*>(data), size);
  fuzzing::FuzzPlatform host;
  const std::string input = "a b\r\n c \r\n\r\nd";
  const std::string kept = "keep me\r\n";
  host.files.add_file("C:\\WORK\\IN.TXT", input);
  host.files.add_file("C:\\WORK\\KEEP.TXT", kept);
  host.files.add_file("C:\\WORK\\SUB\\X.TXT", input, true);
  const int status = fuzzing::run_program(host, tail);
  if (status < 0 || status > 255) fuzzing::broken("an exit status out of range");
  if (host.files.contents("C:\\WORK\\IN.TXT") != input) fuzzing::broken("the input changed");
  if (host.files.contents("C:\\WORK\\KEEP.TXT") != kept) {
    fuzzing::broken("an output with data was touched");
  }
  if (host.files.contents("C:\\WORK\\SUB\\X.TXT") != input) {
    fuzzing::broken("a read-only file changed");
  }
  if (host.files.open_handles() != 0) fuzzing::broken("a file left open at the end");
  return 0;
}
