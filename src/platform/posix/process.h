// The host process: its environment, a pause and its exit.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include "platform/process.h"

namespace despacer {

class HostProcess final : public Process {
 public:
  // A closed pipe on standard output must lose bytes, not end the run.
  HostProcess();

  std::optional<std::string> environment(std::string_view name) override;
  void sleep_milliseconds(int milliseconds) override;
  [[noreturn]] void exit(int status) override;
};

}  // namespace despacer
