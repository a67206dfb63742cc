#include "testing/memory_file_system.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "platform/buffered_file.h"

namespace despacer {

namespace {

constexpr size_t call_kinds = static_cast<size_t>(MemoryFileSystem::Call::remove) + 1;

// The key under which a path is kept: upper case, "/" read as "\", no
// separator at the end. The root of drive C: is "C:".
std::string key_of(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  for (char c : path) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    key.push_back(c);
  }
  while (key.size() > 2 && key.back() == '\\') key.pop_back();
  return key;
}

std::string parent_of(const std::string& key) {
  const size_t cut = key.rfind('\\');
  return cut == std::string::npos ? std::string() : key.substr(0, cut);
}

std::string last_component(std::string_view key) {
  const size_t cut = key.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? key : key.substr(cut + 1));
}

// The device a last component names: its part before any dot.
std::string device_key(std::string_view key) {
  const std::string last = last_component(key);
  return last.substr(0, last.find('.'));
}

// A DOS name in the 11-byte form of a directory entry: 8 bytes of name
// and 3 of extension, padded with blanks; "*" fills its field with "?".
std::array<char, 11> fcb_form(std::string_view name) {
  std::array<char, 11> form;
  form.fill(' ');
  const size_t dot = name.find('.');
  const std::string_view parts[2] = {
      name.substr(0, dot),
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1)};
  const size_t widths[2] = {8, 3};
  size_t at = 0;
  for (int p = 0; p < 2; ++p) {
    for (size_t i = 0; i < widths[p]; ++i) {
      if (i < parts[p].size() && parts[p][i] == '*') {
        std::fill(form.begin() + static_cast<long>(at + i),
                  form.begin() + static_cast<long>(at + widths[p]), '?');
        break;
      }
      if (i < parts[p].size()) form[at + i] = parts[p][i];
    }
    at += widths[p];
  }
  return form;
}

bool dos_match(std::string_view pattern, std::string_view name) {
  const auto want = fcb_form(pattern);
  const auto have = fcb_form(name);
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] != '?' && want[i] != have[i]) return false;
  }
  return true;
}

}  // namespace

struct MemoryFileSystem::State {
  struct Node {
    bool folder = false;
    bool read_only = false;
    uint64_t id = 0;
    uint64_t order = 0;
    std::string bytes;  // the stored bytes
    uint64_t size = 0;  // at least bytes.size(); the rest reads as zeros
    // The room the file holds on the disk: its size, and what was
    // reserved past it.
    uint64_t allocated = 0;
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
    bool reserve(uint64_t bytes) override { return state.reserve(file, bytes); }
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

  std::map<std::string, std::shared_ptr<Node>> nodes;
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
  Handle next_handle = 5;  // 0 to 4 are the standard handles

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
  bool reserve(OpenFile& file, uint64_t bytes) {
    Node& node = *file.node;
    const uint64_t end = file.position + bytes;
    if (end <= node.allocated) return true;
    if (free_space < end - node.allocated) return false;
    free_space -= end - node.allocated;
    node.allocated = end;
    return true;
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

  std::shared_ptr<Node> node(const std::string& key) const {
    const auto it = nodes.find(key);
    return it == nodes.end() ? nullptr : it->second;
  }
  bool folder_exists(const std::string& key) const {
    const auto found = node(key);
    return found && found->folder;
  }
  const Device* device_named(const std::string& key) const {
    const auto it = devices.find(device_key(key));
    return it == devices.end() ? nullptr : &it->second;
  }
  std::shared_ptr<Node> make(const std::string& key, bool folder) {
    auto made = std::make_shared<Node>();
    made->folder = folder;
    made->id = next_id++;
    made->order = made->id;
    nodes[key] = made;
    return made;
  }
  Handle hand_out(OpenFile file) {
    const Handle handle = next_handle++;
    handles.emplace(handle, std::move(file));
    return handle;
  }
};

MemoryFileSystem::MemoryFileSystem() : state_(std::make_unique<State>()) {
  state_->make("C:", true);
}

MemoryFileSystem::~MemoryFileSystem() = default;

void MemoryFileSystem::set_current_directory(std::string_view directory) {
  state_->current_directory = std::string(directory);
}

void MemoryFileSystem::add_folder(std::string_view path) {
  const std::string key = key_of(path);
  if (key.size() <= 2 || state_->folder_exists(key)) return;
  add_folder(parent_of(key));
  state_->make(key, true);
}

void MemoryFileSystem::add_file(std::string_view path, std::string_view bytes,
                                bool read_only) {
  const std::string key = key_of(path);
  add_folder(parent_of(key));
  auto file = state_->make(key, false);
  file->bytes = std::string(bytes);
  file->size = file->allocated = bytes.size();
  file->read_only = read_only;
}

void MemoryFileSystem::add_device(std::string_view name, bool console, bool stream) {
  State::Device device;
  device.console = console;
  device.stream = stream;
  device.id = state_->next_id++;
  state_->devices[key_of(name)] = std::move(device);
}

void MemoryFileSystem::set_device_input(std::string_view name,
                                        std::string_view bytes) {
  auto& device = state_->devices[key_of(name)];
  device.input = std::string(bytes);
  device.read_at = 0;
}

void MemoryFileSystem::set_sparse_size(std::string_view path, uint64_t size) {
  const auto file = state_->node(key_of(path));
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
  const auto file = state_->node(key_of(path));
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
  const auto file = state_->node(key_of(path));
  if (!file || file->folder) return std::nullopt;
  std::string all = file->bytes;
  all.resize(file->size, '\0');
  return all;
}

std::string MemoryFileSystem::device_output(std::string_view name) const {
  const auto it = state_->devices.find(key_of(name));
  return it == state_->devices.end() ? std::string() : it->second.output;
}

bool MemoryFileSystem::exists(std::string_view path) const {
  return state_->node(key_of(path)) != nullptr;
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
                                 Lookup /*lookup*/, Handle& handle) {
  state_->write_out_all();
  DosAnswer answer;
  if (state_->injected(Call::open, answer)) return answer;
  const std::string key = key_of(path);
  if (state_->device_named(key)) {
    handle = state_->hand_out({nullptr, device_key(key), access, 0});
    return DosAnswer::success();
  }
  if (!state_->folder_exists(parent_of(key))) return state_->fail(dos::path_not_found);
  const auto file = state_->node(key);
  if (!file) return state_->fail(dos::file_not_found);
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
  const std::string key = key_of(path);
  state_->spellings.push_back(spelling.empty() ? last_component(path)
                                               : std::string(spelling));
  if (state_->device_named(key)) {
    handle = state_->hand_out({nullptr, device_key(key), Access::read_write, 0});
    return DosAnswer::success();
  }
  if (!state_->folder_exists(parent_of(key))) return state_->fail(dos::path_not_found);
  auto file = state_->node(key);
  if (file && (file->folder || file->read_only)) {
    return state_->fail(dos::access_denied);
  }
  if (file) {
    state_->give_back(file->allocated);
    file->bytes.clear();
    file->size = file->allocated = 0;
  } else {
    file = state_->make(key, false);
  }
  handle = state_->hand_out({file, {}, Access::read_write, 0});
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
    node.allocated = std::max(std::min(node.allocated, node.size), node.size);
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
  const uint64_t size = file.node ? file.node->size : 0;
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
  const std::string key = key_of(pattern);
  const std::string folder = parent_of(key);
  if (!state_->folder_exists(folder)) return state_->fail(dos::path_not_found);
  const std::string wanted = last_component(key);
  std::vector<std::pair<const std::string*, const State::Node*>> found;
  for (const auto& [path, node] : state_->nodes) {
    if (!node->folder && parent_of(path) == folder &&
        dos_match(wanted, last_component(path))) {
      found.emplace_back(&path, node.get());
    }
  }
  if (found.empty()) return state_->fail(dos::no_more_files);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.second->order < b.second->order;
  });
  for (const auto& [path, node] : found) {
    matches.push_back({last_component(*path), {1, node->id}, node->read_only});
  }
  return DosAnswer::success();
}

DosAnswer MemoryFileSystem::remove(std::string_view path) {
  state_->write_out_all();
  DosAnswer answer;
  if (state_->injected(Call::remove, answer)) return answer;
  const std::string key = key_of(path);
  if (state_->device_named(key)) return state_->fail(dos::access_denied);
  if (!state_->folder_exists(parent_of(key))) return state_->fail(dos::path_not_found);
  const auto file = state_->node(key);
  if (!file) return state_->fail(dos::file_not_found);
  if (file->folder || file->read_only) return state_->fail(dos::access_denied);
  state_->give_back(file->allocated);
  state_->nodes.erase(key);
  return DosAnswer::success();
}

void MemoryFileSystem::write_out_gathered() { state_->write_out_all(); }

bool MemoryFileSystem::has_extended_errors() { return state_->extended_errors; }

uint16_t MemoryFileSystem::extended_error() { return state_->last_extended; }

}  // namespace despacer
