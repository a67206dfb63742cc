// An in-memory process for tests: the command tail is the one it is
// given, the environment is a map, a pause is noted, and the exit throws
// ProcessExit for the test to catch.
#pragma once

#ifndef DESPACER_TESTING_LAYER
#error "the in-memory platform is for tests only"
#endif

#include <map>
#include <string>

#include "testing/memory_events.h"
#include "platform/process.h"
#include "testing/refused_allocations.h"

namespace despacer {

struct ProcessExit {
  int status;
};

class MemoryProcess final : public Process {
 public:
  explicit MemoryProcess(MemoryEvents& events) : events_(events) {}

  void set_command_tail(std::string tail) { tail_ = std::move(tail); }
  void set_break_exit_status(int status) { break_exit_status_ = status; }
  void set_environment(std::string name, std::string value) {
    environment_[std::move(name)] = std::move(value);
  }
  int slept_milliseconds() const { return slept_; }

  std::string command_tail() override { return tail_; }
  std::optional<std::string> environment(std::string_view name) override {
    const refused_allocations::OwnRecords own;
    const auto found = environment_.find(std::string(name));
    if (found == environment_.end()) return std::nullopt;
    return found->second;
  }
  void sleep_milliseconds(int milliseconds) override {
    slept_ += milliseconds;
    events_.add("slept");
  }
  int break_exit_status() override { return break_exit_status_; }
  [[noreturn]] void exit(int status) override {
    const refused_allocations::OwnRecords own;
    events_.add("exit " + std::to_string(status));
    throw ProcessExit{status};
  }

 private:
  MemoryEvents& events_;
  std::string tail_;
  // What a POSIX shell shows for a run ended by SIGINT.
  int break_exit_status_ = 130;
  std::map<std::string, std::string, std::less<>> environment_;
  int slept_ = 0;
};

}  // namespace despacer
