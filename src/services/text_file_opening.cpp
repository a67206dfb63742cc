// Opening a slot: the steps in their order, the device table, and the
// opening tables for every refusal on the way.
#include <algorithm>
#include <memory>
#include <utility>

#include "platform/dos/dos_name_rules.h"
#include "services/error_numbers.h"
#include "services/text_file_devices.h"
#include "services/text_files.h"

namespace despacer {

namespace {

// An append slot's write position is looked for in this many last bytes.
constexpr size_t append_search = 128;

std::string last_component(std::string_view path) {
  return std::string(path.substr(dos_names::last_component_start(path)));
}

}  // namespace

void TextFiles::open_file(std::string_view mode_text, int number,
                                const Text& name) {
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

bool TextFiles::open_input_if_present(int number, const Text& name) {
  const NormalisedName target = name_for_opening(name);
  check_new_number(number);
  if (target.is_device) {
    open_device(OpenMode::append, number, target.name);
    return true;
  }
  return open_disk_file(OpenMode::input, number, target.name, true);
}

// The open "O" that follows a check: the name is looked up once more,
// but only the file the check measured is opened, and only while it
// holds what the check saw; the emptying waits for the first write-out
// as ever, behind the hold that keeps every other run out.
bool TextFiles::open_output_as_measured(int number, const Text& name) {
  const NormalisedName target = name_for_opening(name);
  check_new_number(number);
  const std::optional<Measured> measured = std::exchange(measured_, std::nullopt);
  if (target.is_device || !measured || measured->number != number ||
      measured->name != target.name) {
    return false;
  }
  const std::string& path = target.name;
  if (is_open_as(path, std::nullopt)) raise(error::file_already_open);
  StoreCharge charge = charge_slot(path);
  Handle handle = -1;
  const DosAnswer answer = files_.open_as(path, Access::write, measured->identity, handle);
  if (!answer.ok()) {
    if (answer.notice == CriticalNotice::none && answer.code == dos::file_not_found) return false;
    handle = after_refused_open(OpenMode::output, path, answer, false);
  }
  if (is_open_as(path, measured->identity)) give_up_open(handle, error::file_already_open);
  uint64_t size = 0;
  uint64_t start = 0;
  if (!files_.seek(handle, SeekOrigin::end, 0, size).ok() || size != measured->size ||
      !files_.seek(handle, SeekOrigin::start, 0, start).ok()) {
    files_.close(handle);
    return false;
  }
  set_up_slot(OpenMode::output, number, path, handle, std::move(charge), measured->identity,
              false);
  return true;
}

NormalisedName TextFiles::name_for_opening(const Text& name) {
  if (name.empty()) raise(error::bad_file_name_or_number);
  return normalise_name(name.view(), NameUse::opening, files_, failures_);
}

void TextFiles::check_new_number(int number) {
  if (number < 1 || number > 255) raise(error::bad_file_name_or_number);
  if (is_open(number)) raise(error::file_already_open);
}

// Room for a slot, taken before the file system is asked anything so
// that a refusal never leaves a created file behind.
StoreCharge TextFiles::charge_slot(std::string_view name) {
  std::optional<StoreCharge> charge =
      store_.try_charge(slot_cost(disk_buffer_size, name.size()));
  if (!charge) raise(error::out_of_memory);
  return std::move(*charge);
}

// A file being opened is closed before its error is raised.
void TextFiles::give_up_open(Handle handle, uint16_t code) {
  files_.close(handle);
  raise(code);
}

void TextFiles::open_device(OpenMode mode, int number, const std::string& word) {
  const DeviceRoute route = device_route(word, mode);
  if (route.refusal != 0) raise(route.refusal);
  StoreCharge charge = charge_slot(word);
  const std::string path =
      std::string(1, files_.current_drive()) + ":\\" + std::string(route.device);
  Handle handle = -1;
  const DosAnswer answer = files_.open(path, route.access, Lookup::exact, handle);
  raise_host_failure(answer);
  if (!answer.ok()) raise(error::device_unavailable);
  set_up_slot(mode, number, word, handle, std::move(charge), std::nullopt, true);
}

// Opens a file by its name: for writing or appending refuses a file
// that a slot holds open already, by its name and, once opened, by its
// host identity; takes the slot's room, opens the file (creating it
// where the opening tables say so) and sets up the slot. False only
// when `if_present` and there is no such file.
bool TextFiles::open_disk_file(OpenMode mode, int number, const std::string& path,
                                     bool if_present) {
  if (mode != OpenMode::input && is_open_as(path, std::nullopt)) {
    raise(error::file_already_open);
  }
  StoreCharge charge = charge_slot(path);
  const Lookup lookup = mode == OpenMode::input ? Lookup::allow_shortened : Lookup::exact;
  Handle handle = -1;
  const DosAnswer answer = files_.open(path, access_for(mode), lookup, handle);
  if (!answer.ok()) {
    if (if_present && answer.notice == CriticalNotice::none &&
        answer.code == dos::file_not_found) {
      return false;
    }
    handle = after_refused_open(mode, path, answer, false);
  }
  std::optional<FileIdentity> identity;
  if (FileIdentity asked; files_.identity(handle, asked).ok()) identity = asked;
  // The same file may be open under a name spelled otherwise, or under
  // another name the host gives it: its identity tells, before anything
  // is written.
  if (mode != OpenMode::input && is_open_as(path, identity)) {
    give_up_open(handle, error::file_already_open);
  }
  set_up_slot(mode, number, path, handle, std::move(charge), identity, false);
  return true;
}

// Follows the opening tables: gives the handle of a file created and
// opened again, or raises.
Handle TextFiles::after_refused_open(OpenMode mode, const std::string& path,
                                           const DosAnswer& answer, bool after_create) {
  raise_host_failure(answer);
  const ExtendedError why = extended();
  const OpenRefusal refusal = after_create ? reopen_refusal(mode, answer.code, why)
                                           : first_open_refusal(mode, answer.code, why);
  switch (refusal.next) {
    case OpenRefusal::Next::create:
      return create_and_reopen(mode, path);
    case OpenRefusal::Next::write_only_try:
      try_write_only(path);
    case OpenRefusal::Next::raise:
      break;
  }
  raise(refusal.error);
}

Handle TextFiles::create_and_reopen(OpenMode mode, const std::string& path) {
  Handle created = -1;
  const DosAnswer made = files_.create(path, spelling_for(path), created);
  raise_host_failure(made);
  if (!made.ok()) raise(create_refusal(mode, made.code, extended()));
  const DosAnswer closed = files_.close(created);
  raise_host_failure(closed);
  if (!closed.ok()) raise(transfer_refusal(extended(), false));
  Handle handle = -1;
  const DosAnswer again = files_.open(path, access_for(mode), Lookup::exact, handle);
  if (again.ok()) return handle;
  return after_refused_open(mode, path, again, true);
}

// Append mode refused read and write: a file that can be written but
// not read is refused as well (75).
void TextFiles::try_write_only(const std::string& path) {
  Handle handle = -1;
  const DosAnswer answer = files_.open(path, Access::write, Lookup::exact, handle);
  if (answer.ok()) give_up_open(handle, error::path_file_access_error);
  raise_host_failure(answer);
  raise(write_only_refusal(answer.code, extended()));
}

std::string TextFiles::spelling_for(const std::string& path) const {
  if (typed_.empty()) return {};
  return typed_spelling(typed_, last_component(path));
}

// The slot for an opened file: a character device is put in raw mode
// and keeps a one-byte buffer; a disk file keeps its host identity, and
// an append slot finds its write position.
void TextFiles::set_up_slot(OpenMode mode, int number, const std::string& name,
                                  Handle handle, StoreCharge charge,
                                  const std::optional<FileIdentity>& identity,
                                  bool through_device_word) {
  DeviceInfo info;
  const DosAnswer asked = files_.device_info(handle, info);
  if (!asked.ok()) give_up_open(handle, failure_of(asked, false));
  auto slot = std::make_unique<Slot>();
  slot->charge = std::move(charge);
  slot->number = static_cast<uint8_t>(number);
  slot->mode = mode;
  slot->handle = handle;
  slot->through_device_word = through_device_word;
  slot->name = name;
  if (info.character_device) {
    const DosAnswer raw = files_.set_raw_mode(handle);
    if (!raw.ok()) {
      const uint16_t failure = host_failure_error(raw);
      give_up_open(handle, failure != 0 ? failure : error::device_io_error);
    }
    slot->disk_file = false;
    slot->size = 1;
    // A pipe gives what it holds to a read of any size; every other
    // device is read one byte at a time.
    slot->read_size = info.stream ? disk_buffer_size : 1;
    slot->charge.give_back(disk_buffer_size - 1);
    if (mode == OpenMode::append) slot->mode = OpenMode::output;
  } else {
    slot->identity = identity;
    slot->emptying_pending = mode == OpenMode::output;
    if (mode == OpenMode::append) find_append_position(*slot);
  }
  slot->in = slot->bytes.data();
  slot->out = slot->bytes.data();
  if (slot->writes_blocks()) find_output_room(*slot);
  slots_[static_cast<size_t>(number)] = std::move(slot);
}

// The write position of an append slot: the first 0x1A among the last
// 128 bytes, or the end. Nothing is written or cut.
void TextFiles::find_append_position(Slot& slot) {
  uint64_t size = 0;
  uint64_t at = 0;
  seek_or_give_up(slot, SeekOrigin::end, 0, size);
  if (size == 0) return;
  const uint64_t start = size > append_search ? size - append_search : 0;
  seek_or_give_up(slot, SeekOrigin::start, static_cast<int64_t>(start), at);
  size_t have = 0;
  const size_t want = static_cast<size_t>(size - start);
  while (have < want) {
    size_t got = 0;
    const DosAnswer read = files_.read(
        slot.handle, std::span<uint8_t>(slot.bytes.data() + have, want - have), got);
    if (!read.ok()) give_up_open(slot.handle, failure_of(read, false));
    if (got == 0) break;
    have += got;
  }
  const uint8_t* first = slot.bytes.data();
  const uint8_t* mark = std::find(first, first + have, end_of_text);
  const uint64_t position =
      mark == first + have ? size : start + static_cast<uint64_t>(mark - first);
  seek_or_give_up(slot, SeekOrigin::start, static_cast<int64_t>(position), at);
  slot.start = slot.lines_end_before = position;
}

void TextFiles::seek_or_give_up(Slot& slot, SeekOrigin origin, int64_t offset,
                                      uint64_t& position) {
  const DosAnswer answer = files_.seek(slot.handle, origin, offset, position);
  if (const uint16_t failure = host_failure_error(answer); failure != 0) {
    give_up_open(slot.handle, failure);
  }
  if (!answer.ok()) give_up_open(slot.handle, error::bad_record_number);
}

}  // namespace despacer
