// Another user for a test that runs the program without root's rights.
// The user is a numeric id that no account and no running process has,
// found afresh by every test process: no limit, signal or file of any
// other process (other tests run beside it, whatever else runs on the
// machine) is shared with it. The program it runs is a copy in a folder
// the test makes, which that user can reach wherever the build lies
// (a build below a closed home folder, say).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace despacer::testing {

class OtherUser {
 public:
  // For a test run as root: the user, with `folder` opened to every user
  // and a copy of `program` in it named `copy_name`. Empty, with the
  // reason in `why_not`, where no such user can be had here (not root,
  // no setpriv, no free id that this system lets a process take, or a
  // folder on the way to `folder` closed to other users).
  static std::optional<OtherUser> prepare(const std::filesystem::path& folder,
                                          const std::filesystem::path& program,
                                          const std::string& copy_name, std::string& why_not);

  uid_t id() const { return id_; }
  // What runs a command as this user (and its group of the same number,
  // with no other groups): it goes before the command.
  std::string command_prefix() const;
  // The copy of the program, by its full path.
  const std::filesystem::path& program() const { return program_; }

 private:
  OtherUser(uid_t id, std::filesystem::path program) : id_(id), program_(std::move(program)) {}
  uid_t id_;
  std::filesystem::path program_;
};

// An id, for users and groups alike, that no account or group names and
// that no process or thread on the machine holds as any of its ids, and
// that this system lets a process take. Distinct processes that ask at
// the same time get distinct ids. Empty when none is found.
std::optional<uid_t> unused_user_id();

}  // namespace despacer::testing
