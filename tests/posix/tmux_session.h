// A real terminal for tests: a detached tmux session of a fixed size,
// typed into with send-keys and read with capture-pane.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace despacer::testing {

class TmuxSession {
 public:
  static bool available();

  // Starts `command` (run by sh in `directory`) in an 80 x 25 terminal
  // with no status line. The command starts only once the terminal has
  // its size.
  TmuxSession(const std::string& directory, const std::string& command);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux key names: "C-c", "C-s", "Space", "x".
  void send_keys(const std::string& keys);
  // The screen, one string a row, as UTF-8.
  std::vector<std::string> screen();
  // Waits until `predicate` holds for the screen, or `seconds` pass.
  template <typename Predicate>
  bool wait_for(Predicate predicate, double seconds = 10);

 private:
  std::string tmux(const std::string& arguments);
  std::string socket_;
};

std::string run_command(const std::string& command);
void sleep_seconds(double seconds);

template <typename Predicate>
bool TmuxSession::wait_for(Predicate predicate, double seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate(screen())) return true;
    sleep_seconds(0.05);
  }
  return predicate(screen());
}

}  // namespace despacer::testing
