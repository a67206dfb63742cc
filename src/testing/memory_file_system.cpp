/*
 * Gives tests a DOS file system whose disk, folders and devices live in memory. MemoryFileSystem
 * counts DOS-level calls by kind, runs the step or returns the answer scheduled for a call's
 * number, and otherwise passes the call to DosFileSystem, which works on a MemoryHost through
 * HostFiles and HostFile. Faults therefore come at two levels: an injected answer replaces a DOS
 * call, while short reads, failing bytes, size limits and a full disk arise in OpenFile and pass
 * through DosFileSystem. The tree, the devices and the free room belong to the one MemoryHost,
 * which its open files and the file systems from another_run refer to, so it has to outlive them.
 */
#include "testing/memory_file_system.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <limits>
#include <set>

#include "platform/dos/ascii_case.h"
#include "platform/buffered_file.h"
#include "platform/dos/dos_name_rules.h"
#include "platform/dos/folder_names.h"
#include "testing/refused_allocations.h"

namespace despacer {

namespace {

using dos_names::is_separator;

// The size of call_counts_, which is indexed by Call. This holds while `remove` is the last
// enumerator; one added after it would index past the end.
constexpr size_t call_kinds = static_cast<size_t>(MemoryFileSystem::Call::remove) + 1;
// Stands for "no limit" and is also an ordinary operand, so sums with it are checked for overflow
// before they are made.
constexpr uint64_t unlimited = std::numeric_limits<uint64_t>::max();

// The components of a path, its drive ("C:") and its leading separator
// taken off, empty components dropped.
std::vector<std::string> components_of(std::string_view path) {
  // Any drive letter is dropped without a check. "C:\WORK\\a.txt" gives "WORK" and "a.txt", and
  // "C:\" gives nothing, which the walks below take as the root. "." and ".." get no special
  // treatment and are looked for as plain names.
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  std::vector<std::string> parts;
  while (!path.empty()) {
    size_t end = 0;
    while (end < path.size() && !is_separator(path[end])) ++end;
    if (end > 0) parts.emplace_back(path.substr(0, end));
    // The separator is skipped too, except after the last component, where there is none and a
    // prefix longer than the view must not be removed.
    path.remove_prefix(end == path.size() ? end : end + 1);
  }
  return parts;
}

// The device a DOS device name names: its part before any dot.
std::string device_key(std::string_view name) {
  // "prn.txt" becomes "PRN". Without a dot, find gives npos and substr keeps the whole name.
  const std::string upper = upper_ascii(name);
  return upper.substr(0, upper.find('.'));
}

}  // namespace

// The in-memory host: a tree of folders and files under "C:\", host
// names told apart byte for byte, a disk of limited room, devices by
// name.
class MemoryHost final : public HostFiles {
 public:
  // A file or folder, owned by the entries that name it and by the opens that use it. The sizes
  // keep the order bytes.size() <= size <= allocated, and code that changes one of them has to
  // keep it.
  struct Node {
    bool folder = false;
    bool read_only = false;
    bool listing_refused = false;
    bool listing_memory_refused = false;
    // Zero until enter() puts the node into a folder. A link shares the node and so the id, which
    // is what makes both names one file in FileIdentity.
    uint64_t id = 0;    // given in the order the entries were made
    std::string bytes;  // the stored bytes
    uint64_t size = 0;  // at least bytes.size(); the rest reads as zeros
    // The room the file holds on the disk: its size, and what was
    // reserved past it.
    uint64_t allocated = 0;
    // The room goes back to the disk when remove() takes this to zero, so of two linked names the
    // first removal frees nothing.
    int names = 0;  // folder entries that name it
    // Host-level faults: the most each host read brings, in turn (none:
    // as much as asked), and the byte whose read fails, how many more
    // times (-1: always).
    std::vector<size_t> read_sizes;
    size_t next_read_size = 0;
    uint64_t failing_byte = 0;
    int failures_left = 0;
    // The open that holds it as a run's output, as an advisory lock of
    // one open file description holds it on a host.
    const HostFile* writer = nullptr;
    std::map<std::string, std::shared_ptr<Node>> children;  // by host name
  };
  // The read position and the output are kept here and not in OpenFile, so a second open of a
  // device reads on where the first one stopped and adds to the same output.
  struct Device {
    bool console = false;
    bool stream = false;
    uint64_t id = 0;
    std::string input;
    size_t read_at = 0;
    std::vector<size_t> read_sizes;
    size_t next_read_size = 0;
    std::string output;
    // A stream is a pipe: a read takes at most the `pipe_size` bytes it
    // holds (and the next of `read_sizes`, what its writer has put in it
    // so far). Growing it may be refused, as when the user's pipe budget
    // is spent.
    size_t pipe_size = 64 * 1024;
    // Makes grow_stream leave pipe_size alone and report the size it has.
    bool growth_refused = false;
    std::function<void()> before_read;  // at each host read of a stream
  };
  class OpenFile;

  MemoryHost() {
    root->folder = true;
    // The root is not put in place by enter(), so it takes its id here, ahead of every other
    // entry.
    root->id = next_id++;
  }

  // HostFiles
  char current_drive() override { return 'C'; }
  std::optional<std::string> root_folder(char drive) override {
    const refused_allocations::OwnRecords own;
    if (drive != 'C') return std::nullopt;
    return "C:\\";
  }
  // With a folder "Work" on the disk and "c:\work\new" set, this gives "C:\Work\new": found parts
  // take the host's spelling, and from the first missing part on the rest stays as it was set.
  // With no parts at all the path is still "C:", and the root is returned.
  std::optional<std::string> current_folder(char drive) override {
    const refused_allocations::OwnRecords own;
    if (drive != 'C') return std::nullopt;
    // The set-up's spelling of the folders, matched as set-up matches.
    std::string path = "C:";
    std::shared_ptr<Node> node = root;
    for (const std::string& part : components_of(current_directory)) {
      std::shared_ptr<Node> next = node ? child_for_set_up(*node, part) : nullptr;
      path += '\\';
      path += next ? host_name_in(*node, next) : part;
      node = next;
    }
    return path.size() == 2 ? "C:\\" : path;
  }
  char separator() const override { return '\\'; }
  const HostNaming& naming() const override { return byte_naming(); }

  // Adds to `entries` without clearing it. `identity` is set only once neither refusal applies.
  HostError list_folder(const std::string& folder, std::vector<ListedEntry>& entries,
                        std::optional<FileIdentity>& identity) override {
    const refused_allocations::OwnRecords own;
    const std::shared_ptr<Node> node = node_at_host(folder);
    if (!node) return HostError::not_found;
    if (!node->folder) return HostError::bad_path;
    if (node->listing_refused) return HostError::access_denied;
    if (node->listing_memory_refused) return HostError::no_memory;
    identity = FileIdentity{1, node->id};
    // The order entries were made in, as a DOS directory keeps them.
    std::vector<std::pair<uint64_t, const std::string*>> made;
    // The pointers are to the map's own keys, which stay put because the map is not changed here.
    for (const auto& [name, child] : node->children) made.emplace_back(child->id, &name);
    // The map is ordered by name, so the order of making has to be restored through the ids.
    // Linked names have the same id; the stable sort keeps them side by side in name order.
    std::stable_sort(made.begin(), made.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, name] : made) entries.push_back({*name, {}});
    return HostError::none;
  }

  HostError look_up(const std::string& path, EntryFacts& facts) override {
    const refused_allocations::OwnRecords own;
    const std::shared_ptr<Node> node = node_at_host(path);
    if (!node) return HostError::not_found;
    facts.folder = node->folder;
    facts.normal_file = !node->folder;
    // Only the last component counts: "C:\.cfg\a.txt" is not hidden, "C:\.cfg" is. With no
    // backslash, npos + 1 wraps to 0 and the whole path is looked at.
    facts.hidden = path.substr(path.rfind('\\') + 1).starts_with('.');
    facts.read_only = node->read_only;
    facts.identity = {1, node->id};
    return HostError::none;
  }

  bool names_provable_by_look_up() const override { return true; }
  Presence entry_presence(const std::string& path) override {
    return node_at_host(path) != nullptr ? Presence::present : Presence::absent;
  }

  HostError open(const std::string& path, Access access, std::unique_ptr<HostFile>& file) override;
  HostError create(const std::string& path, std::unique_ptr<HostFile>& file) override;
  HostError open_device(dos_names::DosDevice device, Access access,
                        std::unique_ptr<HostFile>& file) override;

  // A file held for writing by any open, of this run or another, is refused. An open without a
  // hold does not prevent removal, and its shared pointer keeps the node alive after the entry is
  // gone.
  HostError remove(const std::string& path) override {
    const refused_allocations::OwnRecords own;
    std::string name;
    const std::shared_ptr<Node> folder = parent_at_host(path, name);
    if (!folder) return HostError::bad_path;
    const auto it = folder->children.find(name);
    if (it == folder->children.end()) return HostError::not_found;
    if (it->second->writer != nullptr) return HostError::lock_violation;
    if (--it->second->names == 0) give_back(it->second->allocated);
    folder->children.erase(it);
    return HostError::none;
  }

  // The disk's room.
  // Room that a cut or a removed file gives back; an unlimited disk
  // stays unlimited.
  void give_back(uint64_t bytes) {
    // The comparison comes before the addition so that the sum cannot wrap. On a disk that began
    // unlimited, writing 10 bytes leaves unlimited - 10, and giving them back makes it exactly
    // unlimited again.
    free_space = free_space > unlimited - bytes ? unlimited : free_space + bytes;
  }

  // Host paths ("C:\WORK\x.txt"): host names exactly.
  std::shared_ptr<Node> node_at_host(std::string_view path) const {
    // A path without components is the root. A path that leads through a file gives null, the same
    // as a missing name.
    std::shared_ptr<Node> node = root;
    for (const std::string& part : components_of(path)) {
      if (!node->folder) return nullptr;
      const auto it = node->children.find(part);
      if (it == node->children.end()) return nullptr;
      node = it->second;
    }
    return node;
  }
  // Finds the folder of the last component without asking whether that component exists, and
  // leaves its name in `name`. Null for the root, which has no parent, and where a parent is
  // missing or is a file.
  std::shared_ptr<Node> parent_at_host(std::string_view path, std::string& name) const {
    std::vector<std::string> parts = components_of(path);
    if (parts.empty()) return nullptr;
    name = parts.back();
    parts.pop_back();
    std::shared_ptr<Node> node = root;
    for (const std::string& part : parts) {
      const auto it = node->children.find(part);
      if (it == node->children.end() || !it->second->folder) return nullptr;
      node = it->second;
    }
    return node;
  }

  // Set-up and inspection: a child by its host name in any letter case,
  // else by its DOS name, a long one by its shortened form too.
  static std::shared_ptr<Node> child_for_set_up(Node& folder, std::string_view name) {
    // The exact name has to be tried first: "a.txt" and "A.TXT" may both be in the folder, and the
    // search in any letter case would give whichever the map holds first.
    if (const auto same = folder.children.find(std::string(name));
        same != folder.children.end()) {
      return same->second;
    }
    for (const auto& [host_name, child] : folder.children) {
      if (same_upper_ascii(host_name, name)) return child;
    }
    // The DOS names come from FolderNames over the full list of entries, the same class the
    // platform code provides, so that a shortened form is resolved by its rules and not by a
    // second set here.
    std::vector<ListedEntry> listed;
    for (const auto& entry : folder.children) listed.push_back({entry.first, {}});
    const FolderNames names(std::move(listed));
    const FolderNames::Entry* entry =
        names.find(dos_names::lookup_form(name), Lookup::allow_shortened);
    // at() finds the entry, since the names handed to FolderNames were this map's keys.
    return entry == nullptr ? nullptr : folder.children.at(entry->listed.name);
  }
  // Searches by node, not by name. A node entered under several names gives the first in name
  // order, and one that is not in the folder gives an empty string.
  static std::string host_name_in(const Node& folder, const std::shared_ptr<Node>& child) {
    for (const auto& [name, node] : folder.children) {
      if (node == child) return name;
    }
    return {};
  }

  // The lenient counterpart of node_at_host, for paths written in tests: each component is matched
  // by child_for_set_up.
  std::shared_ptr<Node> node_at(std::string_view path) const {
    std::shared_ptr<Node> node = root;
    for (const std::string& part : components_of(path)) {
      if (!node->folder) return nullptr;
      node = child_for_set_up(*node, part);
      if (!node) return nullptr;
    }
    return node;
  }

  // The folder that holds the last component of a set-up path, made
  // with its parents as needed; the last component in `last`.
  std::shared_ptr<Node> folder_for_set_up(std::string_view path, std::string& last) {
    // For "C:\A\B\x.txt" on an empty disk this makes A and B, returns B and sets `last` to
    // "x.txt", which is not made. Null when the path has no components or a file stands where a
    // folder is needed; parents made before that point stay.
    std::vector<std::string> parts = components_of(path);
    if (parts.empty()) return nullptr;
    last = parts.back();
    parts.pop_back();
    std::shared_ptr<Node> folder = root;
    for (const std::string& part : parts) {
      std::shared_ptr<Node> child = child_for_set_up(*folder, part);
      if (!child) {
        child = std::make_shared<Node>();
        child->folder = true;
        enter(*folder, part, child);
      }
      if (!child->folder) return nullptr;
      folder = child;
    }
    return folder;
  }

  void enter(Node& folder, const std::string& host_name, const std::shared_ptr<Node>& child) {
    // A node that already has an id is being linked under a further name and must keep it, or the
    // two names would no longer count as one file.
    if (child->id == 0) child->id = next_id++;
    ++child->names;
    folder.children[host_name] = child;
  }

  std::shared_ptr<Node> root = std::make_shared<Node>();
  // OpenFile keeps pointers to these devices. A map's elements stay at their addresses while
  // others are added, so the pointers remain good as long as no device is erased.
  std::map<std::string, Device> devices;
  // Filled and emptied by OpenFile's constructor and destructor, so it holds the open objects of
  // all runs on this disk.
  std::set<OpenFile*> open_files;
  std::string current_directory;
  // A file-size limit: no write stores a byte past it, no room past it
  // is reserved. One set for later comes after that many more host
  // reads of files.
  uint64_t file_size_limit = unlimited;
  uint64_t coming_limit = unlimited;
  // -1 means that no limit is waiting. Otherwise it counts down at each file read, and the read
  // that finds it at 0 puts coming_limit in force.
  int reads_before_limit = -1;
  // Host writes of files fail (a device failure) once this many more
  // have been made; -1: never.
  int writes_before_failure = -1;
  uint64_t free_space = unlimited;
  // Added only to what room_bounds reports; writes and reservations go by free_space, so a caller
  // that trusts the report can run out of room early.
  uint64_t free_space_overstated = 0;
  // When false, reserve still answers `made` within the file-size limit but sets no room aside, so
  // a later write may meet a full disk all the same.
  bool reservations_kept = true;
  // The sizes asked of reserve, refused ones included. A request already covered by the file's
  // room is not added.
  std::vector<uint64_t> reservations;
  uint64_t next_id = 1;
  // The other runs' file systems on this disk (another_run).
  std::set<const DosFileSystem*> runs;
};

// One open in-memory file or device.
class MemoryHost::OpenFile final : public HostFile {
 public:
  // Exactly one of `node` and `device` is given, and the methods tell a device from a file by
  // that. The host must outlive this object, whose destructor goes back to it.
  OpenFile(MemoryHost& host, std::shared_ptr<Node> node, Device* device, Access access,
           const HostFileFacts& facts)
      : HostFile(facts),
        host_(host),
        node_(std::move(node)),
        device_(device),
        access_(access) {
    host_.open_files.insert(this);
  }
  ~OpenFile() override {
    // The hold has to go here as well, for an open dropped without close(); otherwise the node
    // would keep a pointer to a destroyed object and stay locked.
    give_up_hold();
    host_.open_files.erase(this);
  }

  const std::shared_ptr<Node>& node() const { return node_; }

  // Positions and limits decide how much is brought, so a short count is not an error. The end of
  // a file or of a device's input is `none` with `got` at 0.
  HostError read(std::span<uint8_t> into, size_t& got) override {
    const refused_allocations::OwnRecords own;
    got = 0;
    if (access_ == Access::write) return HostError::access_denied;
    if (device_ != nullptr) {
      if (device_->stream) {
        // Runs before any size or input is looked at, so what the action changes on the device
        // already applies to this read.
        if (device_->before_read) device_->before_read();
        into = into.first(std::min(into.size(), device_->pipe_size));
      }
      if (!device_->read_sizes.empty()) {
        // The sizes are used in a circle: {3, 5} allows at most 3 bytes, then 5, then 3 again.
        into = into.first(std::min(into.size(), device_->read_sizes[device_->next_read_size]));
        device_->next_read_size = (device_->next_read_size + 1) % device_->read_sizes.size();
      }
      got = std::min(into.size(), device_->input.size() - device_->read_at);
      std::memcpy(into.data(), device_->input.data() + device_->read_at, got);
      device_->read_at += got;
      return HostError::none;
    }
    Node& node = *node_;
    // The left test keeps -1 from being counted down. With 2 set, the first read leaves 1, the
    // second leaves 0, and the third puts the limit in force and leaves -1, so this happens once.
    if (host_.reads_before_limit >= 0 && host_.reads_before_limit-- == 0) {
      host_.file_size_limit = host_.coming_limit;
    }
    if (!node.read_sizes.empty()) {
      into = into.first(std::min(into.size(), node.read_sizes[node.next_read_size]));
      node.next_read_size = (node.next_read_size + 1) % node.read_sizes.size();
    }
    // A read that takes the failing byte brings those before it.
    const bool fails = node.failures_left != 0 && node.failing_byte >= position_ &&
                       node.failing_byte - position_ < into.size() &&
                       node.failing_byte < node.size;
    if (fails) {
      // A negative count is left as it is, which makes the failure permanent.
      if (node.failures_left > 0) --node.failures_left;
      into = into.first(static_cast<size_t>(node.failing_byte - position_));
    }
    if (position_ >= node.size) return HostError::none;
    got = static_cast<size_t>(std::min<uint64_t>(into.size(), node.size - position_));
    // Where the stored bytes end inside this read. With 10 stored bytes of a size of 100, reading
    // 20 at position 4 copies 6 and fills 14 with zeros; from position 10 on all of it is zeros.
    const uint64_t stored_end = std::min<uint64_t>(node.bytes.size(), position_ + got);
    const size_t stored =
        position_ < stored_end ? static_cast<size_t>(stored_end - position_) : 0;
    if (stored > 0) std::memcpy(into.data(), node.bytes.data() + position_, stored);
    std::memset(into.data() + stored, 0, got - stored);
    position_ += got;
    // The bytes before the failing one are delivered and the position has moved past them, so a
    // caller must use `got` even when the answer is a failure.
    return fails ? HostError::failure : HostError::none;
  }

  // Stores the bytes at the position: overwriting and filling reserved
  // room take nothing, growing takes what is free.
  HostError write(std::span<const uint8_t> bytes, size_t& written) override {
    const refused_allocations::OwnRecords own;
    written = 0;
    if (access_ == Access::read) return HostError::access_denied;
    // A device takes everything. Free room, the size limit and the write-failure countdown concern
    // files only.
    if (device_ != nullptr) {
      device_->output.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      written = bytes.size();
      return HostError::none;
    }
    // Zero is not counted down further, so once writes begin to fail they go on failing until a
    // test sets another count.
    if (host_.writes_before_failure == 0) return HostError::failure;
    if (host_.writes_before_failure > 0) --host_.writes_before_failure;
    Node& node = *node_;
    const uint64_t held = position_ < node.allocated ? node.allocated - position_ : 0;
    // With 100 bytes allocated, position 90 and 5 bytes free, a write of 64 may store 10 + 5 = 15.
    // The first branch also avoids adding `held` to an unlimited free space, which would wrap.
    const uint64_t room =
        host_.free_space > bytes.size() ? bytes.size() : held + host_.free_space;
    const uint64_t below_limit =
        host_.file_size_limit > position_ ? host_.file_size_limit - position_ : 0;
    // A full disk or a reached limit shows as a short count, possibly 0, with the answer `none`;
    // the caller has to compare `written` with what it asked for.
    written = static_cast<size_t>(std::min<uint64_t>({bytes.size(), room, below_limit}));
    const uint64_t end = position_ + written;
    // Grows the stored bytes with zeros up to the write, which fills the gap when the position
    // lies past them, as in a file given a sparse size.
    if (node.bytes.size() < end) node.bytes.resize(static_cast<size_t>(end), '\0');
    std::memcpy(node.bytes.data() + position_, bytes.data(), written);
    // Only what lies past the room already held is charged. In the example above, end is 105, so 5
    // bytes are taken and not 15.
    if (end > node.allocated) {
      host_.free_space -= end - node.allocated;
      node.allocated = end;
    }
    node.size = std::max(node.size, end);
    position_ = end;
    return HostError::none;
  }

  // Cuts the file here, with any room reserved past it.
  HostError truncate_here() override {
    const refused_allocations::OwnRecords own;
    if (access_ == Access::read) return HostError::access_denied;
    Node& node = *node_;
    // Counts from the cut to the end of the allocated room, so the file's tail and its reservation
    // go back together: cutting at 40 a file that holds 150 frees 110.
    if (position_ < node.allocated) host_.give_back(node.allocated - position_);
    node.size = position_;
    node.allocated = node.size;
    if (node.bytes.size() > node.size) node.bytes.resize(static_cast<size_t>(node.size));
    return HostError::none;
  }

  HostError seek(SeekOrigin origin, int64_t offset, uint64_t& position) override {
    const refused_allocations::OwnRecords own;
    const uint64_t base = origin == SeekOrigin::start     ? 0
                          : origin == SeekOrigin::current ? position_
                                                          : node_->size;
    // A target before the start is refused and leaves both the position and the caller's
    // `position` untouched. A target past the end is allowed.
    if (offset < 0 && static_cast<uint64_t>(-offset) > base) return HostError::invalid;
    // A negative offset becomes a large unsigned value and the addition wraps round to the right
    // place: 100 with -30 gives 70.
    position_ = base + static_cast<uint64_t>(offset);
    position = position_;
    return HostError::none;
  }

  // A pipe grown here goes back to its old size, as on the POSIX host.
  HostError close() override {
    give_up_hold();
    if (device_ != nullptr && size_before_growing_ > 0) device_->pipe_size = size_before_growing_;
    // Cleared so that a second close does not set the pipe's size again.
    size_before_growing_ = 0;
    return HostError::none;
  }
  // Devices and opens for reading succeed without taking a hold. Asking again through the same
  // open succeeds too; another open that holds the file makes this a lock violation.
  HostError hold_for_writing() override {
    if (node_ == nullptr || access_ == Access::read) return HostError::none;
    if (node_->writer != nullptr && node_->writer != this) return HostError::lock_violation;
    node_->writer = this;
    return HostError::none;
  }
  // Only a hold of another open counts, so the writer itself may pass this check.
  HostError check_not_held() override {
    const bool held = node_ != nullptr && node_->writer != nullptr && node_->writer != this;
    return held ? HostError::lock_violation : HostError::none;
  }
  uint64_t position() const override { return position_; }

  // A pipe as the POSIX host grows one: unless that is refused, and
  // never shrunk.
  size_t grow_stream(size_t wanted) override {
    // 0 says that this is no stream. For a stream the result is its size now, whether or not it
    // grew, so a caller learns of a refusal by comparing it with `wanted`.
    if (device_ == nullptr || !device_->stream) return 0;
    if (device_->pipe_size < wanted && access_ == Access::read && !device_->growth_refused) {
      size_before_growing_ = device_->pipe_size;
      device_->pipe_size = wanted;
    }
    return device_->pipe_size;
  }

  // A disk with some room, less than asked, promises nothing: what is
  // written then takes the room there is, to its last byte, so that the
  // disk given n bytes of room stores exactly n.
  Reservation reserve(uint64_t bytes) override {
    const refused_allocations::OwnRecords own;
    if (device_ != nullptr) return Reservation::not_possible;
    const uint64_t end = position_ + bytes;
    Node& node = *node_;
    // Room the file already has, from its own size or an earlier reservation, is not reserved or
    // recorded twice.
    const bool held = host_.reservations_kept && end <= node.allocated;
    if (!held) host_.reservations.push_back(bytes);
    if (end > host_.file_size_limit) return Reservation::not_possible;
    if (!host_.reservations_kept || held) return Reservation::made;
    // The order of these two tests matters: no_room is kept for a disk with nothing free and no
    // held room ahead of the position. With 5 bytes free and 10 needed, the answer is not_possible
    // and writing can still use the 5.
    if (host_.free_space == 0 && position_ >= node.allocated) return Reservation::no_room;
    if (host_.free_space < end - node.allocated) return Reservation::not_possible;
    // The room is taken from the disk now, so that the later writes into it cost nothing and other
    // files cannot use it up.
    host_.free_space -= end - node.allocated;
    node.allocated = end;
    return Reservation::made;
  }
  // How far writing can go on from here without taking free room: with 100 allocated and position
  // 60 it is 40.
  uint64_t reserved_ahead() const override {
    if (device_ != nullptr || !host_.reservations_kept) return 0;
    return node_->allocated > position_ ? node_->allocated - position_ : 0;
  }
  RoomBounds room_bounds() override {
    RoomBounds bounds;
    // Checked first so that the sum stays at unlimited and does not wrap to a small number.
    bounds.free = host_.free_space > unlimited - host_.free_space_overstated
                      ? unlimited
                      : host_.free_space + host_.free_space_overstated;
    // An absent limit is reported as unlimited itself, without taking off the position; a limit
    // already reached gives 0.
    bounds.below_limit = host_.file_size_limit == unlimited ? unlimited
                         : host_.file_size_limit > position_
                             ? host_.file_size_limit - position_
                             : 0;
    return bounds;
  }
  void give_back_reserved() override {
    const refused_allocations::OwnRecords own;
    if (device_ != nullptr) return;
    Node& node = *node_;
    // Frees what was reserved past the file's end and keeps the contents, whatever the position
    // is; truncate_here cuts at the position instead.
    if (node.allocated > node.size) host_.give_back(node.allocated - node.size);
    node.allocated = node.size;
  }

 private:
  MemoryHost& host_;
  std::shared_ptr<Node> node_;  // null for a device
  Device* device_;
  Access access_;
  uint64_t position_ = 0;
  size_t size_before_growing_ = 0;  // a pipe grown by this open: its size before

  void give_up_hold() {
    // Another open's hold is left alone. Calling this again, from close() and then from the
    // destructor, does nothing further.
    if (node_ != nullptr && node_->writer == this) node_->writer = nullptr;
  }
};

// Folders and read-only files are opened like others. This only reports them in `facts` and
// refuses neither.
HostError MemoryHost::open(const std::string& path, Access access,
                           std::unique_ptr<HostFile>& file) {
  const refused_allocations::OwnRecords own;
  const std::shared_ptr<Node> node = node_at_host(path);
  if (!node) return HostError::not_found;
  HostFileFacts facts;
  facts.identity = {1, node->id};
  facts.disk = !node->folder;
  facts.folder = node->folder;
  facts.read_only = node->read_only;
  file = std::make_unique<OpenFile>(*this, node, nullptr, access, facts);
  return HostError::none;
}

// Never replaces an entry: a name that exists exactly is refused, while one that differs in letter
// case makes a second file. The new file is always open for writing.
HostError MemoryHost::create(const std::string& path, std::unique_ptr<HostFile>& file) {
  const refused_allocations::OwnRecords own;
  std::string name;
  const std::shared_ptr<Node> folder = parent_at_host(path, name);
  if (!folder) return HostError::not_found;
  if (folder->children.contains(name)) return HostError::exists;
  auto node = std::make_shared<Node>();
  enter(*folder, name, node);
  HostFileFacts facts;
  facts.identity = {1, node->id};
  facts.disk = true;
  file = std::make_unique<OpenFile>(*this, node, nullptr, Access::write, facts);
  return HostError::none;
}

HostError MemoryHost::open_device(dos_names::DosDevice device, Access access,
                                  std::unique_ptr<HostFile>& file) {
  const refused_allocations::OwnRecords own;
  // The keys were made by device_key, in capitals and without an extension, and the device's name
  // is looked up among them as it is. A device no test has set up answers no_unit.
  const auto it = devices.find(std::string(dos_names::device_name(device)));
  if (it == devices.end()) return HostError::no_unit;
  Device& found = it->second;
  HostFileFacts facts;
  facts.identity = {1, found.id};
  facts.console = found.console;
  facts.stream = found.stream;
  file = std::make_unique<OpenFile>(*this, nullptr, &found, access, facts);
  return HostError::none;
}

MemoryFileSystem::MemoryFileSystem() : MemoryFileSystem(new MemoryHost) {}

// The base takes ownership of the host and host_ only refers to it. The base is destroyed after
// the members, so host_ is good for the whole life of this object.
MemoryFileSystem::MemoryFileSystem(MemoryHost* host)
    : DosFileSystem(std::unique_ptr<HostFiles>(host)), host_(*host), call_counts_(call_kinds, 0) {}

MemoryFileSystem::~MemoryFileSystem() = default;

// Set-up changes the host's tree without passing through DosFileSystem, so it has to tell the base
// that the folders it knows may be out of date.
void MemoryFileSystem::changed() { forget_folders(); }

// Counts the call, then runs the step due at it, then looks for an answer due at it. True means
// that `answer` stands and the real call must be left out. Each step and answer is used once and
// removed.
bool MemoryFileSystem::injected(Call call, DosAnswer& answer) {
  const refused_allocations::OwnRecords own;
  // Numbers start at 0, and the count moves on before the step runs, so a step that itself makes a
  // call of this kind gets the next number.
  const int index = call_counts_[static_cast<size_t>(call)]++;
  for (auto it = steps_.begin(); it != steps_.end(); ++it) {
    if (it->call == call && it->at_call == index) {
      // Moved out and erased before it runs, because the step may schedule further steps, which
      // would make the iterator invalid. The loop ends right after for the same reason.
      const std::function<void()> step = std::move(it->step);
      steps_.erase(it);
      step();
      break;
    }
  }
  for (auto it = injections_.begin(); it != injections_.end(); ++it) {
    if (it->call == call && it->at_call == index) {
      answer = it->answer;
      injected_extended_ = it->extended;
      set_extended_error(it->extended);
      injections_.erase(it);
      return true;
    }
  }
  return false;
}

void MemoryFileSystem::set_current_directory(std::string_view directory) {
  // Kept as written and not checked. current_folder matches it with the tree at each use, so the
  // folder may be added later.
  host_.current_directory = std::string(directory);
  changed();
}

void MemoryFileSystem::add_folder(std::string_view path) {
  std::string last;
  const auto folder = host_.folder_for_set_up(path, last);
  // A folder whose name differs from an entry's only in letter case is
  // another entry, as on a host that keeps case.
  if (folder && !folder->children.contains(last)) {
    auto made = std::make_shared<MemoryHost::Node>();
    made->folder = true;
    host_.enter(*folder, last, made);
  }
  changed();
}

void MemoryFileSystem::add_file(std::string_view path, std::string_view bytes,
                                bool read_only) {
  std::string last;
  const auto folder = host_.folder_for_set_up(path, last);
  if (!folder) return;
  // A file of this very host name is replaced; one whose name differs
  // only in letter case is another file, as on a host that keeps case.
  if (const auto old = folder->children.find(last);
      old != folder->children.end() && !old->second->folder) {
    // Only the entry is dropped and a new node is made below. Another link to the old file, or an
    // open of it, goes on with the old bytes, and the new file has an id of its own.
    --old->second->names;
    folder->children.erase(old);
  }
  auto file = std::make_shared<MemoryHost::Node>();
  file->bytes = std::string(bytes);
  // Set-up charges nothing to the disk: free_space is what is free besides the files placed here.
  file->size = file->allocated = bytes.size();
  file->read_only = read_only;
  host_.enter(*folder, last, file);
  changed();
}

// Both names lead to the same node, so bytes, size, faults and the writer's hold are shared.
// Nothing is linked when `existing` is missing or is a folder.
void MemoryFileSystem::add_link(std::string_view path, std::string_view existing) {
  const auto file = host_.node_at(existing);
  if (!file || file->folder) return;
  std::string last;
  const auto folder = host_.folder_for_set_up(path, last);
  if (folder) host_.enter(*folder, last, file);
  changed();
}

void MemoryFileSystem::add_device(std::string_view name, bool console, bool stream) {
  MemoryHost::Device device;
  device.console = console;
  device.stream = stream;
  device.id = host_.next_id++;
  // Assigning to an existing key replaces its input, output and sizes in place, so opens of that
  // device stay attached and see the new state.
  host_.devices[device_key(name)] = std::move(device);
}

void MemoryFileSystem::refuse_listing(std::string_view path) {
  if (const auto folder = host_.node_at(path); folder && folder->folder) {
    folder->listing_refused = true;
  }
  changed();
}

void MemoryFileSystem::refuse_memory_to_listing(std::string_view path) {
  if (const auto folder = host_.node_at(path); folder && folder->folder) {
    folder->listing_memory_refused = true;
  }
  changed();
}

void MemoryFileSystem::set_device_input(std::string_view name, std::string_view bytes) {
  // Also makes the device if it is missing, as neither console nor stream. The new input is read
  // from its start, even by an open that had read part of the old one.
  auto& device = host_.devices[device_key(name)];
  device.input = std::string(bytes);
  device.read_at = 0;
}

void MemoryFileSystem::set_device_read_sizes(std::string_view name, std::vector<size_t> sizes) {
  auto& device = host_.devices[device_key(name)];
  device.read_sizes = std::move(sizes);
  device.next_read_size = 0;
}

void MemoryFileSystem::refuse_pipe_growth(std::string_view name) {
  host_.devices[device_key(name)].growth_refused = true;
}

void MemoryFileSystem::before_each_stream_read(std::string_view name,
                                               std::function<void()> action) {
  host_.devices[device_key(name)].before_read = std::move(action);
}

size_t MemoryFileSystem::pipe_size(std::string_view name) const {
  const auto it = host_.devices.find(device_key(name));
  return it == host_.devices.end() ? 0 : it->second.pipe_size;
}

void MemoryFileSystem::set_sparse_size(std::string_view path, uint64_t size) {
  const auto file = host_.node_at(path);
  if (file && !file->folder) {
    // Stored bytes are never cut: with 10 stored, a size of 4 leaves 10, and a size of 1000 leaves
    // 990 that read as zeros without taking memory.
    file->size = std::max<uint64_t>(size, file->bytes.size());
    file->allocated = std::max(file->allocated, file->size);
  }
}

void MemoryFileSystem::set_free_space(uint64_t bytes) { host_.free_space = bytes; }
void MemoryFileSystem::break_reservations() { host_.reservations_kept = false; }
void MemoryFileSystem::overstate_free_space(uint64_t bytes) {
  host_.free_space_overstated = bytes;
}
const std::vector<uint64_t>& MemoryFileSystem::reservations() const {
  return host_.reservations;
}

void MemoryFileSystem::set_host_read_sizes(std::string_view path, std::vector<size_t> sizes) {
  if (const auto file = host_.node_at(path); file && !file->folder) {
    file->read_sizes = std::move(sizes);
    file->next_read_size = 0;
  }
}

// `offset` is a place in the file, not a number of reads, so only reads that reach that byte fail.
// A second call replaces the first, as a file has one failing byte.
void MemoryFileSystem::fail_host_reads(std::string_view path, uint64_t offset, int times) {
  if (const auto file = host_.node_at(path); file && !file->folder) {
    file->failing_byte = offset;
    file->failures_left = times;
  }
}

void MemoryFileSystem::limit_file_size(uint64_t bytes, int after_host_reads) {
  if (after_host_reads <= 0) {
    host_.file_size_limit = bytes;
    // A limit set at once cancels one that was still waiting.
    host_.reads_before_limit = -1;
  } else {
    host_.coming_limit = bytes;
    host_.reads_before_limit = after_host_reads;
  }
}

void MemoryFileSystem::fail_host_writes(int after_host_writes) {
  host_.writes_before_failure = after_host_writes;
}

void MemoryFileSystem::set_extended_errors(bool available) { extended_errors_ = available; }

void MemoryFileSystem::inject(Call call, DosAnswer answer, uint16_t extended, int skip) {
  // Counted from now, not from the start of the test: with 3 opens made and a skip of 2, this is
  // number 5, the sixth open.
  const int at = call_counts_[static_cast<size_t>(call)] + skip;
  injections_.push_back({call, at, answer, extended});
}

void MemoryFileSystem::before_call(Call call, std::function<void()> step, int skip) {
  const int at = call_counts_[static_cast<size_t>(call)] + skip;
  steps_.push_back({call, at, std::move(step)});
}

namespace {

// Another run's way to the same in-memory disk.
class SharedDisk final : public HostFiles {
 public:
  // DosFileSystem owns the HostFiles it is given, so a second run cannot be given the host itself.
  // It owns this forwarder instead, and the disk stays with the first.
  explicit SharedDisk(HostFiles& disk) : disk_(disk) {}
  char current_drive() override { return disk_.current_drive(); }
  std::optional<std::string> root_folder(char drive) override { return disk_.root_folder(drive); }
  std::optional<std::string> current_folder(char drive) override {
    return disk_.current_folder(drive);
  }
  char separator() const override { return disk_.separator(); }
  const HostNaming& naming() const override { return disk_.naming(); }
  HostError list_folder(const std::string& folder, std::vector<ListedEntry>& entries,
                        std::optional<FileIdentity>& identity) override {
    return disk_.list_folder(folder, entries, identity);
  }
  HostError look_up(const std::string& path, EntryFacts& facts) override {
    return disk_.look_up(path, facts);
  }
  HostError open(const std::string& path, Access access,
                 std::unique_ptr<HostFile>& file) override {
    return disk_.open(path, access, file);
  }
  HostError create(const std::string& path, std::unique_ptr<HostFile>& file) override {
    return disk_.create(path, file);
  }
  HostError open_device(dos_names::DosDevice device, Access access,
                        std::unique_ptr<HostFile>& file) override {
    return disk_.open_device(device, access, file);
  }
  HostError remove(const std::string& path) override { return disk_.remove(path); }
  bool names_provable_by_look_up() const override { return disk_.names_provable_by_look_up(); }
  Presence entry_presence(const std::string& path) override { return disk_.entry_presence(path); }
  HostError list_spellings(const std::string& folder, std::string_view name,
                           std::vector<std::string>& spellings) override {
    return disk_.list_spellings(folder, name, spellings);
  }

 private:
  HostFiles& disk_;
};

// Another run's file system, known to the host while it lasts, so that
// what it gathers is seen as written.
class AnotherRun final : public DosFileSystem {
 public:
  // A plain DosFileSystem on the shared host: its calls are neither counted nor given injected
  // answers, but the host's faults, limits and holds apply to it.
  explicit AnotherRun(MemoryHost& host)
      : DosFileSystem(std::make_unique<SharedDisk>(host)), host_(host) {
    host_.runs.insert(this);
  }
  // Leaves the set before the base is torn down, so that contents() cannot visit a run half
  // destroyed.
  ~AnotherRun() override { host_.runs.erase(this); }

 private:
  MemoryHost& host_;
};

}  // namespace

// The result refers to this object's host, so it has to be destroyed before this MemoryFileSystem.
std::unique_ptr<FileSystem> MemoryFileSystem::another_run() {
  return std::make_unique<AnotherRun>(host_);
}

std::optional<std::string> MemoryFileSystem::contents(std::string_view path) const {
  const auto file = host_.node_at(path);
  if (!file || file->folder) return std::nullopt;
  std::string all = file->bytes;
  // The stored bytes may be fewer than the size; the rest is filled out as zeros, just as a read
  // gives it.
  all.resize(file->size, '\0');
  // What a writer has gathered belongs to the file as written.
  const auto gathered = [&](const HostFile& host_file, std::span<const uint8_t> pending) {
    // The cast holds because each file this host hands out is an OpenFile, also when another run
    // opened it through SharedDisk.
    const auto* open = static_cast<const MemoryHost::OpenFile*>(&host_file);
    if (open->node() != file) return;
    const size_t at = static_cast<size_t>(open->position());
    // Gathered bytes belong at the open's host position, which has not moved for them yet: "abc"
    // stored, position 3 and "de" pending make "abcde".
    if (all.size() < at + pending.size()) all.resize(at + pending.size(), '\0');
    std::memcpy(all.data() + at, pending.data(), pending.size());
  };
  each_gathering(gathered);
  for (const DosFileSystem* run : host_.runs) run->each_gathering(gathered);
  return all;
}

// Differs from contents() in leaving out what writers have gathered but not yet handed to the
// host.
std::optional<std::string> MemoryFileSystem::stored_contents(std::string_view path) const {
  const auto file = host_.node_at(path);
  if (!file || file->folder) return std::nullopt;
  std::string all = file->bytes;
  all.resize(file->size, '\0');
  return all;
}

std::string MemoryFileSystem::device_output(std::string_view name) const {
  const auto it = host_.devices.find(device_key(name));
  return it == host_.devices.end() ? std::string() : it->second.output;
}

bool MemoryFileSystem::exists(std::string_view path) const {
  return host_.node_at(path) != nullptr;
}

std::vector<std::string> MemoryFileSystem::host_names(std::string_view folder) const {
  std::vector<std::string> names;
  const auto node = host_.node_at(folder);
  if (node && node->folder) {
    for (const auto& entry : node->children) names.push_back(entry.first);
  }
  return names;
}

int MemoryFileSystem::calls(Call call) const {
  return call_counts_[static_cast<size_t>(call)];
}

const std::vector<std::string>& MemoryFileSystem::created_spellings() const {
  return spellings_;
}

// Counts host files still open, devices and those of other runs included, rather than the handles
// of this run.
int MemoryFileSystem::open_handles() const {
  return static_cast<int>(host_.open_files.size());
}

DosAnswer MemoryFileSystem::open(std::string_view path, Access access, Lookup lookup,
                                 Handle& handle) {
  // Comes before the injection, so it is done even when the call is then answered by an injected
  // error, and a step run at this call finds the bytes on the host.
  write_out_gathered();
  DosAnswer answer;
  if (injected(Call::open, answer)) return answer;
  return DosFileSystem::open(path, access, lookup, handle);
}

DosAnswer MemoryFileSystem::open_as(std::string_view path, Access access,
                                    const FileIdentity& expected, Handle& handle) {
  write_out_gathered();
  DosAnswer answer;
  // Shares the count of open(), so the numbers given to inject and before_call run over both.
  if (injected(Call::open, answer)) return answer;
  return DosFileSystem::open_as(path, access, expected, handle);
}

DosAnswer MemoryFileSystem::create(std::string_view path, std::string_view spelling,
                                   Handle& handle) {
  write_out_gathered();
  DosAnswer answer;
  if (injected(Call::create, answer)) return answer;
  // Recorded before the creation is tried, so a create that then fails is listed as well, while
  // one with an injected answer is not. Without a spelling, the path's last component stands in.
  if (spelling.empty()) {
    const std::vector<std::string> parts = components_of(path);
    spellings_.push_back(parts.empty() ? std::string() : parts.back());
  } else {
    spellings_.emplace_back(spelling);
  }
  return DosFileSystem::create(path, spelling, handle);
}

// An injected answer to a close still gives up the handle.
DosAnswer MemoryFileSystem::close(Handle handle) {
  DosAnswer answer;
  const bool forced = injected(Call::close, answer);
  // Done even when the answer is forced; otherwise the file would remain in open_files and keep
  // its hold.
  const DosAnswer closed = DosFileSystem::close(handle);
  if (!forced) return closed;
  // Set a second time because the real close has run since injected() set it and may have left
  // another error.
  set_extended_error(injected_extended_);
  return answer;
}

DosAnswer MemoryFileSystem::read(Handle handle, std::span<uint8_t> into, size_t& got) {
  // Cleared first so that an injected answer does not leave an old count with the caller.
  got = 0;
  DosAnswer answer;
  if (injected(Call::read, answer)) return answer;
  return DosFileSystem::read(handle, into, got);
}

DosAnswer MemoryFileSystem::write(Handle handle, std::span<const uint8_t> bytes,
                                  size_t& written) {
  written = 0;
  DosAnswer answer;
  if (injected(Call::write, answer)) return answer;
  return DosFileSystem::write(handle, bytes, written);
}

// How many more calls of this kind can go by before a scheduled one: with 3 made and an answer at
// number 5, numbers 3 and 4 are free, so 2. SIZE_MAX when nothing is scheduled.
size_t MemoryFileSystem::calls_free(Call call) const {
  const int next = call_counts_[static_cast<size_t>(call)];
  size_t free = SIZE_MAX;
  for (const Injection& injection : injections_) {
    // Entries whose number has gone by are passed over, such as the second of two steps set for
    // one call. Their negative difference would turn into a huge size.
    if (injection.call == call && injection.at_call >= next) {
      free = std::min(free, static_cast<size_t>(injection.at_call - next));
    }
  }
  for (const Step& step : steps_) {
    if (step.call == call && step.at_call >= next) {
      free = std::min(free, static_cast<size_t>(step.at_call - next));
    }
  }
  return free;
}

// A read of k blocks at once is k reads: it stops before the one an
// answer is injected for, or a step runs at.
DosAnswer MemoryFileSystem::read_in_place(Handle handle, size_t size, std::span<uint8_t> own,
                                          Waiting waiting, BytesInPlace& got) {
  got = {};
  DosAnswer answer;
  // A read that may wait counts as one call whatever its size, and takes its injection directly.
  if (waiting == Waiting::allowed) {
    if (injected(Call::read, answer)) return answer;
    return DosFileSystem::read_in_place(handle, size, own, waiting, got);
  }
  const size_t free = calls_free(Call::read);
  // Success with no bytes and no call counted, so the step or answer stays due for the next read
  // that goes through injected().
  if (free == 0) return DosAnswer::success();
  answer = DosFileSystem::read_in_place(handle, std::min(size, bytes_for(free)), own, waiting, got);
  // Counted afterwards from what really came, so a short read does not use up numbers and shift
  // later injections.
  call_counts_[static_cast<size_t>(Call::read)] += static_cast<int>(calls_for(got.size));
  return answer;
}

FileSystem::RoomInPlace MemoryFileSystem::output_room(Handle handle) {
  RoomInPlace room = DosFileSystem::output_room(handle);
  // Offers no more blocks than can be written before the next scheduled write, so that a caller
  // filling the room stops in front of it.
  room.blocks_free = std::min(room.blocks_free, calls_free(Call::write));
  return room;
}

// So are k blocks written at once: each meets what is injected for it.
DosAnswer MemoryFileSystem::write_in_place(Handle handle, size_t size, size_t& written) {
  written = 0;
  DosAnswer answer;
  // One block or less, or a size that is not a whole number of blocks, counts as a single write.
  if (size <= block_size || size % block_size != 0) {
    if (injected(Call::write, answer)) return answer;
    return DosFileSystem::write_in_place(handle, size, written);
  }
  for (size_t at = 0; at < size; at += block_size) {
    // An answer injected at the third of four blocks returns with `written` at two blocks, which
    // are already handed on.
    if (injected(Call::write, answer)) return answer;
    size_t went = 0;
    answer = DosFileSystem::write_in_place(handle, block_size, went);
    written += went;
    // A short block ends the loop, since going on would place the next block after a gap in what
    // was accepted.
    if (!answer.ok() || went < block_size) return answer;
  }
  return answer;
}

DosAnswer MemoryFileSystem::seek(Handle handle, SeekOrigin origin, int64_t offset,
                                 uint64_t& position) {
  DosAnswer answer;
  if (injected(Call::seek, answer)) return answer;
  return DosFileSystem::seek(handle, origin, offset, position);
}

DosAnswer MemoryFileSystem::device_info(Handle handle, DeviceInfo& info) {
  DosAnswer answer;
  if (injected(Call::device_info, answer)) return answer;
  return DosFileSystem::device_info(handle, info);
}

DosAnswer MemoryFileSystem::set_raw_mode(Handle handle) {
  DosAnswer answer;
  if (injected(Call::set_raw_mode, answer)) return answer;
  return DosFileSystem::set_raw_mode(handle);
}

DosAnswer MemoryFileSystem::identity(Handle handle, FileIdentity& id) {
  DosAnswer answer;
  if (injected(Call::identity, answer)) return answer;
  return DosFileSystem::identity(handle, id);
}

DosAnswer MemoryFileSystem::find(std::string_view pattern, std::vector<DirectoryEntry>& matches) {
  write_out_gathered();
  // Emptied before the injection, so an injected answer comes with no matches from an earlier
  // search.
  matches.clear();
  DosAnswer answer;
  if (injected(Call::find, answer)) return answer;
  return DosFileSystem::find(pattern, matches);
}

DosAnswer MemoryFileSystem::remove(std::string_view path) {
  write_out_gathered();
  DosAnswer answer;
  if (injected(Call::remove, answer)) return answer;
  return DosFileSystem::remove(path);
}

bool MemoryFileSystem::has_extended_errors() { return extended_errors_; }

}  // namespace despacer
