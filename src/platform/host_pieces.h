// A host's platform made of its pieces, the process first: it sets up
// what the other pieces rely on. Each host names its own pieces.
#pragma once

#include <utility>

#include "platform/host_platform.h"
#include "platform/platform.h"

namespace despacer {

template <typename Process, typename Console, typename Keyboard, typename Files>
class HostPieces final : public HostPlatform {
 public:
  // `process_arguments`: what the host's process is made from.
  template <typename... ProcessArguments>
  explicit HostPieces(ProcessArguments&&... process_arguments)
      : process_(std::forward<ProcessArguments>(process_arguments)...) {}

  Platform& platform() override { return platform_; }

 private:
  Process process_;
  Console console_;
  Keyboard keyboard_;
  Files files_;
  Platform platform_{files_, console_, keyboard_, process_};
};

}  // namespace despacer
