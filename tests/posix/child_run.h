// The real program started as a child process under conditions a test
// sets: closed standard descriptors, resource limits, a signal already
// waiting when it starts. Its console (standard output and error) goes
// to a file.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace despacer::testing {

struct ChildSetup {
  ChildSetup(std::string in_directory, std::vector<std::string> with_arguments)
      : directory(std::move(in_directory)), arguments(std::move(with_arguments)) {}

  std::string directory;
  std::vector<std::string> arguments;
  // A program that runs the program, and its arguments before it (a
  // tracer that delays a call); its path in full.
  std::vector<std::string> wrapper;
  // Where standard output and standard error go, in `directory`.
  std::string console_file = "console.out";
  // Where standard error goes instead, in `directory`; empty: with
  // standard output.
  std::string error_file;
  bool close_input = false;
  bool close_output = false;
  bool close_error = false;
  std::vector<std::pair<int, rlim_t>> limits;
  // Raised while held, so that it waits for the program when it starts.
  int waiting_signal = 0;
  // Ignored when it starts, as nohup or a shell's `trap ''` leaves them.
  std::vector<int> ignored_signals;
};

class ChildRun {
 public:
  explicit ChildRun(const ChildSetup& setup);
  ~ChildRun();
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  pid_t pid() const { return pid_; }
  void send(int signal_number);
  // Waits up to `seconds` for the end; false while it still runs.
  bool wait_for_end(double seconds = 10);
  // True while the process sleeps (waits in a call), from /proc.
  bool sleeping();
  // The exit status, or -1 when a signal killed it.
  int exit_status() const { return exit_status_; }
  int killed_by() const { return killed_by_; }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int exit_status_ = -1;
  int killed_by_ = 0;
};

}  // namespace despacer::testing
