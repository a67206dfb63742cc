// Sizes and positions are 64 bits even on a 32-bit host.
#define _FILE_OFFSET_BITS 64

#include "platform/posix/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/ascii_case.h"
#include "platform/posix/devices.h"
#include "platform/posix/started_with.h"
#include "platform/posix/error_map.h"
#include "platform/posix/interrupted.h"
#include "platform/posix/open_file.h"

namespace despacer {
namespace {

// "." and ".." taken out, no doubled or trailing "/"; "" when `path` is
// not absolute.
std::string tidy_host_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return {};
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string tidy;
  for (std::string_view part : parts) {
    tidy += '/';
    tidy += part;
  }
  return tidy.empty() ? "/" : tidy;
}

std::optional<std::string> process_working_directory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

std::optional<std::string> absolute_working_directory(const std::string& given) {
  if (!given.empty() && given.front() == '/') return tidy_host_path(given);
  auto process = process_working_directory();
  if (!process || process->front() != '/') return std::nullopt;
  return tidy_host_path(given.empty() ? *process : *process + "/" + given);
}

std::string_view last_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

bool all_digits(std::string_view text) {
  return !text.empty() && text.size() <= 9 &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether `folder` is the process's own folder of descriptors, by any
// path (/dev/fd, /proc/self/fd, /proc/<pid>/fd, a thread's, a link to
// one of them).
bool is_descriptor_folder(const std::string& folder) {
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return false;
  const std::string real = resolved;
  std::free(resolved);
  const std::string own = "/proc/" + std::to_string(getpid()) + "/";
  if (!real.starts_with(own)) return false;
  std::string_view rest = std::string_view(real).substr(own.size());
  if (rest == "fd") return true;
  if (!rest.starts_with("task/") || !rest.ends_with("/fd")) return false;
  rest.remove_prefix(5);
  rest.remove_suffix(3);
  return all_digits(rest);
}

// The descriptor a path names through the host's own names for the
// process's descriptors (/dev/stdin, /dev/stdout, /dev/stderr, an entry
// of a folder of descriptors); nullopt for any other path.
std::optional<int> descriptor_named(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string_view number = std::string_view(path).substr(slash + 1);
  if (!all_digits(number) || !is_descriptor_folder(path.substr(0, slash + 1))) {
    return std::nullopt;
  }
  return std::stoi(std::string(number));
}

// A path that names one of the run's own descriptors, not one it was
// started with: there is no such file for the user (as when no one holds
// that descriptor), so the run never reads or writes its own pipes and
// files through it.
bool names_own_descriptor(const std::string& path) {
  const std::optional<int> descriptor = descriptor_named(path);
  return descriptor && !started_with(*descriptor);
}

// The descriptor a path names, where it is one the program was started
// with and the path still names its file; nullopt otherwise.
std::optional<int> inherited_descriptor(const std::string& path) {
  const std::optional<int> descriptor = descriptor_named(path);
  struct stat named {};
  struct stat held {};
  if (!descriptor || !started_with(*descriptor) || ::stat(path.c_str(), &named) != 0 ||
      ::fstat(*descriptor, &held) != 0 || identity_of(named) != identity_of(held)) {
    return std::nullopt;
  }
  return descriptor;
}

// The raw calls: one drive, C:, whose root is the host's root folder.
class PosixHostFiles final : public HostFiles {
 public:
  explicit PosixHostFiles(const std::string& working_directory)
      : working_directory_(absolute_working_directory(working_directory)) {}

  char current_drive() override { return 'C'; }
  std::optional<std::string> root_folder(char drive) override {
    if (drive != 'C') return std::nullopt;
    return "/";
  }
  std::optional<std::string> current_folder(char drive) override {
    if (drive != 'C') return std::nullopt;
    return working_directory_;
  }
  char separator() const override { return '/'; }
  const HostNaming& naming() const override { return byte_naming(); }

  // In byte order of the names, so that a find gives them so.
  HostError list_folder(const std::string& folder, std::vector<ListedEntry>& entries,
                        std::optional<FileIdentity>& identity) override {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return host_error_of(errno);
    struct stat facts {};
    if (fstat(dirfd(dir), &facts) != 0) {
      const int error = errno;
      closedir(dir);
      return host_error_of(error);
    }
    identity = identity_of(facts);
    std::vector<std::string> names;
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir);
      if (entry == nullptr) break;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    const int read_error = errno;
    closedir(dir);
    if (read_error != 0) return host_error_of(read_error);
    std::sort(names.begin(), names.end());
    // The run's own descriptors are no entries of its folder of
    // descriptors.
    if (!names.empty() && std::all_of(names.begin(), names.end(), all_digits) &&
        is_descriptor_folder(folder)) {
      std::erase_if(names, [](const std::string& name) { return !started_with(std::stoi(name)); });
    }
    for (std::string& name : names) entries.push_back({std::move(name), {}});
    return HostError::none;
  }

  HostError list_spellings(const std::string& folder, std::string_view name,
                           std::vector<std::string>& spellings) override {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return host_error_of(errno);
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir);
      if (entry == nullptr) break;
      if (same_upper_ascii(entry->d_name, name)) spellings.emplace_back(entry->d_name);
    }
    const int read_error = errno;
    closedir(dir);
    if (read_error != 0) return host_error_of(read_error);
    // As list_folder leaves them out.
    std::erase_if(spellings, [&](const std::string& spelling) {
      return spelling == "." || spelling == ".." ||
             (all_digits(spelling) && !started_with(std::stoi(spelling)) &&
              is_descriptor_folder(folder));
    });
    return HostError::none;
  }

  HostError look_up(const std::string& path, EntryFacts& facts) override {
    if (names_own_descriptor(path)) return HostError::not_found;
    struct stat found {};
    if (::stat(path.c_str(), &found) != 0) return host_error_of(errno);
    if (is_private_file(found)) return HostError::not_found;
    facts.folder = S_ISDIR(found.st_mode);
    facts.normal_file = S_ISREG(found.st_mode);
    // A dot-file is what the host hides.
    facts.hidden = last_name(path).starts_with('.');
    facts.read_only = is_read_only(found);
    facts.identity = identity_of(found);
    return HostError::none;
  }

  // A file system that folds letter case (vfat, a folder with casefold)
  // finds an entry under every spelling: a proof of a folder's name
  // there always ends in the listing, and a name looked up finds the
  // very file the listing would.
  bool names_provable_by_look_up() const override { return true; }
  Presence entry_presence(const std::string& path) override {
    struct stat found {};
    if (::lstat(path.c_str(), &found) == 0) return Presence::present;
    return errno == ENOENT ? Presence::absent : Presence::unknown;
  }

  HostError open(const std::string& path, Access access,
                 std::unique_ptr<HostFile>& file) override {
    if (names_own_descriptor(path)) return HostError::not_found;
    // A FIFO would wait in the open for its other end, a serial line for
    // its carrier, where no break reaches them: opened at once, their
    // reads wait instead. Whatever the name leads to, the open never
    // waits and never takes a terminal (O_NOCTTY), and what it opened is
    // told by what it is: one of the run's own pipes is no file.
    const int flags = host_open_flags(access) | O_NONBLOCK;
    const int descriptor = retry_interrupted([&] { return ::open(path.c_str(), flags); });
    if (descriptor < 0) {
      const int error = errno;
      // A socket cannot be opened again (ENXIO): one the program was
      // started with is read through a copy of its descriptor, as a
      // pipe is read.
      if (error == ENXIO) {
        if (const std::optional<int> inherited = inherited_descriptor(path)) {
          const int copy = ::fcntl(*inherited, F_DUPFD_CLOEXEC, 3);
          if (copy >= 0) return adopt_descriptor(copy, access, file, true);
        }
      }
      return host_error_of(error);
    }
    struct stat opened {};
    const bool known = ::fstat(descriptor, &opened) == 0;
    if (known && is_private_file(opened)) {
      ::close(descriptor);
      return HostError::not_found;
    }
    // On a regular file the flag changes nothing.
    if (!(known && S_ISREG(opened.st_mode))) {
      ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    }
    return adopt_descriptor(descriptor, access, file);
  }

  HostError create(const std::string& path, std::unique_ptr<HostFile>& file) override {
    if (names_own_descriptor(path)) return HostError::not_found;
    const int flags = host_open_flags(Access::write) | O_CREAT | O_EXCL;
    const int descriptor = retry_interrupted([&] { return ::open(path.c_str(), flags, 0666); });
    if (descriptor < 0) return host_error_of(errno);
    return adopt_descriptor(descriptor, Access::write, file);
  }

  HostError open_device(dos_names::DosDevice device, Access access,
                        std::unique_ptr<HostFile>& file) override {
    int descriptor = -1;
    const int error = open_host_device(device, access, descriptor);
    if (error != 0) return host_error_of(error);
    return adopt_descriptor(descriptor, access, file);
  }

  // The removal holds the file for reading while it unlinks it: a run
  // that writes it refuses the hold, and no run can begin to write it
  // meanwhile. Only a regular file itself is opened for that, never what
  // a link leads to nor a device; one that cannot be opened (no right to
  // read it) is removed without.
  HostError remove(const std::string& path) override {
    if (names_own_descriptor(path)) return HostError::not_found;
    struct stat entry {};
    const bool regular = ::lstat(path.c_str(), &entry) == 0 && S_ISREG(entry.st_mode);
    const int descriptor = !regular ? -1 : retry_interrupted([&] {
      return ::open(path.c_str(), host_open_flags(Access::read) | O_NONBLOCK | O_NOFOLLOW);
    });
    if (descriptor >= 0 && hold_whole_file(descriptor, F_RDLCK) == HostError::lock_violation) {
      ::close(descriptor);
      return HostError::lock_violation;
    }
    const HostError error = unlink(path.c_str()) == 0 ? HostError::none : host_error_of(errno);
    if (descriptor >= 0) ::close(descriptor);
    return error;
  }

 private:
  std::optional<std::string> working_directory_;
};

}  // namespace

HostFileSystem::HostFileSystem(std::string working_directory)
    : DosFileSystem(std::make_unique<PosixHostFiles>(working_directory)) {}

}  // namespace despacer
