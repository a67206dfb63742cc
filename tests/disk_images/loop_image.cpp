/*
 * Builds a scratch file system through the mkfs and losetup tools and direct mount calls, then
 * fills and empties it on request. The constructor takes its steps in order and stops at the first
 * that fails, with the reason in unavailable_; folder_, device_ and mounted_ record how far it
 * came, and the destructor undoes what they record. The first mount goes through remount() too.
 * leave_free() and remove_ballast() work on one file under the mount point.
 */
#include "disk_images/loop_image.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace despacer::testing {
namespace {

namespace fs = std::filesystem;

struct KindFacts {
  const char* name;
  const char* mkfs;  // the command that makes it on the image, or null
  uint64_t image_size;
};

// The smallest sizes each mkfs takes without complaint.
KindFacts facts_of(ImageKind kind) {
  switch (kind) {
    case ImageKind::ext4: return {"ext4", "mkfs.ext4 -q -F -m 0", 32u << 20};
    case ImageKind::xfs: return {"xfs", "mkfs.xfs -q -f", 300u << 20};
    case ImageKind::btrfs: return {"btrfs", "mkfs.btrfs -q -f", 128u << 20};
    case ImageKind::btrfs_mixed: return {"btrfs_mixed", "mkfs.btrfs -q -f --mixed", 48u << 20};
    case ImageKind::tmpfs: return {"tmpfs", nullptr, 8u << 20};
  }
  return {"?", nullptr, 0};
}

// The first line a command prints.
std::string first_line_of(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char line[512] = {};
  std::string got = fgets(line, sizeof line, pipe) != nullptr ? line : "";
  pclose(pipe);
  while (!got.empty() && (got.back() == '\n' || got.back() == '\r')) got.pop_back();
  return got;
}

// The tool name goes into the command unquoted, so it must be a plain word.
bool found(const std::string& tool) {
  return shell("command -v " + tool + " >/dev/null 2>&1 || test -x /usr/sbin/" + tool +
               " || test -x /sbin/" + tool) == 0;
}

}  // namespace

const char* name_of(ImageKind kind) { return facts_of(kind).name; }

int shell(const std::string& command) {
  // mkfs and losetup live in sbin, which an ordinary PATH may lack.
  const std::string with_path = "PATH=\"$PATH:/usr/sbin:/sbin\"; " + command;
  const int status = std::system(with_path.c_str());
  // system() gives a wait status, not an exit code: on Linux an exit with 3 arrives as 768.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string quoted(const fs::path& path) {
  std::string out = "'";
  for (const char c : path.string()) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote
      // added and a new string opened: a'b becomes 'a'\''b'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

LoopImage::LoopImage(ImageKind kind) : kind_(kind) {
  const KindFacts facts = facts_of(kind);
  if (geteuid() != 0) {
    unavailable_ = "mounting a file system needs root";
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "diXXXXXX").string();
  // mkdtemp writes the chosen name over the X's in pattern itself. A throw here runs no
  // destructor, but nothing has been made yet.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  mount_point_ = folder_ / "mnt";
  fs::create_directory(mount_point_);
  if (kind == ImageKind::tmpfs) {
    const std::string options = "size=" + std::to_string(facts.image_size);
    if (mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      unavailable_ = std::string("tmpfs cannot be mounted: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    return;
  }
  // The command up to its first blank, such as mkfs.ext4. tmpfs must have returned by now: its
  // mkfs is null, which std::string cannot take.
  const std::string mkfs_tool = std::string(facts.mkfs).substr(0, std::string(facts.mkfs).find(' '));
  if (!found("losetup") || !found(mkfs_tool)) {
    unavailable_ = "losetup or " + mkfs_tool + " is not installed";
    return;
  }
  if (access("/dev/loop-control", R_OK | W_OK) != 0) {
    unavailable_ = "no loop devices here (/dev/loop-control)";
    return;
  }
  const fs::path image = folder_ / "image";
  {
    const int fd = ::open(image.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(facts.image_size)) != 0) {
      if (fd >= 0) ::close(fd);
      unavailable_ = "no room for an image in the temporary folder";
      return;
    }
    ::close(fd);
  }
  if (shell(std::string(facts.mkfs) + " " + quoted(image) + " >/dev/null 2>&1") != 0) {
    unavailable_ = std::string(facts.mkfs) + " failed on the image";
    return;
  }
  // The first free device, found and attached in one step.
  device_ = first_line_of("PATH=\"$PATH:/usr/sbin:/sbin\" losetup -f --show " + quoted(image) +
                          " 2>/dev/null");
  // Anything but a device path is dropped, so that the destructor does not try to detach it.
  if (device_.rfind("/dev/", 0) != 0) {
    device_.clear();
    unavailable_ = "no free loop device could be attached";
    return;
  }
  if (!remount()) unavailable_ = "the image on " + device_ + " cannot be mounted";
}

LoopImage::~LoopImage() {
  // Taken down in reverse order, since the mount keeps the device busy. If the mount is busy too,
  // a lazy detach still takes it out of the folder tree before remove_all walks there.
  if (mounted_ && umount(mount_point_.c_str()) != 0) umount2(mount_point_.c_str(), MNT_DETACH);
  if (!device_.empty()) shell("losetup -d " + quoted(fs::path(device_)) + " >/dev/null 2>&1");
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

bool LoopImage::remount() {
  if (kind_ == ImageKind::tmpfs) return false;
  if (mounted_) {
    if (umount(mount_point_.c_str()) != 0) return false;
    // Cleared before the new mount: if that fails, the destructor must not unmount a bare folder.
    mounted_ = false;
  }
  const char* type = kind_ == ImageKind::ext4 ? "ext4" : kind_ == ImageKind::xfs ? "xfs" : "btrfs";
  if (mount(device_.c_str(), mount_point_.c_str(), type, 0, nullptr) != 0) return false;
  mounted_ = true;
  return true;
}

void LoopImage::sync() const {
  const int fd = ::open(mount_point_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  syncfs(fd);
  ::close(fd);
}

uint64_t LoopImage::free_bytes() const {
  struct statvfs room {};
  if (statvfs(mount_point_.c_str(), &room) != 0) return 0;
  // Widened before the product, so that it is taken in 64 bits. The 0 for a failed statvfs makes
  // leave_free() stop and wait_for_free() go on waiting.
  return static_cast<uint64_t>(room.f_bavail) * room.f_frsize;
}

void LoopImage::leave_free(uint64_t bytes) {
  sync();
  const fs::path ballast = mount_point_ / "ballast";
  const int fd = ::open(ballast.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // In steps, each as large as what is still to fill, halved where the
  // file system refuses it: btrfs keeps back room that it still counts
  // as free.
  uint64_t step = 64u << 20;
  while (step >= 4096) {
    sync();
    const uint64_t free = free_bytes();
    if (free < bytes + 4096) break;
    // The check above keeps free - bytes from wrapping. With 100 MiB free and 1 MiB to leave, the
    // first step takes 64 MiB and the next about 35.
    const uint64_t want = std::min(step, free - bytes);
    struct stat now {};
    fstat(fd, &now);
    // Mode 0 also extends the file, so the size read on the next turn is where the next piece
    // begins. Once halving brings the step below 4096, the loop gives up.
    if (fallocate(fd, 0, now.st_size, static_cast<off_t>(want)) != 0) step /= 2;
  }
  ::close(fd);
  sync();
}

bool LoopImage::wait_for_free(uint64_t bytes) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (free_bytes() < bytes) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void LoopImage::remove_ballast() {
  std::error_code ignored;
  fs::remove(mount_point_ / "ballast", ignored);
  sync();
}

}  // namespace despacer::testing
