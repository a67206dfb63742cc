/*
 * Joins the arguments into one tail at construction; environment lookups, sleeps and the exit go
 * to the C library.
 */
#include "platform/posix/process.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/posix/interrupted.h"

namespace despacer {

int signal_exit_status(int signal_number) { return 128 + signal_number; }

HostProcess::HostProcess(int argc, const char* const* argv) {
  std::signal(SIGPIPE, SIG_IGN);
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail_ += ' ';
    tail_ += argv[i];
  }
}

std::optional<std::string> HostProcess::environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  // An unset variable gives nullopt, one set to nothing an empty string.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void HostProcess::sleep_milliseconds(int milliseconds) {
  // 1500 becomes 1 second and 500000000 nanoseconds.
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // An interrupted sleep goes on with the time it has left.
  retry_interrupted([&] { return nanosleep(&left, &left); });
}

int HostProcess::break_exit_status() { return signal_exit_status(SIGINT); }

// Runs no destructors or atexit handlers: whatever must be restored or flushed comes first.
void HostProcess::exit(int status) { std::_Exit(status); }

}  // namespace despacer
