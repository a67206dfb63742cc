/*
 * Starts the program by fork and exec with the descriptors, limits and signal state a test asked
 * for, then follows it by polling. The constructor returns in the parent as soon as the fork is
 * made, so failures in the child's setup show only as its exit status. Once wait_for_end has
 * collected the child, ended_ keeps later calls from signalling or waiting for that process number
 * again.
 */
#include "posix/child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace despacer::testing {

ChildRun::ChildRun(const ChildSetup& setup) {
  // Everything the child needs is made before the fork: between fork and
  // exec it only makes system calls.
  std::vector<std::string> words = setup.wrapper;
  words.push_back(DESPACER_BINARY);
  words.insert(words.end(), setup.arguments.begin(), setup.arguments.end());
  std::vector<char*> argv;
  // These pointers refer to the strings in words, which must not change from here to the exec. The
  // first word is the wrapper's path if there is one, and execv does not search PATH for it.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string console = setup.directory + "/" + setup.console_file;
  const std::string directory = setup.directory;
  // Emptied here, not in the child: a child killed before it opens the
  // file must not leave an earlier run's console to be read as its own.
  std::ofstream(console, std::ios::trunc).close();
  const std::string error =
      setup.error_file.empty() ? console : setup.directory + "/" + setup.error_file;
  if (!setup.error_file.empty()) std::ofstream(error, std::ios::trunc).close();

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The child leaves by _exit, so that the parent's exit handlers and buffered output do not run
    // a second time. The codes 120, 121, 122 and 127 tell which step failed.
    if (chdir(directory.c_str()) != 0) _exit(120);
    const int null_fd = open("/dev/null", O_RDONLY);
    // Both descriptors append, so when output and error share one file neither overwrites the
    // other's text.
    const int console_fd = open(console.c_str(), O_WRONLY | O_APPEND);
    const int error_fd = open(error.c_str(), O_WRONLY | O_APPEND);
    if (null_fd < 0 || console_fd < 0 || error_fd < 0) _exit(121);
    dup2(null_fd, 0);
    dup2(console_fd, 1);
    dup2(error_fd, 2);
    close(null_fd);
    close(console_fd);
    close(error_fd);
    if (setup.close_input) close(0);
    if (setup.close_output) close(1);
    if (setup.close_error) close(2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    // Set after the files are open, so that a low limit on descriptors cannot stop the setup
    // itself.
    for (const auto& [resource, value] : setup.limits) {
      const rlimit limit{value, value};
      if (setrlimit(resource, &limit) != 0) _exit(122);
    }
    // An ignored signal stays ignored across exec, so whatever the test runner ignores is undone
    // first; the setup's own list comes after and wins.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) {
      sigaction(s, &standard, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int s : setup.ignored_signals) sigaction(s, &ignore, nullptr);
    // The signal mask is inherited too. It is emptied before the waiting signal is blocked, so
    // that this one alone is held.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (setup.waiting_signal != 0) {
      sigset_t held;
      sigemptyset(&held);
      sigaddset(&held, setup.waiting_signal);
      sigprocmask(SIG_BLOCK, &held, nullptr);
      // Raised while blocked, the signal stays pending, and both the mask and the pending signal
      // pass through exec to the program.
      raise(setup.waiting_signal);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
}

// A child not yet collected is killed and waited for, so that no process or zombie outlives the
// test.
ChildRun::~ChildRun() {
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

void ChildRun::send(int signal_number) {
  if (!ended_) kill(pid_, signal_number);
}

// Asks at least once before looking at the clock, so a wait of 0 seconds still notices a child
// that has ended. After the end it returns true at once.
bool ChildRun::wait_for_end(double seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!ended_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      ended_ = true;
      if (WIFEXITED(status)) exit_status_ = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) killed_by_ = WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool ChildRun::sleeping() {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  // The state letter follows the command name, which stands in parentheses and may itself hold a
  // ')', hence the search from the back: in "12 (a) b) S 1" the last one counts. An unreadable
  // file gives an empty text and false.
  const size_t close = all.rfind(')');
  return close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'S';
}

}  // namespace despacer::testing
