// The host process: its arguments, its environment, a pause and its
// exit.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <string>

#include "platform/process.h"

namespace despacer {

// The exit status of a process that a signal ended, as shells show it:
// 128 and the signal's number.
int signal_exit_status(int signal_number);

class HostProcess final : public Process {
 public:
  // A closed pipe on standard output must lose bytes, not end the run.
  HostProcess(int argc, const char* const* argv);

  // The arguments after the program's name, joined with single blanks:
  // what DOS would have handed over, once its blanks are squeezed.
  std::string command_tail() override { return tail_; }
  std::optional<std::string> environment(std::string_view name) override;
  void sleep_milliseconds(int milliseconds) override;
  int break_exit_status() override;
  [[noreturn]] void exit(int status) override;

 private:
  std::string tail_;
};

}  // namespace despacer
