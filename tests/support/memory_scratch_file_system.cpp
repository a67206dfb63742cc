/*
 * Keeps a scratch folder for tests wholly in memory, as C:\SCRATCH on a single MemoryFileSystem.
 * The constructor makes the folder and enters it; the calls that prepare files, folders and links
 * turn their names into full paths below it. They act on the same object that files() hands out,
 * so there is no second state to keep in step.
 */
#include "support/scratch_file_system.h"

#include <algorithm>

#include "testing/memory_file_system.h"

namespace despacer::testing {
namespace {

class MemoryScratch final : public ScratchFileSystem {
 public:
  MemoryScratch() {
    files_.add_folder("C:\\SCRATCH");
    files_.set_current_directory("SCRATCH");
    files_.add_device("NUL");
  }

  FileSystem& files() override { return files_; }
  // Returns the same object as files(), moved to another current directory, so references handed
  // out earlier see the move too. The name "a/b" becomes SCRATCH\a\b, and the flag is passed on
  // inverted.
  FileSystem& files_in(std::string_view name, bool every_folder_listed) override {
    std::string directory = "SCRATCH\\" + std::string(name);
    std::replace(directory.begin(), directory.end(), '/', '\\');
    files_.set_current_directory(directory);
    files_.prove_names_by_look_up(!every_folder_listed);
    return files_;
  }
  void make_folder(std::string_view name) override { files_.add_folder(path(name)); }
  void make_file(std::string_view name, std::string_view bytes, bool read_only) override {
    files_.add_file(path(name), bytes, read_only);
  }
  bool make_link(std::string_view name, std::string_view existing) override {
    files_.add_link(path(name), path(existing));
    return true;
  }
  void replace_file(std::string_view name, std::string_view bytes) override {
    files_.add_file(path(name), bytes);
  }
  bool replace_with_link(std::string_view name, std::string_view existing) override {
    files_.add_link(path(name), path(existing));
    return true;
  }
  std::unique_ptr<FileSystem> another_run() override { return files_.another_run(); }
  std::optional<std::string> contents(std::string_view name) override {
    return files_.contents(path(name));
  }
  std::vector<std::string> host_names(std::string_view folder) override {
    return files_.host_names(path(folder));
  }
  // No CON device is added here: a name with no device behind it is a
  // unit that is not there, as the hosts make CON without a console.
  std::optional<std::string> without_console(
      const std::function<std::string(FileSystem&)>& step) override {
    // The result of the step is always present, never nullopt.
    return step(files_);
  }
  bool make_unlistable(std::string_view name) override {
    files_.refuse_listing(path(name));
    return true;
  }
  // The free space is set without a path, so it holds for the file system as a whole and not just
  // for the named folder.
  bool make_small_disk(std::string_view name, uint64_t bytes) override {
    files_.add_folder(path(name));
    files_.set_free_space(bytes);
    return true;
  }

 private:
  // An empty name gives C:\SCRATCH itself, without a trailing backslash; "a.txt" gives
  // C:\SCRATCH\a.txt.
  static std::string path(std::string_view name) {
    std::string full = "C:\\SCRATCH";
    if (!name.empty()) {
      full += '\\';
      full += name;
    }
    return full;
  }

  MemoryFileSystem files_;
};

}  // namespace

std::unique_ptr<ScratchFileSystem> make_memory_scratch_file_system() {
  return std::make_unique<MemoryScratch>();
}

}  // namespace despacer::testing
