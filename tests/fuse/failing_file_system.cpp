// A read-only FUSE file system of one file, in.txt, whose reads fail at
// a chosen byte, for the tests of read errors on a real host:
//
//   despacer_failing_fuse SOURCE FAILING_BYTE FAILURES MOST_PER_READ MOUNT_POINT
//
// in.txt holds the bytes of SOURCE. A read that would take byte
// FAILING_BYTE (-1: none) brings the bytes before it, and the read that
// then starts there fails with EIO; FAILURES such reads fail (-1: all).
// Each read brings at most MOST_PER_READ bytes (0: as many as asked).
// Reads are passed straight to the program (direct I/O): no page cache
// and no read-ahead of the kernel's stand between, so the sizes it asks
// and gets are those it reads. Runs in the foreground until SIGTERM,
// then unmounts.
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr const char* file_path = "/in.txt";

std::string bytes;
int64_t failing_byte = -1;
int failures = 0;
size_t most_per_read = 0;

int get_attributes(const char* path, struct stat* facts, fuse_file_info*) {
  std::memset(facts, 0, sizeof *facts);
  if (std::strcmp(path, "/") == 0) {
    facts->st_mode = S_IFDIR | 0755;
    facts->st_nlink = 2;
    return 0;
  }
  if (std::strcmp(path, file_path) != 0) return -ENOENT;
  facts->st_mode = S_IFREG | 0444;
  facts->st_nlink = 1;
  facts->st_size = static_cast<off_t>(bytes.size());
  return 0;
}

int read_folder(const char* path, void* into, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(into, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(into, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(into, file_path + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int open_file(const char* path, fuse_file_info* file) {
  if (std::strcmp(path, file_path) != 0) return -ENOENT;
  if ((file->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
  file->direct_io = 1;
  return 0;
}

int read_file(const char*, char* into, size_t size, off_t offset, fuse_file_info*) {
  const auto at = static_cast<uint64_t>(offset);
  if (at >= bytes.size()) return 0;
  size_t count = std::min<uint64_t>(size, bytes.size() - at);
  if (most_per_read > 0) count = std::min(count, most_per_read);
  if (failing_byte >= 0 && failures != 0) {
    const auto failing = static_cast<uint64_t>(failing_byte);
    if (failing == at) {
      if (failures > 0) --failures;
      return -EIO;
    }
    if (failing > at && failing - at < count) count = static_cast<size_t>(failing - at);
  }
  std::memcpy(into, bytes.data() + at, count);
  return static_cast<int>(count);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s SOURCE FAILING_BYTE FAILURES MOST_PER_READ MOUNT_POINT\n",
                 argv[0]);
    return 2;
  }
  std::ifstream source(argv[1], std::ios::binary);
  if (!source) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 2;
  }
  bytes.assign(std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>());
  failing_byte = std::strtoll(argv[2], nullptr, 10);
  failures = std::atoi(argv[3]);
  most_per_read = std::strtoull(argv[4], nullptr, 10);

  fuse_operations operations{};
  operations.getattr = get_attributes;
  operations.readdir = read_folder;
  operations.open = open_file;
  operations.read = read_file;
  char foreground[] = "-f";
  char single_thread[] = "-s";
  char* fuse_arguments[] = {argv[0], foreground, single_thread, argv[5], nullptr};
  return fuse_main(4, fuse_arguments, &operations, nullptr);
}
