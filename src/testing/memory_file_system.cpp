#include "testing/memory_file_system.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "platform/ascii_case.h"
#include "platform/buffered_file.h"
#include "platform/dos_name_rules.h"
#include "platform/folder_names.h"

namespace despacer {

namespace {

using dos_names::is_separator;

constexpr size_t call_kinds = static_cast<size_t>(MemoryFileSystem::Call::remove) + 1;

// DOS gives 0 to 4 to the standard handles; ours follow them.
constexpr Handle first_handle = 5;

// The components of a path, its drive ("C:") and its leading separator
// taken off, empty components dropped.
std::vector<std::string> components_of(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  std::vector<std::string> parts;
  while (!path.empty()) {
    size_t end = 0;
    while (end < path.size() && !is_separator(path[end])) ++end;
    if (end > 0) parts.emplace_back(path.substr(0, end));
    path.remove_prefix(end == path.size() ? end : end + 1);
  }
  return parts;
}

// The device a DOS device name names: its part before any dot.
std::string device_key(std::string_view name) {
  const std::string upper = upper_ascii(name);
  return upper.substr(0, upper.find('.'));
}

}  // namespace

struct MemoryFileSystem::State {
  struct Node {
    bool folder = false;
    bool read_only = false;
    uint64_t id = 0;    // given in the order the entries were made
    std::string bytes;  // the stored bytes
    uint64_t size = 0;  // at least bytes.size(); the rest reads as zeros
    // The room the file holds on the disk: its size, and what was
    // reserved past it.
    uint64_t allocated = 0;
    int names = 0;      // folder entries that name it
    // A folder's entries by host name, and its DOS names, made when the
    // folder is first looked into, as a host reads a folder once.
    std::map<std::string, std::shared_ptr<Node>> children;
    std::unique_ptr<FolderNames> dos_names;
  };
  struct Device {
    bool console = false;
    bool stream = false;
    uint64_t id = 0;
    std::string input;
    size_t read_at = 0;
    std::string output;
  };
  struct OpenFile {
    std::shared_ptr<Node> node;  // null for a device
    std::string device;
    Access access = Access::read;
    uint64_t position = 0;
    BufferedFile gathered{};
  };
  // The file beneath one handle's write-behind.
  struct Blocks final : BlockHost {
    Blocks(State& s, OpenFile& f) : state(s), file(f) {}
    DosAnswer write_through(std::span<const uint8_t> bytes, size_t& written) override {
      state.store(file, bytes, written);
      return DosAnswer::success();
    }
    Reservation reserve(uint64_t bytes) override { return state.reserve(file, bytes); }
    void give_back_reserved() override { state.give_back_reserved(file); }
    State& state;
    OpenFile& file;
  };
  struct Injection {
    Call call;
    int at_call;
    DosAnswer answer;
    uint16_t extended;
  };
  // Where a DOS path ends up: the folder that holds its last component,
  // that folder's names and the component.
  struct Place {
    std::shared_ptr<Node> folder;
    FolderNames* names = nullptr;
    std::string pattern;  // the last component, upper case, as written
    std::string last;     // the same as a name to look up
  };

  std::shared_ptr<Node> root = std::make_shared<Node>();
  std::map<std::string, Device> devices;
  std::map<Handle, OpenFile> handles;
  std::vector<Injection> injections;
  std::array<int, call_kinds> call_counts{};
  std::vector<std::string> spellings;
  std::string current_directory;
  uint64_t free_space = std::numeric_limits<uint64_t>::max();
  bool extended_errors = true;
  uint16_t last_extended = 0;
  uint64_t next_id = 1;

  State() {
    root->folder = true;
    root->id = next_id++;
  }

  // Counts the call and answers an injection meant for it, if any.
  bool injected(Call call, DosAnswer& answer) {
    const int index = call_counts[static_cast<size_t>(call)]++;
    for (auto it = injections.begin(); it != injections.end(); ++it) {
      if (it->call == call && it->at_call == index) {
        answer = it->answer;
        last_extended = it->extended;
        injections.erase(it);
        return true;
      }
    }
    return false;
  }

  DosAnswer fail(uint16_t code, uint16_t extended_code) {
    last_extended = extended_code;
    return DosAnswer::error(code);
  }
  DosAnswer fail(uint16_t code) { return fail(code, code); }

  // Room that a cut or a removed file gives back; an unlimited disk
  // stays unlimited.
  void give_back(uint64_t bytes) {
    const uint64_t unlimited = std::numeric_limits<uint64_t>::max();
    free_space = free_space > unlimited - bytes ? unlimited : free_space + bytes;
  }

  // Stores the bytes at the handle's position: overwriting and filling
  // reserved room take nothing, growing takes what is free.
  void store(OpenFile& file, std::span<const uint8_t> bytes, size_t& written) {
    Node& node = *file.node;
    const uint64_t held = file.position < node.allocated ? node.allocated - file.position : 0;
    const uint64_t room = free_space > bytes.size() ? bytes.size() : held + free_space;
    written = static_cast<size_t>(std::min<uint64_t>(bytes.size(), room));
    const uint64_t end = file.position + written;
    if (node.bytes.size() < end) node.bytes.resize(static_cast<size_t>(end), '\0');
    std::memcpy(node.bytes.data() + file.position, bytes.data(), written);
    if (end > node.allocated) {
      free_space -= end - node.allocated;
      node.allocated = end;
    }
    node.size = std::max(node.size, end);
    file.position = end;
  }
  // A disk with some room, less than asked, promises nothing: what is
  // written then takes the room there is, to its last byte, so that the
  // disk given n bytes of room stores exactly n.
  Reservation reserve(OpenFile& file, uint64_t bytes) {
    Node& node = *file.node;
    const uint64_t end = file.position + bytes;
    if (end <= node.allocated) return Reservation::made;
    if (free_space == 0 && file.position >= node.allocated) return Reservation::no_room;
    if (free_space < end - node.allocated) return Reservation::not_possible;
    free_space -= end - node.allocated;
    node.allocated = end;
    return Reservation::made;
  }
  void give_back_reserved(OpenFile& file) {
    Node& node = *file.node;
    if (node.allocated > node.size) give_back(node.allocated - node.size);
    node.allocated = node.size;
  }
  DosAnswer write_out(OpenFile& file) {
    if (!file.node) return DosAnswer::success();
    Blocks blocks(*this, file);
    return file.gathered.write_out(blocks);
  }
  // Before an operation by name: every file as its writers left it.
  void write_out_all() {
    for (auto& [handle, file] : handles) write_out(file);
  }
  void write_out(Handle handle) {
    const auto it = handles.find(handle);
    if (it != handles.end()) write_out(it->second);
  }

  static FolderNames& names_of(Node& folder) {
    if (!folder.dos_names) {
      std::vector<std::string> host_names;
      for (const auto& entry : folder.children) host_names.push_back(entry.first);
      folder.dos_names = std::make_unique<FolderNames>(host_names);
    }
    return *folder.dos_names;
  }

  // Set-up and inspection: a child by its host name in any letter case,
  // else by its DOS name, a long one by its shortened form too.
  static std::shared_ptr<Node> child_for_set_up(Node& folder, std::string_view name) {
    if (const auto same = folder.children.find(std::string(name)); same != folder.children.end()) {
      return same->second;
    }
    for (const auto& [host_name, child] : folder.children) {
      if (same_upper_ascii(host_name, name)) return child;
    }
    const std::string* host =
        names_of(folder).find(dos_names::lookup_form(name), Lookup::allow_shortened);
    return host == nullptr ? nullptr : folder.children.at(*host);
  }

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

  // Puts `child` under `host_name`; a set-up entry is seen at once.
  void enter(Node& folder, const std::string& host_name, const std::shared_ptr<Node>& child) {
    if (child->id == 0) child->id = next_id++;
    ++child->names;
    folder.children[host_name] = child;
    folder.dos_names.reset();
  }

  const Device* device_named(std::string_view name) const {
    const auto it = devices.find(device_key(name));
    return it == devices.end() ? nullptr : &it->second;
  }

  // The lowest free handle, as DOS and the host give it.
  Handle hand_out(OpenFile file) {
    Handle handle = first_handle;
    for (const auto& taken : handles) {
      if (taken.first != handle) break;
      ++handle;
    }
    handles.emplace(handle, std::move(file));
    return handle;
  }

  DosAnswer locate(std::string_view path, Place& place);
  DosAnswer open_device(const Place& place, Access access, Handle& handle);
};

// The same walk the host makes: the drive, the current directory for a
// relative path, each folder on the way by its DOS name (a long one also
// by its shortened form), and the last component left to the caller.
DosAnswer MemoryFileSystem::State::locate(std::string_view path, Place& place) {
  if (path.size() >= 2 && path[1] == ':') {
    if (path[0] != 'C' && path[0] != 'c') return fail(dos::path_not_found);
    path.remove_prefix(2);
  }
  std::string walk;
  if (path.empty() || !is_separator(path.front())) {
    walk = current_directory;
    if (!walk.empty()) walk += '\\';
  } else {
    path.remove_prefix(1);
  }
  walk += path;

  std::shared_ptr<Node> folder = root;
  std::string_view rest = walk;
  while (const std::optional<std::string> key = dos_names::take_folder(rest)) {
    if (key->empty()) return fail(dos::path_not_found);
    const std::string* host = names_of(*folder).find(*key, Lookup::allow_shortened);
    if (host == nullptr) return fail(dos::path_not_found);
    std::shared_ptr<Node> child = folder->children.at(*host);
    if (!child->folder) return fail(dos::path_not_found);
    folder = std::move(child);
  }
  place.folder = folder;
  place.names = &names_of(*folder);
  place.pattern = upper_ascii(rest);
  place.last = dos_names::lookup_form(rest);
  if (place.last.empty()) return fail(dos::path_not_found);
  return DosAnswer::success();
}

DosAnswer MemoryFileSystem::State::open_device(const Place& place, Access access,
                                               Handle& handle) {
  if (device_named(place.last) == nullptr) {
    last_extended = extended::unknown_unit;
    return DosAnswer::critical(CriticalNotice::unknown_unit);
  }
  handle = hand_out({nullptr, device_key(place.last), access, 0});
  return DosAnswer::success();
}

MemoryFileSystem::MemoryFileSystem() : state_(std::make_unique<State>()) {}

MemoryFileSystem::~MemoryFileSystem() = default;

void MemoryFileSystem::set_current_directory(std::string_view directory) {
  state_->current_directory = std::string(directory);
}

void MemoryFileSystem::add_folder(std::string_view path) {
  std::string last;
  const auto folder = state_->folder_for_set_up(path, last);
  if (!folder || State::child_for_set_up(*folder, last)) return;
  auto made = std::make_shared<State::Node>();
  made->folder = true;
  state_->enter(*folder, last, made);
}

void MemoryFileSystem::add_file(std::string_view path, std::string_view bytes,
                                bool read_only) {
  std::string last;
  const auto folder = state_->folder_for_set_up(path, last);
  if (!folder) return;
  // A file of this very host name is replaced; one whose name differs
  // only in letter case is another file, as on a host that keeps case.
  if (const auto old = folder->children.find(last);
      old != folder->children.end() && !old->second->folder) {
    --old->second->names;
    folder->children.erase(old);
  }
  auto file = std::make_shared<State::Node>();
  file->bytes = std::string(bytes);
  file->size = file->allocated = bytes.size();
  file->read_only = read_only;
  state_->enter(*folder, last, file);
}

void MemoryFileSystem::add_link(std::string_view path, std::string_view existing) {
  const auto file = state_->node_at(existing);
  if (!file || file->folder) return;
  std::string last;
  const auto folder = state_->folder_for_set_up(path, last);
  if (folder) state_->enter(*folder, last, file);
}

void MemoryFileSystem::add_device(std::string_view name, bool console, bool stream) {
  State::Device device;
  device.console = console;
  device.stream = stream;
  device.id = state_->next_id++;
  state_->devices[device_key(name)] = std::move(device);
}

void MemoryFileSystem::set_device_input(std::string_view name,
                                        std::string_view bytes) {
  auto& device = state_->devices[device_key(name)];
  device.input = std::string(bytes);
  device.read_at = 0;
}

void MemoryFileSystem::set_sparse_size(std::string_view path, uint64_t size) {
  const auto file = state_->node_at(path);
  if (file && !file->folder) {
    file->size = std::max<uint64_t>(size, file->bytes.size());
    file->allocated = std::max(file->allocated, file->size);
  }
}

void MemoryFileSystem::set_free_space(uint64_t bytes) { state_->free_space = bytes; }

void MemoryFileSystem::set_extended_errors(bool available) {
  state_->extended_errors = available;
}

void MemoryFileSystem::inject(Call call, DosAnswer answer, uint16_t extended,
                              int skip) {
  const int at = state_->call_counts[static_cast<size_t>(call)] + skip;
  state_->injections.push_back({call, at, answer, extended});
}

std::optional<std::string> MemoryFileSystem::contents(std::string_view path) const {
  const auto file = state_->node_at(path);
  if (!file || file->folder) return std::nullopt;
  std::string all = file->bytes;
  all.resize(file->size, '\0');
  // What a writer has gathered belongs to the file as written.
  for (const auto& [handle, open] : state_->handles) {
    const std::span<const uint8_t> pending = open.gathered.pending();
    if (open.node != file || pending.empty()) continue;
    const size_t at = static_cast<size_t>(open.position);
    if (all.size() < at + pending.size()) all.resize(at + pending.size(), '\0');
    std::memcpy(all.data() + at, pending.data(), pending.size());
  }
  return all;
}

std::optional<std::string> MemoryFileSystem::stored_contents(std::string_view path) const {
  const auto file = state_->node_at(path);
  if (!file || file->folder) return std::nullopt;
  std::string all = file->bytes;
  all.resize(file->size, '\0');
  return all;
}

std::string MemoryFileSystem::device_output(std::string_view name) const {
  const auto it = state_->devices.find(device_key(name));
  return it == state_->devices.end() ? std::string() : it->second.output;
}

bool MemoryFileSystem::exists(std::string_view path) const {
  return state_->node_at(path) != nullptr;
}

std::vector<std::string> MemoryFileSystem::host_names(std::string_view folder) const {
  std::vector<std::string> names;
  const auto node = state_->node_at(folder);
  if (node && node->folder) {
    for (const auto& entry : node->children) names.push_back(entry.first);
  }
  return names;
}

int MemoryFileSystem::calls(Call call) const {
  return state_->call_counts[static_cast<size_t>(call)];
}

const std::vector<std::string>& MemoryFileSystem::created_spellings() const {
  return state_->spellings;
}

int MemoryFileSystem::open_handles() const {
  return static_cast<int>(state_->handles.size());
}

char MemoryFileSystem::current_drive() { return 'C'; }

std::optional<std::string> MemoryFileSystem::current_directory(char drive) {
  if (drive != 'C' && drive != 'c') return std::nullopt;
  return state_->current_directory;
}

DosAnswer MemoryFileSystem::open(std::string_view path, Access access,
                                 Lookup lookup, Handle& handle) {
  state_->write_out_all();
  DosAnswer answer;
  if (state_->injected(Call::open, answer)) return answer;
  State::Place place;
  if (DosAnswer located = state_->locate(path, place); !located.ok()) return located;
  if (place.names->names_device(place.last)) return state_->open_device(place, access, handle);
  const std::string* host = place.names->find(place.last, lookup);
  if (host == nullptr) return state_->fail(dos::file_not_found);
  const auto file = place.folder->children.at(*host);
  if (file->folder) return state_->fail(dos::access_denied);
  if (file->read_only && access != Access::read) {
    return state_->fail(dos::access_denied);
  }
  handle = state_->hand_out({file, {}, access, 0});
  return DosAnswer::success();
}

DosAnswer MemoryFileSystem::create(std::string_view path,
                                   std::string_view spelling, Handle& handle) {
  state_->write_out_all();
  DosAnswer answer;
  if (state_->injected(Call::create, answer)) return answer;
  if (spelling.empty()) {
    const std::vector<std::string> parts = components_of(path);
    state_->spellings.push_back(parts.empty() ? std::string() : parts.back());
  } else {
    state_->spellings.emplace_back(spelling);
  }
  State::Place place;
  if (DosAnswer located = state_->locate(path, place); !located.ok()) return located;
  if (place.names->names_device(place.last)) {
    return state_->open_device(place, Access::write, handle);
  }
  if (!dos_names::is_valid_component(place.last)) return state_->fail(dos::access_denied);
  if (place.names->find(place.last, Lookup::exact) != nullptr) {
    return state_->fail(dos::access_denied, extended::file_exists);
  }
  const std::string host_name = dos_names::created_host_name(place.last, spelling);

  auto file = std::make_shared<State::Node>();
  file->id = state_->next_id++;
  file->names = 1;
  place.folder->children[host_name] = file;
  place.names->add(host_name);
  handle = state_->hand_out({file, {}, Access::write, 0});
  return DosAnswer::success();
}

DosAnswer MemoryFileSystem::close(Handle handle) {
  if (const auto it = state_->handles.find(handle);
      it != state_->handles.end() && it->second.node) {
    State::Blocks blocks(*state_, it->second);
    it->second.gathered.finish(blocks);
  }
  DosAnswer answer;
  const bool forced = state_->injected(Call::close, answer);
  const bool known = state_->handles.erase(handle) > 0;
  if (forced) return answer;
  return known ? DosAnswer::success() : state_->fail(dos::invalid_handle);
}

DosAnswer MemoryFileSystem::read(Handle handle, std::span<uint8_t> into,
                                 size_t& got) {
  state_->write_out(handle);
  got = 0;
  DosAnswer answer;
  if (state_->injected(Call::read, answer)) return answer;
  const auto it = state_->handles.find(handle);
  if (it == state_->handles.end()) return state_->fail(dos::invalid_handle);
  State::OpenFile& file = it->second;
  if (file.access == Access::write) return state_->fail(dos::access_denied);
  if (!file.node) {
    State::Device& device = state_->devices[file.device];
    got = std::min(into.size(), device.input.size() - device.read_at);
    std::memcpy(into.data(), device.input.data() + device.read_at, got);
    device.read_at += got;
    return DosAnswer::success();
  }
  const State::Node& node = *file.node;
  if (file.position >= node.size) return DosAnswer::success();
  got = static_cast<size_t>(std::min<uint64_t>(into.size(), node.size - file.position));
  const uint64_t stored_end = std::min<uint64_t>(node.bytes.size(), file.position + got);
  const size_t stored =
      file.position < stored_end ? static_cast<size_t>(stored_end - file.position) : 0;
  if (stored > 0) std::memcpy(into.data(), node.bytes.data() + file.position, stored);
  std::memset(into.data() + stored, 0, got - stored);
  file.position += got;
  return DosAnswer::success();
}

DosAnswer MemoryFileSystem::write(Handle handle, std::span<const uint8_t> bytes,
                                  size_t& written) {
  written = 0;
  DosAnswer answer;
  if (state_->injected(Call::write, answer)) return answer;
  const auto it = state_->handles.find(handle);
  if (it == state_->handles.end()) return state_->fail(dos::invalid_handle);
  State::OpenFile& file = it->second;
  if (file.access == Access::read) return state_->fail(dos::access_denied);
  if (!file.node) {
    state_->devices[file.device].output.append(
        reinterpret_cast<const char*>(bytes.data()), bytes.size());
    written = bytes.size();
    return DosAnswer::success();
  }
  State::Node& node = *file.node;
  if (bytes.empty()) {  // cuts the file here, with any room reserved past it
    const DosAnswer out = state_->write_out(file);
    if (!out.ok()) return out;
    if (file.position < node.allocated) state_->give_back(node.allocated - file.position);
    node.size = file.position;
    node.allocated = node.size;
    if (node.bytes.size() > node.size) node.bytes.resize(static_cast<size_t>(node.size));
    return DosAnswer::success();
  }
  State::Blocks blocks(*state_, file);
  return file.gathered.write(blocks, bytes, written);
}

DosAnswer MemoryFileSystem::seek(Handle handle, SeekOrigin origin,
                                 int64_t offset, uint64_t& position) {
  state_->write_out(handle);
  DosAnswer answer;
  if (state_->injected(Call::seek, answer)) return answer;
  const auto it = state_->handles.find(handle);
  if (it == state_->handles.end()) return state_->fail(dos::invalid_handle);
  State::OpenFile& file = it->second;
  // A device has no position; DOS answers 0.
  if (!file.node) {
    position = 0;
    return DosAnswer::success();
  }
  const uint64_t size = file.node->size;
  const uint64_t base = origin == SeekOrigin::start     ? 0
                        : origin == SeekOrigin::current ? file.position
                                                        : size;
  if (offset < 0 && static_cast<uint64_t>(-offset) > base) {
    return state_->fail(dos::invalid_function);
  }
  file.position = base + static_cast<uint64_t>(offset);
  position = file.position;
  return DosAnswer::success();
}

DosAnswer MemoryFileSystem::device_info(Handle handle, DeviceInfo& info) {
  state_->write_out(handle);
  DosAnswer answer;
  if (state_->injected(Call::device_info, answer)) return answer;
  const auto it = state_->handles.find(handle);
  if (it == state_->handles.end()) return state_->fail(dos::invalid_handle);
  info = {};
  if (!it->second.node) {
    const State::Device& device = state_->devices[it->second.device];
    info = {true, device.console, device.console, device.stream};
  }
  return DosAnswer::success();
}

DosAnswer MemoryFileSystem::set_raw_mode(Handle handle) {
  state_->write_out(handle);
  DosAnswer answer;
  if (state_->injected(Call::set_raw_mode, answer)) return answer;
  if (!state_->handles.contains(handle)) return state_->fail(dos::invalid_handle);
  return DosAnswer::success();
}

DosAnswer MemoryFileSystem::identity(Handle handle, FileIdentity& id) {
  state_->write_out(handle);
  DosAnswer answer;
  if (state_->injected(Call::identity, answer)) return answer;
  const auto it = state_->handles.find(handle);
  if (it == state_->handles.end()) return state_->fail(dos::invalid_handle);
  const State::OpenFile& file = it->second;
  id = {1, file.node ? file.node->id : state_->devices[file.device].id};
  return DosAnswer::success();
}

DosAnswer MemoryFileSystem::find(std::string_view pattern,
                                 std::vector<DirectoryEntry>& matches) {
  state_->write_out_all();
  matches.clear();
  DosAnswer answer;
  if (state_->injected(Call::find, answer)) return answer;
  State::Place place;
  if (DosAnswer located = state_->locate(pattern, place); !located.ok()) return located;
  std::vector<std::pair<const std::string*, const State::Node*>> found;
  for (const auto& [host_name, node] : place.folder->children) {
    // A dot-file is what a host hides.
    if (node->folder || host_name.front() == '.') continue;
    const std::string* dos_name = place.names->dos_name_of(host_name);
    if (dos_name != nullptr && dos_names::matches_pattern(place.pattern, *dos_name)) {
      found.emplace_back(dos_name, node.get());
    }
  }
  if (found.empty()) return state_->fail(dos::no_more_files);
  // The order entries were made in, as a DOS directory keeps them.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.second->id < b.second->id;
  });
  for (const auto& [dos_name, node] : found) {
    matches.push_back({*dos_name, {1, node->id}, node->read_only});
  }
  return DosAnswer::success();
}

DosAnswer MemoryFileSystem::remove(std::string_view path) {
  state_->write_out_all();
  DosAnswer answer;
  if (state_->injected(Call::remove, answer)) return answer;
  State::Place place;
  if (DosAnswer located = state_->locate(path, place); !located.ok()) return located;
  if (place.names->names_device(place.last)) return state_->fail(dos::access_denied);
  const std::string* host = place.names->find(place.last, Lookup::exact);
  if (host == nullptr) return state_->fail(dos::file_not_found);
  const std::string host_name = *host;
  const auto file = place.folder->children.at(host_name);
  if (file->folder || file->read_only) return state_->fail(dos::access_denied);
  if (--file->names == 0) state_->give_back(file->allocated);
  place.folder->children.erase(host_name);
  place.names->erase(host_name);
  return DosAnswer::success();
}

void MemoryFileSystem::write_out_gathered() { state_->write_out_all(); }

bool MemoryFileSystem::has_extended_errors() { return state_->extended_errors; }

uint16_t MemoryFileSystem::extended_error() { return state_->last_extended; }

}  // namespace despacer
