// The process: its command line, its environment, a pause, and its end
// with the exit statuses that are the host's own conventions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace despacer {

class Process {
 public:
  virtual ~Process() = default;
  // What follows the program's name on the command line, as the host
  // hands it over: a host with a raw command line gives it as it is.
  virtual std::string command_tail() = 0;
  virtual std::optional<std::string> environment(std::string_view name) = 0;
  virtual void sleep_milliseconds(int milliseconds) = 0;
  // The exit status by which the host's conventions tell a run that
  // the user broke off with the break key.
  virtual int break_exit_status() = 0;
  [[noreturn]] virtual void exit(int status) = 0;
};

}  // namespace despacer
