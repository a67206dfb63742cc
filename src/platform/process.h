// The process: its environment, a pause, and its end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace despacer {

class Process {
 public:
  virtual ~Process() = default;
  virtual std::optional<std::string> environment(std::string_view name) = 0;
  virtual void sleep_milliseconds(int milliseconds) = 0;
  [[noreturn]] virtual void exit(int status) = 0;
};

}  // namespace despacer
