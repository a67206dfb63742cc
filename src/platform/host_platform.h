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

// The host's platform, set up for a run.
std::unique_ptr<HostPlatform> make_host_platform();

}  // namespace despacer
