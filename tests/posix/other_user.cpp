#include "posix/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

namespace despacer::testing {
namespace {

namespace fs = std::filesystem;

// Ids are looked for high above those that systems hand out to accounts
// and to the ranges of containers, below the ids that some programs
// take for negative numbers.
constexpr uint64_t wanted_lowest = uint64_t{1} << 30;
constexpr uint64_t wanted_highest = (uint64_t{1} << 31) - 2;
// Above every process id the kernel hands out: the offset of the first
// candidate of each process differs from all others.
constexpr uint64_t process_id_room = uint64_t{1} << 22;
constexpr int candidates_tried = 64;

struct IdRange {
  uint64_t first;
  uint64_t count;
};

// The ids that this process's user namespace maps (all of them where the
// system does not tell).
std::vector<IdRange> mapped_ids(const char* map_file) {
  std::ifstream in(map_file);
  if (!in) return {{0, uint64_t{1} << 32}};
  std::vector<IdRange> ranges;
  uint64_t inside = 0, outside = 0, count = 0;
  while (in >> inside >> outside >> count) ranges.push_back({inside, count});
  return ranges;
}

bool mapped(const std::vector<IdRange>& ranges, uint64_t id) {
  for (const IdRange& r : ranges) {
    if (id >= r.first && id - r.first < r.count) return true;
  }
  return false;
}

// Every user and group id any thread of any process holds: real,
// effective, saved and file-system ids alike.
std::set<uint64_t> ids_in_use() {
  std::set<uint64_t> used;
  std::error_code error;
  for (const auto& process : fs::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;
    for (const auto& task : fs::directory_iterator(process.path() / "task", gone)) {
      std::ifstream status(task.path() / "status");
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("Uid:", 0) != 0 && line.rfind("Gid:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        for (uint64_t id = 0; fields >> id;) used.insert(id);
      }
    }
  }
  return used;
}

bool named(uint64_t id) {
  return getpwuid(static_cast<uid_t>(id)) != nullptr || getgrgid(static_cast<gid_t>(id)) != nullptr;
}

// Where candidates are taken from: the wanted ids this namespace maps,
// else the upper half of its largest range.
IdRange candidate_window(const std::vector<IdRange>& users) {
  IdRange largest{0, 0};
  for (const IdRange& r : users) {
    const uint64_t first = std::max(r.first, wanted_lowest);
    const uint64_t end = std::min(r.first + r.count, wanted_highest + 1);
    if (end > first && end - first >= process_id_room) return {first, end - first};
    if (r.count > largest.count) largest = r;
  }
  if (largest.count < 4) return {0, 0};
  return {largest.first + largest.count / 2, largest.count / 2 - 1};
}

bool quiet_command(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What `id` meets when it looks for `folder` and `program`, seen by a
// child that has taken that id: 0 when it may write the one and run the
// other, 1 when it cannot reach them, 2 when it cannot take the id.
int reach_as(uid_t id, const fs::path& folder, const fs::path& program) {
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0) {
      _exit(2);
    }
    const bool reached =
        access(folder.c_str(), W_OK | X_OK) == 0 && access(program.c_str(), X_OK) == 0;
    _exit(reached ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

}  // namespace

std::optional<uid_t> unused_user_id() {
  const std::vector<IdRange> users = mapped_ids("/proc/self/uid_map");
  const std::vector<IdRange> groups = mapped_ids("/proc/self/gid_map");
  const IdRange window = candidate_window(users);
  if (window.count == 0) return std::nullopt;
  const std::set<uint64_t> used = ids_in_use();
  const uint64_t own = static_cast<uint64_t>(getpid());
  for (int k = 0; k < candidates_tried; ++k) {
    const uint64_t id = window.first + (own + static_cast<uint64_t>(k) * process_id_room) % window.count;
    if (!mapped(users, id) || !mapped(groups, id) || used.count(id) != 0 || named(id)) continue;
    return static_cast<uid_t>(id);
  }
  return std::nullopt;
}

std::optional<OtherUser> OtherUser::prepare(const fs::path& folder, const fs::path& program,
                                            const std::string& copy_name, std::string& why_not) {
  if (geteuid() != 0) {
    why_not = "only root can run the program as another user";
    return std::nullopt;
  }
  if (!quiet_command("command -v setpriv")) {
    why_not = "setpriv is missing: nothing here runs a program as another user";
    return std::nullopt;
  }
  const std::optional<uid_t> id = unused_user_id();
  if (!id) {
    why_not = "no user id is free here (each candidate has an account or a process)";
    return std::nullopt;
  }
  // The build may lie where only root may go: the user runs a copy.
  const fs::path copy = folder / copy_name;
  std::error_code error;
  fs::permissions(folder, fs::perms::all, error);
  if (!error) fs::copy_file(program, copy, fs::copy_options::overwrite_existing, error);
  if (!error) {
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec,
                    error);
  }
  if (error) {
    why_not = "cannot copy " + program.string() + " to " + copy.string() + ": " + error.message();
    return std::nullopt;
  }
  switch (reach_as(*id, folder, copy)) {
    case 0:
      return OtherUser(*id, copy);
    case 1:
      why_not = "user " + std::to_string(*id) + " cannot reach " + folder.string() +
                " (a folder on the way is closed to other users: set TMPDIR to one it can reach)";
      return std::nullopt;
    default:
      why_not = "this system does not let a process take the user id " + std::to_string(*id);
      return std::nullopt;
  }
}

std::string OtherUser::command_prefix() const {
  const std::string id = std::to_string(id_);
  return "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups";
}

}  // namespace despacer::testing
