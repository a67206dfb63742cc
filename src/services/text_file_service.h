// Inside the text-file service: the slot of one open file and the
// service's working parts. Only the service's own files include this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "services/error_numbers.h"
#include "services/file_names.h"
#include "services/text_file_errors.h"
#include "services/text_file_lines.h"
#include "services/text_file_modes.h"
#include "services/text_files.h"

namespace despacer {

struct TextFiles::Slot {
  uint8_t number = 0;
  OpenMode mode = OpenMode::input;
  Handle handle = -1;
  bool through_device_word = false;
  bool character_device = false;
  bool emptying_pending = false;
  // The transfer buffer with its fill and position, the flag "input may
  // remain", and what the line loop needs of them.
  SlotBuffer io;
  std::string name;
  std::optional<FileIdentity> identity;  // disk files only
  StoreCharge charge;  // the slot's room, given back when it goes

  bool disk_file() const { return !character_device; }
};

class TextFiles::Impl {
 public:
  Impl(FileSystem& files, TextStore& store, FailureSink& failures, SlotBuffers& buffers)
      : files_(files), store_(store), failures_(failures), buffers_(buffers) {}
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void set_typed_names(std::string_view typed) { typed_ = std::string(typed); }

  // Opening (text_file_opening.cpp).
  void open_file(std::string_view mode_text, int number, const Text& name);
  bool open_input_if_present(int number, const Text& name);

  bool file_exists(const Text& name);
  int64_t file_length(int number);
  int at_end_of_file(int number);
  void read_line(int number, Text& line);
  void write_line(int number, std::string_view line);
  void close_files(std::initializer_list<int> numbers);
  void close_all();
  void delete_files(const Text& pattern);
  bool is_open(int number) const { return slots_.contains(number); }
  bool is_open_for_input(int number) const {
    const auto found = slots_.find(number);
    return found != slots_.end() && found->second.mode == OpenMode::input;
  }

 private:
  using Slots = std::map<int, Slot>;

  [[noreturn]] void raise(uint16_t code);
  ExtendedError extended();
  // The error of a refused transfer, or of the critical notice with it.
  uint16_t failure_of(const DosAnswer& answer, bool character_device);

  NormalisedName name_for_opening(const Text& name);
  NormalisedName name_for_deleting(const Text& name);
  void check_new_number(int number);
  // The hot calls find their slot by number without the map's search.
  Slot& open_slot(int number) {
    if (number >= 0 && number < max_slots) {
      if (Slot* slot = by_number_[static_cast<size_t>(number)]) return *slot;
    }
    raise(error::bad_file_name_or_number);
  }
  bool is_open_as(const std::string& path, const std::optional<FileIdentity>& identity) const;

  // Opening: the slot's room is taken first and held by its charge,
  // which the slot takes over; a failure before the slot exists drops
  // it, and closes the file being opened before the error is raised.
  StoreCharge charge_slot(std::string_view name);
  [[noreturn]] void give_up_open(Handle handle, uint16_t code);
  void open_device(OpenMode mode, int number, const std::string& word);
  bool open_disk_file(OpenMode mode, int number, const std::string& path,
                      bool if_present);
  Handle after_refused_open(OpenMode mode, const std::string& path,
                            const DosAnswer& answer, bool after_create);
  Handle create_and_reopen(OpenMode mode, const std::string& path);
  [[noreturn]] void try_write_only(const std::string& path);
  std::string spelling_for(const std::string& path) const;
  void set_up_slot(OpenMode mode, int number, const std::string& name, Handle handle,
                   StoreCharge charge, const std::optional<FileIdentity>& identity,
                   bool through_device_word);
  void find_append_position(Slot& slot);
  void seek_or_give_up(Slot& slot, SeekOrigin origin, int64_t offset, uint64_t& position);

  void seek_or_raise(Slot& slot, SeekOrigin origin, int64_t offset, uint64_t& position);
  bool refill(Slot& slot);
  // Looks at the next byte without using it up.
  bool next_byte_there(Slot& slot) {
    if (!slot.io.input_may_remain) return false;
    if (slot.io.position == slot.io.fill && !refill(slot)) return false;
    if (slot.disk_file() && slot.io.bytes[slot.io.position] == end_of_text) {
      slot.io.input_may_remain = false;
      return false;
    }
    return true;
  }
  void settle_new_line(Text& line);
  void take_into_line(Text& line, const uint8_t* from, size_t count);
  void put(Slot& slot, std::span<const uint8_t> bytes);
  void write_to_device(Slot& slot, std::string_view line);
  void send_to_device(Slot& slot, std::string_view bytes);
  void write_out_or_fail(Slot& slot);
  void cut_back_to_whole_lines(Slot& slot, uint64_t stored_end);
  [[noreturn]] void drop_and_raise(Slot& slot, uint16_t code);
  void close_slot(Slots::iterator it);
  void erase_slot(Slots::iterator it);

  FileSystem& files_;
  TextStore& store_;
  FailureSink& failures_;
  SlotBuffers& buffers_;
  std::string typed_;
  Slots slots_;
  // Each open slot of slots_ by its number (1 to 255).
  static constexpr int max_slots = 256;
  std::array<Slot*, max_slots> by_number_{};
};

}  // namespace despacer
