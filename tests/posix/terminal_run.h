// A run of the program in a real terminal (tmux), and the waits on it:
// each for what the screen, the files or the process show, with a
// deadline, never for a fixed time.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "posix/tmux_session.h"
#include "support/temp_folder.h"

namespace despacer::testing {

inline const std::string prompt = "Beliebige Taste zum Fortsetzen dr\u00fccken";

inline bool shows(const std::vector<std::string>& rows, const std::string& text) {
  for (const auto& r : rows) {
    if (r.find(text) != std::string::npos) return true;
  }
  return false;
}

// Whether `condition` comes true before `seconds` have passed.
template <typename Condition>
bool within(double seconds, Condition condition) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    sleep_seconds(0.02);
  }
  return condition();
}

inline size_t size_of(const TempFolder& folder, const std::string& name) {
  std::error_code error;
  const auto size = std::filesystem::file_size(folder / name, error);
  return error ? 0 : static_cast<size_t>(size);
}

inline std::string main_thread_file(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/" + name);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A field of /proc/<pid>/stat of the program's main thread (3: state).
inline std::string main_thread_state(pid_t pid) {
  const std::string all = main_thread_file(pid, "stat");
  const size_t close = all.rfind(')');
  return close == std::string::npos || close + 2 >= all.size() ? "" : all.substr(close + 2, 1);
}

// Whether the main thread sleeps waiting for input, past any timed
// pause (such as the one before the prompt takes a key): the kernel
// names the function it sleeps in. Where it does not say, the sleep
// alone counts.
inline bool waits_for_input(pid_t pid) {
  if (main_thread_state(pid) != "S") return false;
  return main_thread_file(pid, "wchan").find("sleep") == std::string::npos;
}

// Bytes the program has read so far, all threads together.
inline long read_bytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = 0;
  while (in >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

class TerminalRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
  TempFolder folder;

  // `arguments` for the program, run by a shell that keeps its pid and
  // the terminal's modes before and after, and its exit status.
  std::string watched_run(const std::string& arguments, const std::string& before_it = "",
                          const std::string& wrapper = "",
                          const std::string& program = DESPACER_BINARY) {
    return "trap : INT; printf '\\033[2J\\033[1;1H'; " + before_it +
           "stty -g > before; sh -c 'echo $$ > pid; exec " + wrapper + " " + program +
           " " + arguments + "'; echo $? > status; stty -g > after.tmp; mv after.tmp after";
  }
  pid_t pid() {
    EXPECT_TRUE(within(10, [&] { return !folder.read("pid").empty(); }));
    return std::stoi(folder.read("pid"));
  }
  bool status_written(double seconds = 10) {
    return within(seconds, [&] { return !folder.read("status").empty(); });
  }
  bool ended(double seconds = 10) {
    return within(seconds, [&] { return folder.exists("status") && folder.exists("after"); });
  }
  // The prompt discards what is typed before it waits: a key is pressed
  // until the run has ended.
  bool answer_prompt(TmuxSession& terminal) {
    return within(10, [&] {
      terminal.send_keys("x");
      return ended(0.3);
    });
  }
  // The output grows while the run goes on, and stays when it is paused.
  bool grows(double seconds = 10) {
    const size_t from = size_of(folder, "out.txt");
    return within(seconds, [&] { return size_of(folder, "out.txt") > from; });
  }
  bool stays(double seconds = 5) {
    return within(seconds, [&] {
      const size_t before = size_of(folder, "out.txt");
      sleep_seconds(0.3);
      return size_of(folder, "out.txt") == before;
    });
  }
};

}  // namespace despacer::testing
