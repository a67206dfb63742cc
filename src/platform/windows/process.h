// The Windows process: its command tail, its environment, a pause and
// its exit.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <string>
#include <string_view>

#include "platform/process.h"

namespace despacer {

// The stand-in byte for a character of the command line that code page
// 850 lacks: a wildcard, which no name to open may hold (64), so that
// such a character never names another file.
inline constexpr char lacking_character = '?';

// What follows the program's name on a Windows command line, as the
// system's own start-up code finds its end: up to the closing quote when
// it begins with one, else up to the first blank or tab; the blanks and
// tabs after it go too. The rest stays as typed, quotes and all.
std::wstring_view command_tail_of(std::wstring_view command_line);

// The status of a run ended by the break key.
inline constexpr int break_status = 130;

class HostProcess final : public Process {
 public:
  HostProcess();

  // The raw command line after the program's name, in code page 850.
  std::string command_tail() override;

  std::optional<std::string> environment(std::string_view name) override;
  void sleep_milliseconds(int milliseconds) override;
  // 130, as on the POSIX host (128 and SIGINT's number), so that
  // scripts meet one status for a break on both.
  int break_exit_status() override;
  [[noreturn]] void exit(int status) override;
};

}  // namespace despacer
