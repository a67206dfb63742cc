// Feeds a file into the pipe on standard output without copying it
// through this process: splice(2) moves the file's pages into the pipe,
// so that the reader at the other end is the only one that copies. The
// producer that a pipe's reader is measured against at its fastest.
//
//   despacer_splice_feed FILE | despacer /dev/stdin out.txt
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: despacer_splice_feed FILE > PIPE\n");
    return 2;
  }
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    std::perror(argv[1]);
    return 1;
  }
  while (true) {
    const ssize_t moved =
        splice(in, nullptr, STDOUT_FILENO, nullptr, 1 << 20, SPLICE_F_MOVE | SPLICE_F_MORE);
    if (moved == 0) return 0;
    if (moved < 0 && errno != EINTR) {
      std::perror("splice");
      return 1;
    }
  }
}
