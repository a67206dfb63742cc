// Any bytes as a file name: normalise_name either raises a run-time
// error or gives a device word or a full path of at most 128 bytes.
#include <cstdint>
#include <string_view>

#include "fuzz_platform.h"
#include "services/file_names.h"

namespace {

struct Raised {
  uint16_t code;
};

class ThrowingSink final : public despacer::FailureSink {
 public:
  [[noreturn]] void raise_error(uint16_t code) override { throw Raised{code}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace despacer;
  fuzzing::Bytes bytes(data, size);
  const NameUse use = (bytes.take() & 1) != 0 ? NameUse::deleting : NameUse::opening;
  const std::string_view name = bytes.rest();
  fuzzing::FuzzPlatform host;
  ThrowingSink sink;
  try {
    const NormalisedName result = normalise_name(name, use, host.files, sink);
    if (!result.is_device) {
      if (result.name.size() > 128) fuzzing::broken("a path longer than 128 bytes");
      // The root's separator as written: "\\" or "/".
      if (result.name.size() < 3 || result.name[1] != ':' ||
          (result.name[2] != '\\' && result.name[2] != '/')) {
        fuzzing::broken("a path without its drive and root");
      }
      if (result.has_wildcards && use == NameUse::opening) {
        fuzzing::broken("wildcards let through for opening");
      }
      for (const char c : result.name) {
        if (c >= 'a' && c <= 'z') fuzzing::broken("a lower-case letter in a path");
      }
    }
  } catch (const Raised& raised) {
    if (raised.code == 0 || raised.code > 255) fuzzing::broken("not an error number");
  }
  return 0;
}
