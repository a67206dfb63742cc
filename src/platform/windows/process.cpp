/*
 * Reads the command tail and environment values from Windows as UTF-16 and hands them on as code
 * page 850 bytes, with lacking_character put in for what that page lacks; it also pauses and ends
 * the process.
 */
#include "platform/windows/process.h"

#include <windows.h>

#include "platform/windows/code_page.h"

namespace despacer {

std::wstring_view command_tail_of(std::wstring_view command_line) {
  size_t at = 0;
  if (!command_line.empty() && command_line.front() == L'"') {
    // For "a b" /x the closing quote is at 4 and the tail starts at 6; without a closing quote the
    // tail is empty.
    const size_t closing = command_line.find(L'"', 1);
    at = closing == std::wstring_view::npos ? command_line.size() : closing + 1;
  } else {
    while (at < command_line.size() && command_line[at] != L' ' && command_line[at] != L'\t') {
      ++at;
    }
  }
  while (at < command_line.size() && (command_line[at] == L' ' || command_line[at] == L'\t')) {
    ++at;
  }
  return command_line.substr(at);
}

HostProcess::HostProcess() {
  // A failing medium is reported to the program, never in a window of
  // the system's own.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::string HostProcess::command_tail() {
  const wchar_t* line = GetCommandLineW();
  if (line == nullptr) return {};
  return to_cp850(command_tail_of(line), lacking_character).bytes;
}

std::optional<std::string> HostProcess::environment(std::string_view name) {
  const std::wstring wide_name = from_cp850(name);
  SetLastError(ERROR_SUCCESS);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  // The first size counts the closing null, this one does not: AB gives 3, then 2. A value that
  // grew between the calls gives got >= size and comes back empty.
  value.resize(got < size ? got : 0);
  return to_cp850(value, lacking_character).bytes;
}

void HostProcess::sleep_milliseconds(int milliseconds) {
  // Unchecked, -1 would become 0xFFFFFFFF, which Sleep takes as forever.
  Sleep(static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds));
}

int HostProcess::break_exit_status() { return break_status; }

void HostProcess::exit(int status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace despacer
