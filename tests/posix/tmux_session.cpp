/*
 * Runs tmux by shell commands, each sent to a server of the object's own, named by socket_ from
 * the process id and the object's address. The constructor starts a pane that waits for Enter,
 * settles its size and only then lets the command go. Keys and screen reads go to that pane until
 * the destructor ends the server.
 */
#include "posix/tmux_session.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace despacer::testing {
namespace {

// A quote inside closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

}  // namespace

std::string run_command(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  pclose(pipe);
  return output;
}

void sleep_seconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool TmuxSession::available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TmuxSession::TmuxSession(const std::string& directory, const std::string& command)
    : socket_("despacer-test-" + std::to_string(getpid()) + "-" +
              std::to_string(reinterpret_cast<uintptr_t>(this))) {
  // The pane waits for a line before it runs the command, so that the
  // status line is gone and the size is final when the program starts.
  const std::string script =
      "cd " + quoted(directory) + " && read go && " + command + "; sleep 600";
  // Quoted twice, as two shells take it apart: the one behind popen, then the one tmux starts.
  tmux("-f /dev/null new-session -d -x 80 -y 25 -s main " + quoted("sh -c " + quoted(script)) +
       " \\; set-option -g status off \\; set-option -g remain-on-exit on");
  tmux("resize-window -t main -x 80 -y 25 2>/dev/null");
  // The pane has its final size once tmux says so.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (tmux("display-message -p -t main '#{pane_width}x#{pane_height}'") != "80x25\n" &&
         std::chrono::steady_clock::now() < deadline) {
    sleep_seconds(0.02);
  }
  tmux("send-keys -t main Enter");
}

TmuxSession::~TmuxSession() { tmux("kill-server 2>/dev/null"); }

std::string TmuxSession::tmux(const std::string& arguments) {
  return run_command("TERM=xterm-256color tmux -L " + socket_ + " " + arguments + " 2>&1");
}

void TmuxSession::send_keys(const std::string& keys) { tmux("send-keys -t main " + keys); }

std::vector<std::string> TmuxSession::screen() {
  std::istringstream lines(tmux("capture-pane -p -t main"));
  std::vector<std::string> rows;
  for (std::string row; std::getline(lines, row);) rows.push_back(row);
  // Makes rows[24] valid even when the capture failed or came back shorter.
  rows.resize(25);
  return rows;
}

}  // namespace despacer::testing
