// The one way into the host: main asks for the platform of the system
// it was built for, and names no host class.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace despacer {

class HostPlatform {
 public:
  virtual ~HostPlatform() = default;
  virtual Platform& platform() = 0;
};

// The host's platform, set up for a run; the arguments are main's, for
// a host that takes its command line from them.
std::unique_ptr<HostPlatform> make_host_platform(int argc, const char* const* argv);

}  // namespace despacer
