#include "services/text_files.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "services/error_numbers.h"
#include "services/file_names.h"
#include "services/text_file_devices.h"
#include "services/text_file_errors.h"
#include "services/text_file_lines.h"
#include "services/text_file_modes.h"

namespace despacer {

namespace {

constexpr size_t disk_buffer_size = 512;
constexpr size_t append_search = 128;
// One byte less than a text may hold.
constexpr size_t longest_line = Text::max_length - 1;
constexpr uint8_t unwrapped_width = 255;

std::string last_component(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string folder_part(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? std::string_view()
                                                   : path.substr(0, cut + 1));
}

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

struct TextFiles::Slot {
  uint8_t number = 0;
  OpenMode mode = OpenMode::input;
  Handle handle = -1;
  bool through_device_word = false;
  uint8_t width = unwrapped_width;
  bool character_device = false;
  bool input_may_remain = true;
  bool emptying_pending = false;
  uint16_t buffer_size = disk_buffer_size;
  uint16_t fill = 0;
  uint16_t position = 0;
  uint8_t column = 0;
  std::array<uint8_t, disk_buffer_size> buffer{};
  std::string name;
  std::optional<FileIdentity> identity;  // disk files only
  size_t charged = 0;

  bool disk_file() const { return !character_device; }
};

class TextFiles::Impl {
 public:
  Impl(FileSystem& files, TextStore& store, FailureSink& failures)
      : files_(files), store_(store), failures_(failures) {}

  ~Impl() {
    for (auto& [number, slot] : slots_) {
      files_.close(slot.handle);
      store_.release(slot.charged);
    }
  }

  void set_typed_names(std::string_view typed) { typed_ = std::string(typed); }

  void open_file(std::string_view mode_text, int number, const Text& name) {
    const std::optional<OpenMode> mode = mode_from_text(mode_text);
    if (!mode) raise(error::bad_file_mode);
    const NormalisedName target = name_for_opening(name);
    check_new_number(number);
    if (target.is_device) {
      open_device(*mode, number, target.name);
    } else {
      open_disk_file(*mode, number, target.name, false);
    }
  }

  bool open_input_if_present(int number, const Text& name) {
    const NormalisedName target = name_for_opening(name);
    check_new_number(number);
    if (target.is_device) {
      open_device(OpenMode::append, number, target.name);
      return true;
    }
    return open_disk_file(OpenMode::input, number, target.name, true);
  }

  bool file_exists(const Text& name) {
    std::vector<DirectoryEntry> matches;
    const DosAnswer answer = files_.find(name_for_deleting(name).name, matches);
    if (answer.notice != CriticalNotice::none) raise(notice_error(answer.notice));
    return answer.ok() && !matches.empty();
  }

  int64_t file_length(int number) {
    Slot& slot = open_slot(number);
    if (slot.character_device) return 1;
    if (writes_lines(slot.mode)) write_out_or_fail(slot);
    uint64_t here = 0;
    uint64_t size = 0;
    uint64_t back = 0;
    seek_or_raise(slot, SeekOrigin::current, 0, here);
    seek_or_raise(slot, SeekOrigin::end, 0, size);
    seek_or_raise(slot, SeekOrigin::start, static_cast<int64_t>(here), back);
    return static_cast<int64_t>(size);
  }

  int at_end_of_file(int number) {
    Slot& slot = open_slot(number);
    if (slot.mode != OpenMode::input) raise(error::bad_file_mode);
    return next_byte_there(slot) ? 0 : -1;
  }

  void read_line(int number, Text& line) {
    Slot& slot = open_slot(number);
    if (slot.mode != OpenMode::input) raise(error::input_past_end);
    if (!next_byte_there(slot)) raise(error::input_past_end);

    // The line is gathered straight into the text's own bytes; the old
    // line keeps its room in the store until the new one is settled.
    std::string& bytes = line.buffer();
    bytes.clear();
    bool after_line_feed = false;
    while (slot.position < slot.fill || refill(slot)) {
      const uint8_t* from = slot.buffer.data() + slot.position;
      const uint8_t* end = slot.buffer.data() + slot.fill;
      const uint8_t* stop = ordinary_run_end(from, end, slot.disk_file());
      if (stop != from) {
        take_into_line(line, from, static_cast<size_t>(stop - from));
        after_line_feed = false;
      }
      slot.position = static_cast<uint16_t>(stop - slot.buffer.data());
      if (stop == end) continue;
      const uint8_t byte = *stop;
      if (byte == end_of_text) {
        slot.input_may_remain = false;
        break;
      }
      ++slot.position;
      if (byte == 0x00) {
        after_line_feed = false;
      } else if (byte == line_feed || after_line_feed) {
        // LF stays in the line, and so does a CR right behind an LF.
        take_into_line(line, stop, 1);
        after_line_feed = byte == line_feed;
      } else {  // CR ends the line; the LF of a CR LF goes with it
        if (!slot.through_device_word && (slot.position < slot.fill || refill(slot)) &&
            slot.buffer[slot.position] == line_feed) {
          ++slot.position;
        }
        break;
      }
    }
    if (!line.store().fits(TextStore::text_cost(bytes.size()))) {
      raise(error::out_of_string_space);
    }
    line.settle();
  }

  void write_line(int number, std::string_view line) {
    Slot& slot = open_slot(number);
    if (!writes_lines(slot.mode)) raise(error::bad_file_mode);
    if (slot.character_device) {
      write_to_device(slot, line);
    } else {
      put(slot, bytes_of(line));
      put(slot, bytes_of("\r\n"));
    }
    slot.column = 0;
  }

  void close_files(std::initializer_list<int> numbers) {
    if (numbers.size() == 0) {
      close_all();
      return;
    }
    for (int number : numbers) {
      if (slots_.contains(number)) close_slot(slots_.find(number));
    }
  }

  // A failing slot is gone before its error is raised, so the closing
  // sequence that runs again finds only the slots still open.
  void close_all() {
    while (!slots_.empty()) close_slot(slots_.begin());
  }

  void delete_files(const Text& pattern) {
    const NormalisedName target = name_for_deleting(pattern);
    std::vector<DirectoryEntry> matches;
    const DosAnswer found = files_.find(target.name, matches);
    if (found.notice != CriticalNotice::none) raise(notice_error(found.notice));
    if (!found.ok() || matches.empty()) raise(error::file_not_found);
    const std::string folder = folder_part(target.name);
    for (const DirectoryEntry& match : matches) {
      const std::string path = folder + match.dos_name;
      if (is_open_as(path, match.identity)) raise(error::file_already_open);
      const DosAnswer removed = files_.remove(path);
      if (removed.notice != CriticalNotice::none) raise(notice_error(removed.notice));
      if (removed.code == dos::access_denied) raise(error::path_file_access_error);
      if (!removed.ok()) raise(error::file_not_found);
    }
  }

  bool is_open(int number) const { return slots_.contains(number); }

 private:
  using Slots = std::map<int, Slot>;

  [[noreturn]] void raise(uint16_t code) {
    failures_.raise_error(code);
    std::abort();  // a sink never returns; this keeps the promise if one did
  }

  ExtendedError extended() {
    if (!files_.has_extended_errors()) return std::nullopt;
    return files_.extended_error();
  }

  // --- names and numbers ---------------------------------------------

  NormalisedName name_for_opening(const Text& name) {
    if (name.empty()) raise(error::bad_file_name_or_number);
    return normalise_name(name.view(), NameUse::opening, files_, failures_);
  }

  NormalisedName name_for_deleting(const Text& name) {
    if (name.empty()) raise(error::bad_file_name_or_number);
    return normalise_name(name.view(), NameUse::deleting, files_, failures_);
  }

  void check_new_number(int number) {
    if (number < 1 || number > 255) raise(error::bad_file_name_or_number);
    if (slots_.contains(number)) raise(error::file_already_open);
  }

  Slot& open_slot(int number) {
    const auto it = slots_.find(number);
    if (it == slots_.end()) raise(error::bad_file_name_or_number);
    return it->second;
  }

  bool is_open_as(const std::string& path, const FileIdentity& identity) const {
    return std::any_of(slots_.begin(), slots_.end(), [&](const auto& entry) {
      const Slot& slot = entry.second;
      return !slot.through_device_word &&
             (slot.name == path || slot.identity == identity);
    });
  }

  // --- opening ---------------------------------------------------------

  // Room for a slot, taken before the file system is asked anything so
  // that a refusal never leaves a created file behind.
  size_t charge_slot(std::string_view name) {
    const size_t cost = slot_cost(disk_buffer_size, name.size());
    if (!store_.try_charge(cost)) raise(error::out_of_memory);
    return cost;
  }

  [[noreturn]] void give_up(size_t charged, uint16_t code) {
    store_.release(charged);
    raise(code);
  }

  // A file being opened is closed before its error is raised.
  [[noreturn]] void give_up_open(Handle handle, size_t charged, uint16_t code) {
    files_.close(handle);
    give_up(charged, code);
  }

  void open_device(OpenMode mode, int number, const std::string& word) {
    const DeviceRoute route = device_route(word, mode);
    if (route.refusal != 0) raise(route.refusal);
    const size_t charged = charge_slot(word);
    const std::string path = std::string(1, files_.current_drive()) + ":\\" +
                             std::string(route.device);
    Handle handle = -1;
    const DosAnswer answer = files_.open(path, route.access, Lookup::exact, handle);
    if (answer.notice != CriticalNotice::none) {
      give_up(charged, notice_error(answer.notice));
    }
    if (!answer.ok()) give_up(charged, error::device_unavailable);
    set_up_slot(mode, number, word, handle, charged, true);
  }

  // Steps 5 to 11 for a file name; false only when `if_present` and
  // there is no such file.
  bool open_disk_file(OpenMode mode, int number, const std::string& path,
                      bool if_present) {
    if (mode != OpenMode::input) {
      for (const auto& [open_number, slot] : slots_) {
        if (!slot.through_device_word && slot.name == path) {
          raise(error::file_already_open);
        }
      }
    }
    const size_t charged = charge_slot(path);
    const Lookup lookup = mode == OpenMode::input ? Lookup::allow_shortened
                                                  : Lookup::exact;
    Handle handle = -1;
    const DosAnswer answer = files_.open(path, access_for(mode), lookup, handle);
    if (!answer.ok()) {
      if (if_present && answer.notice == CriticalNotice::none &&
          answer.code == dos::file_not_found) {
        store_.release(charged);
        return false;
      }
      handle = after_refused_open(mode, path, answer, charged, false);
    }
    set_up_slot(mode, number, path, handle, charged, false);
    return true;
  }

  // Follows the opening tables: gives the handle of a file created and
  // opened again, or raises.
  Handle after_refused_open(OpenMode mode, const std::string& path,
                            const DosAnswer& answer, size_t charged,
                            bool after_create) {
    if (answer.notice != CriticalNotice::none) {
      give_up(charged, notice_error(answer.notice));
    }
    const ExtendedError why = extended();
    const OpenRefusal refusal = after_create ? reopen_refusal(mode, answer.code, why)
                                             : first_open_refusal(mode, answer.code, why);
    switch (refusal.next) {
      case OpenRefusal::Next::create: return create_and_reopen(mode, path, charged);
      case OpenRefusal::Next::write_only_try: try_write_only(path, charged);
      case OpenRefusal::Next::raise: break;
    }
    give_up(charged, refusal.error);
  }

  Handle create_and_reopen(OpenMode mode, const std::string& path, size_t charged) {
    Handle created = -1;
    const DosAnswer made = files_.create(path, spelling_for(path), created);
    if (made.notice != CriticalNotice::none) give_up(charged, notice_error(made.notice));
    if (!made.ok()) give_up(charged, create_refusal(mode, made.code, extended()));
    const DosAnswer closed = files_.close(created);
    if (closed.notice != CriticalNotice::none) {
      give_up(charged, notice_error(closed.notice));
    }
    if (!closed.ok()) give_up(charged, transfer_refusal(extended(), false));
    Handle handle = -1;
    const DosAnswer again = files_.open(path, access_for(mode), Lookup::exact, handle);
    if (again.ok()) return handle;
    return after_refused_open(mode, path, again, charged, true);
  }

  // Append mode refused read and write: a file that can be written but
  // not read is refused as well (75).
  [[noreturn]] void try_write_only(const std::string& path, size_t charged) {
    Handle handle = -1;
    const DosAnswer answer = files_.open(path, Access::write, Lookup::exact, handle);
    if (answer.ok()) give_up_open(handle, charged, error::path_file_access_error);
    if (answer.notice != CriticalNotice::none) {
      give_up(charged, notice_error(answer.notice));
    }
    give_up(charged, write_only_refusal(answer.code, extended()));
  }

  std::string spelling_for(const std::string& path) const {
    if (typed_.empty()) return {};
    return typed_spelling(typed_, last_component(path));
  }

  uint16_t failure_of(const DosAnswer& answer, bool character_device) {
    if (answer.notice != CriticalNotice::none) return notice_error(answer.notice);
    return transfer_refusal(extended(), character_device);
  }

  // Step 10, and step 11 for an append slot on a disk file.
  void set_up_slot(OpenMode mode, int number, const std::string& name,
                   Handle handle, size_t charged, bool through_device_word) {
    DeviceInfo info;
    const DosAnswer asked = files_.device_info(handle, info);
    if (!asked.ok()) give_up_open(handle, charged, failure_of(asked, false));
    Slot slot;
    slot.number = static_cast<uint8_t>(number);
    slot.mode = mode;
    slot.handle = handle;
    slot.through_device_word = through_device_word;
    slot.name = name;
    if (info.character_device) {
      const DosAnswer raw = files_.set_raw_mode(handle);
      if (!raw.ok()) {
        give_up_open(handle, charged,
                     raw.notice != CriticalNotice::none ? notice_error(raw.notice)
                                                        : error::device_io_error);
      }
      slot.character_device = true;
      slot.buffer_size = 1;
      store_.release(disk_buffer_size - 1);
      charged -= disk_buffer_size - 1;
      if (mode == OpenMode::append) slot.mode = OpenMode::output;
    } else {
      FileIdentity identity;
      if (!through_device_word && files_.identity(handle, identity).ok()) {
        slot.identity = identity;
      }
      slot.emptying_pending = mode == OpenMode::output;
      if (mode == OpenMode::append) find_append_position(slot, charged);
    }
    slot.charged = charged;
    slots_.emplace(number, std::move(slot));
  }

  // The write position of an append slot: the first 0x1A among the last
  // 128 bytes, or the end. Nothing is written or cut.
  void find_append_position(Slot& slot, size_t charged) {
    uint64_t size = 0;
    uint64_t at = 0;
    seek_or_give_up(slot, SeekOrigin::end, 0, size, charged);
    if (size == 0) return;
    const uint64_t start = size > append_search ? size - append_search : 0;
    seek_or_give_up(slot, SeekOrigin::start, static_cast<int64_t>(start), at, charged);
    size_t have = 0;
    const size_t want = static_cast<size_t>(size - start);
    while (have < want) {
      size_t got = 0;
      const DosAnswer read = files_.read(
          slot.handle, std::span<uint8_t>(slot.buffer.data() + have, want - have), got);
      if (!read.ok()) give_up_open(slot.handle, charged, failure_of(read, false));
      if (got == 0) break;
      have += got;
    }
    const uint8_t* first = slot.buffer.data();
    const uint8_t* mark = std::find(first, first + have, end_of_text);
    const uint64_t position =
        mark == first + have ? size : start + static_cast<uint64_t>(mark - first);
    seek_or_give_up(slot, SeekOrigin::start, static_cast<int64_t>(position), at, charged);
  }

  void seek_or_give_up(Slot& slot, SeekOrigin origin, int64_t offset,
                       uint64_t& position, size_t charged) {
    const DosAnswer answer = files_.seek(slot.handle, origin, offset, position);
    if (answer.notice != CriticalNotice::none) {
      give_up_open(slot.handle, charged, notice_error(answer.notice));
    }
    if (!answer.ok()) give_up_open(slot.handle, charged, error::bad_record_number);
  }

  void seek_or_raise(Slot& slot, SeekOrigin origin, int64_t offset,
                     uint64_t& position) {
    const DosAnswer answer = files_.seek(slot.handle, origin, offset, position);
    if (answer.notice != CriticalNotice::none) raise(notice_error(answer.notice));
    if (!answer.ok()) raise(error::bad_record_number);
  }

  // --- reading ---------------------------------------------------------

  // Reads the next block; false when the end of the text is met.
  bool refill(Slot& slot) {
    slot.position = 0;
    slot.fill = 0;
    if (!slot.input_may_remain) return false;
    size_t got = 0;
    const DosAnswer answer = files_.read(
        slot.handle, std::span<uint8_t>(slot.buffer.data(), slot.buffer_size), got);
    if (!answer.ok()) raise(failure_of(answer, slot.character_device));
    slot.fill = static_cast<uint16_t>(got);
    if (got == 0) slot.input_may_remain = false;
    return got > 0;
  }

  // Looks at the next byte without using it up.
  bool next_byte_there(Slot& slot) {
    if (!slot.input_may_remain) return false;
    if (slot.position == slot.fill && !refill(slot)) return false;
    if (slot.disk_file() && slot.buffer[slot.position] == end_of_text) {
      slot.input_may_remain = false;
      return false;
    }
    return true;
  }

  // A line that would reach 32767 bytes raises 5, unless the store ran
  // out while it grew (14).
  void take_into_line(Text& line, const uint8_t* from, size_t count) {
    std::string& bytes = line.buffer();
    if (bytes.size() + count > longest_line) {
      raise(line.store().fits(TextStore::text_cost(longest_line))
                ? error::illegal_function_call
                : error::out_of_string_space);
    }
    bytes.append(reinterpret_cast<const char*>(from), count);
  }

  // --- writing ---------------------------------------------------------

  // Bytes gather in the buffer; a full buffer goes out only when a
  // further byte comes, so a file grows 512 bytes at a time.
  void put(Slot& slot, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      if (slot.fill == slot.buffer_size) write_out_or_fail(slot);
      const size_t count = std::min<size_t>(bytes.size(), slot.buffer_size - slot.fill);
      std::memcpy(slot.buffer.data() + slot.fill, bytes.data(), count);
      slot.fill = static_cast<uint16_t>(slot.fill + count);
      bytes = bytes.subspan(count);
    }
  }

  // A character device holds nothing back; 0x1A never reaches it.
  void write_to_device(Slot& slot, std::string_view line) {
    while (!line.empty()) {
      const size_t mark = line.find(static_cast<char>(end_of_text));
      send_to_device(slot, line.substr(0, mark));
      line = mark == std::string_view::npos ? std::string_view() : line.substr(mark + 1);
    }
    send_to_device(slot, "\r\n");
  }

  void send_to_device(Slot& slot, std::string_view bytes) {
    if (bytes.empty()) return;
    size_t written = 0;
    const DosAnswer answer = files_.write(slot.handle, bytes_of(bytes), written);
    if (!answer.ok()) drop_and_raise(slot, failure_of(answer, true));
    if (written < bytes.size()) drop_and_raise(slot, error::device_io_error);
  }

  // Writes the pending bytes, cutting the file first when its emptying
  // is pending. On any failure the file is closed and its slot is gone
  // before the error is raised: the bytes written before stay, and the
  // closing sequence does not meet the same failure again.
  void write_out_or_fail(Slot& slot) {
    size_t written = 0;
    if (slot.emptying_pending) {
      const DosAnswer cut = files_.write(slot.handle, {}, written);
      if (!cut.ok()) drop_and_raise(slot, failure_of(cut, slot.character_device));
      slot.emptying_pending = false;
    }
    if (slot.fill == 0) return;
    const size_t pending = slot.fill;
    slot.fill = 0;
    const DosAnswer answer = files_.write(
        slot.handle, std::span<const uint8_t>(slot.buffer.data(), pending), written);
    if (!answer.ok()) drop_and_raise(slot, failure_of(answer, slot.character_device));
    if (written < pending) {
      drop_and_raise(slot, slot.character_device ? error::device_io_error
                                                 : error::disk_full);
    }
  }

  [[noreturn]] void drop_and_raise(Slot& slot, uint16_t code) {
    files_.close(slot.handle);
    store_.release(slot.charged);
    slots_.erase(slot.number);
    raise(code);
  }

  // --- closing ---------------------------------------------------------

  void close_slot(Slots::iterator it) {
    Slot& slot = it->second;
    if (writes_lines(slot.mode) && slot.disk_file()) write_out_or_fail(slot);
    const bool character_device = slot.character_device;
    const DosAnswer answer = files_.close(slot.handle);
    store_.release(slot.charged);
    slots_.erase(it);
    if (!answer.ok()) raise(failure_of(answer, character_device));
  }

  FileSystem& files_;
  TextStore& store_;
  FailureSink& failures_;
  std::string typed_;
  Slots slots_;
};

TextFiles::TextFiles(FileSystem& files, TextStore& store, FailureSink& failures)
    : impl_(std::make_unique<Impl>(files, store, failures)) {}

TextFiles::~TextFiles() = default;

void TextFiles::set_typed_names(std::string_view typed) { impl_->set_typed_names(typed); }

void TextFiles::open_file(std::string_view mode, int file_number, const Text& name) {
  impl_->open_file(mode, file_number, name);
}

bool TextFiles::open_input_if_present(int file_number, const Text& name) {
  return impl_->open_input_if_present(file_number, name);
}

bool TextFiles::file_exists(const Text& name) { return impl_->file_exists(name); }

int64_t TextFiles::file_length(int file_number) { return impl_->file_length(file_number); }

int TextFiles::at_end_of_file(int file_number) { return impl_->at_end_of_file(file_number); }

void TextFiles::read_line(int file_number, Text& line) { impl_->read_line(file_number, line); }

void TextFiles::write_line(int file_number, std::string_view line) {
  impl_->write_line(file_number, line);
}

void TextFiles::close_files(std::initializer_list<int> file_numbers) {
  impl_->close_files(file_numbers);
}

void TextFiles::close_all() { impl_->close_all(); }

void TextFiles::delete_files(const Text& pattern) { impl_->delete_files(pattern); }

bool TextFiles::is_open(int file_number) const { return impl_->is_open(file_number); }

}  // namespace despacer
