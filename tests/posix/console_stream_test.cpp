// Standard output as a stream that takes its bytes slowly: writes that
// a signal interrupts, that the host takes only in part, or that find a
// full pipe still hand on every byte, in order.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/posix/terminal_io.h"
#include "support/temp_folder.h"

namespace despacer {
namespace {

using testing::TempFolder;

void set_blocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

std::atomic<int> interruptions{0};
void count_interruption(int) { interruptions.fetch_add(1); }

// A signal handler without SA_RESTART: a write it interrupts answers
// EINTR, or the part it had written.
class InterruptingSignal {
 public:
  InterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = count_interruption;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &saved_);
  }
  ~InterruptingSignal() { sigaction(SIGUSR1, &saved_, nullptr); }

 private:
  struct sigaction saved_ {};
};

struct WriterKind {
  const char* name;
  bool blocking;
};

void PrintTo(const WriterKind& kind, std::ostream* out) { *out << kind.name; }

class WriteFullyTest : public ::testing::TestWithParam<WriterKind> {};

// Two megabytes through a small socket buffer, read in small pieces,
// while signals rain on the writing thread.
TEST_P(WriteFullyTest, EveryByteArrivesInOrderThroughInterruptedAndPartialWrites) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  const int small = 4096;
  setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  set_blocking(ends[0], GetParam().blocking);
  std::string data(2 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);

  InterruptingSignal handler;
  interruptions = 0;
  std::atomic<bool> written{false};
  std::thread writer([&] {
    write_fully(ends[0], data);
    written = true;
    close(ends[0]);
  });
  std::thread storm([&, target = writer.native_handle()] {
    while (!written.load()) {
      pthread_kill(target, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  std::string received;
  char piece[1000];
  for (ssize_t n; (n = read(ends[1], piece, sizeof piece)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0);
    received.append(piece, static_cast<size_t>(n));
  }
  writer.join();
  storm.join();
  close(ends[1]);
  EXPECT_GT(interruptions.load(), 0);
  ASSERT_EQ(received.size(), data.size());
  EXPECT_TRUE(received == data);
}

INSTANTIATE_TEST_SUITE_P(Writers, WriteFullyTest,
                         ::testing::Values(WriterKind{"Blocking", true},
                                           WriterKind{"NonBlocking", false}),
                         [](const ::testing::TestParamInfo<WriterKind>& kind) {
                           return kind.param.name;
                         });

// Fills a pipe through `fd` (made non-blocking for it) until it takes
// no more; the bytes it put in.
size_t fill(int fd, char with) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, with);
  size_t put = 0;
  while (true) {
    const ssize_t n = write(fd, block.data(), block.size());
    if (n > 0) {
      put += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      // A pipe with less room than a block still takes single bytes.
      const ssize_t one = write(fd, block.data(), 1);
      if (one == 1) {
        ++put;
        continue;
      }
    }
    break;
  }
  fcntl(fd, F_SETFL, flags);
  return put;
}

// The program run in `folder` on a FIFO that no one writes to, so that
// it waits after its start lines; its standard output a pipe.
class StreamRun {
 public:
  // With `full_at_start` the pipe is full before the program starts.
  StreamRun(const TempFolder& folder, bool blocking_output, bool full_at_start) {
    EXPECT_EQ(pipe(pipe_), 0);
    // The smallest pipe there is: a few bytes fill it.
    fcntl(pipe_[1], F_SETPIPE_SZ, 4096);
    if (full_at_start) first_fill = fill(pipe_[1], 'P');
    if (!blocking_output) set_blocking(pipe_[1], false);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.path().c_str()) != 0) _exit(120);
      const int nothing = open("/dev/null", O_RDWR);
      dup2(nothing, 0);
      dup2(nothing, 2);
      dup2(pipe_[1], 1);
      close(pipe_[0]);
      execl(DESPACER_BINARY, DESPACER_BINARY, "feed", "out.txt", static_cast<char*>(nullptr));
      _exit(121);
    }
  }
  ~StreamRun() {
    if (pipe_[1] >= 0) close(pipe_[1]);
    close(pipe_[0]);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  StreamRun(const StreamRun&) = delete;
  StreamRun& operator=(const StreamRun&) = delete;

  pid_t pid() const { return pid_; }
  int write_end() const { return pipe_[1]; }
  // The test's own write end is closed: the end of the program's output
  // is then the end of the pipe.
  void close_write_end() {
    close(pipe_[1]);
    pipe_[1] = -1;
  }
  // Reads `bytes` at most at a time, `pause` between reads, until
  // `until` is in what was read or the pipe ends; false at the deadline.
  bool read(size_t bytes, std::chrono::microseconds pause, const std::string& until = "") {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string piece(bytes, '\0');
    while (std::chrono::steady_clock::now() < deadline) {
      if (!until.empty() && got.find(until) != std::string::npos) return true;
      pollfd ready{pipe_[0], POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      const ssize_t n = ::read(pipe_[0], piece.data(), piece.size());
      if (n == 0) return until.empty();
      if (n > 0) got.append(piece.data(), static_cast<size_t>(n));
      std::this_thread::sleep_for(pause);
    }
    return false;
  }
  int status() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string got;
  size_t first_fill = 0;

 private:
  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool reaped_ = false;
};

const std::string start_lines_end = "Output: OUT.TXT\r\n";

// An end signal that comes the moment the run has shown its start lines,
// while it goes on to its first read of a FIFO that no one writes to:
// the read must not wait for a second signal.
TEST(EndSignalBeforeTheFirstReadTest, EndsTheRunAtOnce) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    TempFolder folder;
    ASSERT_EQ(mkfifo((folder / "feed").c_str(), 0600), 0);
    StreamRun run(folder, true, false);
    run.close_write_end();
    ASSERT_TRUE(run.read(4096, std::chrono::microseconds(0), start_lines_end));
    kill(run.pid(), SIGTERM);
    ASSERT_TRUE(run.read(4096, std::chrono::microseconds(0))) << "attempt " << attempt;
    EXPECT_EQ(run.status(), 143);
  }
}

class SlowReaderTest : public ::testing::TestWithParam<WriterKind> {
 protected:
  void SetUp() override { ASSERT_EQ(mkfifo((folder / "feed").c_str(), 0600), 0); }
  TempFolder folder;
};

// A reader that takes a few bytes at a time from a pipe that is full
// whenever the program writes, and a storm of end signals while it
// writes its report: what arrives is what a quick reader gets from one
// end signal, every byte in order.
TEST_P(SlowReaderTest, GetsEveryByteOfTheStartLinesAndTheReport) {
  std::string quick;
  {
    StreamRun run(folder, true, false);
    run.close_write_end();
    ASSERT_TRUE(run.read(4096, std::chrono::microseconds(0), start_lines_end));
    kill(run.pid(), SIGTERM);
    ASSERT_TRUE(run.read(4096, std::chrono::microseconds(0)));
    EXPECT_EQ(run.status(), 143);
    quick = run.got;
  }
  ASSERT_NE(quick.find(start_lines_end), std::string::npos);
  std::filesystem::remove(folder / "out.txt");

  StreamRun run(folder, GetParam().blocking, true);
  ASSERT_TRUE(run.read(7, std::chrono::microseconds(200), start_lines_end));
  // The program waits for the FIFO now; its report finds the pipe full.
  const size_t second_fill = fill(run.write_end(), 'Q');
  run.close_write_end();
  std::atomic<bool> read_all{false};
  std::thread storm([&] {
    while (!read_all.load()) {
      kill(run.pid(), SIGTERM);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  const bool ended = run.read(5, std::chrono::microseconds(100));
  read_all = true;
  storm.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(run.status(), 143);
  const size_t first_fill = run.first_fill;
  const size_t split = quick.find(start_lines_end) + start_lines_end.size();
  const std::string expected = std::string(first_fill, 'P') + quick.substr(0, split) +
                               std::string(second_fill, 'Q') + quick.substr(split);
  EXPECT_EQ(run.got.size(), expected.size());
  EXPECT_TRUE(run.got == expected) << run.got.substr(first_fill);
}

INSTANTIATE_TEST_SUITE_P(Pipes, SlowReaderTest,
                         ::testing::Values(WriterKind{"Blocking", true},
                                           WriterKind{"NonBlocking", false}),
                         [](const ::testing::TestParamInfo<WriterKind>& kind) {
                           return kind.param.name;
                         });

}  // namespace
}  // namespace despacer
