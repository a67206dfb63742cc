// A small file system of a chosen kind, mounted for one test: an image
// file in a fresh folder under the temporary folder, attached to the
// first free loop device (so that tests running at once never share
// one), made with its mkfs, mounted in the same folder, and filled with
// ballast to leave a chosen room free. tmpfs needs no image. Unmounted,
// detached and removed on every end of the test. Root only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace despacer::testing {

enum class ImageKind { ext4, xfs, btrfs, btrfs_mixed, tmpfs };

const char* name_of(ImageKind kind);

class LoopImage {
 public:
  explicit LoopImage(ImageKind kind);
  ~LoopImage();
  LoopImage(const LoopImage&) = delete;
  LoopImage& operator=(const LoopImage&) = delete;

  // Why no image can be had here (not root, no loop device, no mkfs), or
  // empty when it is mounted.
  const std::string& unavailable() const { return unavailable_; }

  // The mounted file system.
  const std::filesystem::path& root() const { return mount_point_; }
  // A folder beside the mount, on the temporary folder's file system.
  const std::filesystem::path& outside() const { return folder_; }

  // Fills the file system with one ballast file until about `bytes` are
  // left; where the file system keeps more back, it leaves what it can.
  void leave_free(uint64_t bytes);
  void remove_ballast();
  // Waits, up to a deadline, until at least `bytes` are free: XFS and
  // btrfs give back the room of a removed file in the background.
  bool wait_for_free(uint64_t bytes) const;
  uint64_t free_bytes() const;
  // Unmounts and mounts again, so that what is read next comes from the
  // device and not from the page cache; false where it cannot (tmpfs
  // keeps its files only while mounted, and is left as it is).
  bool remount();
  // Writes everything out and waits for it.
  void sync() const;

 private:
  ImageKind kind_;
  std::filesystem::path folder_;
  std::filesystem::path mount_point_;
  std::string device_;
  bool mounted_ = false;
  std::string unavailable_;
};

// Runs a command through the shell; its exit status, or -1 when a signal
// ended it.
int shell(const std::string& command);
// A path quoted for the shell.
std::string quoted(const std::filesystem::path& path);

}  // namespace despacer::testing
