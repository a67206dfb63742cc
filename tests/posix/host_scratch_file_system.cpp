// The POSIX host's scratch file system for the file-system contract: a
// fresh folder under the temporary folder, gone with all it holds after
// the test; a small disk is a tmpfs, which only root may mount.
#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/posix/file_system.h"
#include "support/scratch_file_system.h"

namespace despacer::testing {
namespace {

namespace fs = std::filesystem;

// A name that is a DOS name of its own, so that other folders made
// beside it never change how it is found.
fs::path make_scratch_folder() {
  std::string pattern = (fs::temp_directory_path() / "dcXXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

class HostScratch final : public ScratchFileSystem {
 public:
  HostScratch() : folder_(make_scratch_folder()), files_(folder_.string()) {}
  ~HostScratch() override {
    if (!disk_.empty()) umount2(disk_.c_str(), MNT_DETACH);
    for (const fs::path& locked : unlistable_) chmod(locked.c_str(), 0755);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  FileSystem& files() override { return files_; }
  FileSystem& files_in(std::string_view name, bool every_folder_listed) override {
    other_ = std::make_unique<HostFileSystem>((folder_ / name).string());
    other_->prove_names_by_look_up(!every_folder_listed);
    return *other_;
  }
  void make_folder(std::string_view name) override { fs::create_directories(folder_ / name); }
  void make_file(std::string_view name, std::string_view bytes, bool read_only) override {
    const fs::path path = folder_ / name;
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (read_only) {
      fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
  }
  bool make_link(std::string_view name, std::string_view existing) override {
    return link((folder_ / existing).c_str(), (folder_ / name).c_str()) == 0;
  }
  void replace_file(std::string_view name, std::string_view bytes) override {
    const std::string beside = std::string(name) + ".new";
    make_file(beside, bytes, false);
    fs::rename(folder_ / beside, folder_ / name);
  }
  bool replace_with_link(std::string_view name, std::string_view existing) override {
    const std::string beside = std::string(name) + ".new";
    if (!make_link(beside, existing)) return false;
    fs::rename(folder_ / beside, folder_ / name);
    return true;
  }
  std::unique_ptr<FileSystem> another_run() override {
    return std::make_unique<HostFileSystem>(folder_.string());
  }
  std::optional<std::string> contents(std::string_view name) override {
    std::ifstream in(folder_ / name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> host_names(std::string_view folder) override {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_ / folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // In a child process that has made a session of its own, as setsid
  // does: it has no controlling terminal, whatever the test's own is.
  std::optional<std::string> without_console(
      const std::function<std::string(FileSystem&)>& step) override {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child < 0) {
      close(pipe_ends[0]);
      close(pipe_ends[1]);
      return std::nullopt;
    }
    if (child == 0) {
      close(pipe_ends[0]);
      if (setsid() < 0) _exit(2);
      const std::string found = step(files_);
      size_t sent = 0;
      while (sent < found.size()) {
        const ssize_t n = write(pipe_ends[1], found.data() + sent, found.size() - sent);
        if (n <= 0) _exit(3);
        sent += static_cast<size_t>(n);
      }
      _exit(0);
    }
    close(pipe_ends[1]);
    std::string found;
    char block[256];
    ssize_t n = 0;
    while ((n = read(pipe_ends[0], block, sizeof block)) != 0) {
      if (n > 0) found.append(block, static_cast<size_t>(n));
      else if (errno != EINTR) break;
    }
    close(pipe_ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return found;
  }
  bool make_unlistable(std::string_view name) override {
    const fs::path locked = folder_ / name;
    if (chmod(locked.c_str(), 0311) != 0) return false;
    unlistable_.push_back(locked);
    DIR* listing = opendir(locked.c_str());
    if (listing == nullptr) return true;
    closedir(listing);  // root lists it all the same
    return false;
  }
  bool make_small_disk(std::string_view name, uint64_t bytes) override {
    if (geteuid() != 0) return false;
    const fs::path disk = folder_ / name;
    fs::create_directory(disk);
    const std::string options = "size=" + std::to_string(bytes);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    disk_ = disk.string();
    return true;
  }

 private:
  fs::path folder_;
  HostFileSystem files_;
  std::unique_ptr<HostFileSystem> other_;
  std::string disk_;
  std::vector<fs::path> unlistable_;
};

}  // namespace

std::unique_ptr<ScratchFileSystem> make_host_scratch_file_system() {
  return std::make_unique<HostScratch>();
}

}  // namespace despacer::testing
