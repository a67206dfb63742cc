#include "platform/posix/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

namespace despacer {

HostProcess::HostProcess() { std::signal(SIGPIPE, SIG_IGN); }

std::optional<std::string> HostProcess::environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void HostProcess::sleep_milliseconds(int milliseconds) {
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void HostProcess::exit(int status) { std::_Exit(status); }

}  // namespace despacer
