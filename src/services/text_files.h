// The text-file service: numbered file slots on the DOS file system,
// opened for input, output or append, read and written by lines.
// Every failure ends the run through the failure sink with its error
// number; nothing returns a failure.
//
// Each line operation has one path: the common case inline here, the
// rest in one call beside it (text_files.cpp) that serves every case.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/buffered_file.h"
#include "platform/file_system.h"
#include "services/failure_sink.h"
#include "services/file_names.h"
#include "services/text.h"
#include "services/text_file_errors.h"
#include "services/text_file_lines.h"
#include "services/text_file_modes.h"
#include "services/text_store.h"

namespace despacer {

// What the kernels read and write past the bytes they are given lies
// within what the file system keeps past its bytes in place.
static_assert(kernel_slack <= FileSystem::in_place_slack);

class TextFiles {
 public:
  // A slot's room in the text store, held from its open to its close:
  // its fixed fields, its transfer buffer (512 bytes for a disk file, 1
  // for a character device) and its name with the zero byte after it.
  static constexpr size_t slot_fixed_cost = 14;
  static constexpr size_t slot_cost(size_t buffer_size, size_t name_length) {
    return slot_fixed_cost + buffer_size + name_length + 1;
  }

  TextFiles(FileSystem& files, TextStore& store, FailureSink& failures)
      : files_(files), store_(store), failures_(failures) {}
  // Gives up the handles still open without writing anything: the end
  // step is close_all().
  ~TextFiles();
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  // What the user typed for the names that may be created, before
  // upper-casing: a created file takes the letter case typed for its
  // last component.
  void set_typed_names(std::string_view typed) { typed_ = std::string(typed); }

  // Only the first byte of `mode` counts: I, O, A (R and B accepted).
  void open_file(std::string_view mode, int file_number, const Text& name);
  // Opens an existing file for input without creating anything: false
  // when there is no such file. A device word takes the path of mode
  // "A" (its refusals included); every other failure raises as mode "I".
  bool open_input_if_present(int file_number, const Text& name);
  // Opens file `number` for output ("O") on the very disk file that the
  // last file_length of that number measured under this name, as long
  // as it still holds what was measured: true with the slot open.
  // False, with nothing opened and the file now there untouched, where
  // the name leads elsewhere (another file put in its place, a link, a
  // device, nothing) or the file has been written since. Every other
  // failure raises as mode "O"; one that another run holds as its
  // output is refused with 70.
  bool open_output_as_measured(int file_number, const Text& name);
  // Whether a normal file of this name exists (deleting's name rules).
  bool file_exists(const Text& name);

  // The size in bytes (64 bits); pending output is written out first.
  int64_t file_length(int file_number);
  // -1 at the end of the text, 0 when more input is there.
  int at_end_of_file(int file_number) {
    if (const Slot* slot = slot_of(file_number);
        slot != nullptr && slot->reads_lines() && slot->position < slot->fill &&
        !(slot->disk_file && slot->in[slot->position] == end_of_text)) {
      return 0;
    }
    return at_end_of_file_slow(file_number);
  }
  // Replaces `line` with the next line of the file. The new line is
  // charged while the old one still holds its room: 14 when that does
  // not fit, 5 when the line would reach 32767 bytes. Most lines lie
  // whole in the buffer, CR LF and all, and have room in the store: such
  // a line is taken by one scan and one copy.
  void read_line(int file_number, Text& line) {
    if (Slot* slot = slot_of(file_number); slot != nullptr && slot->reads_lines()) {
      const uint8_t* from = slot->in + slot->position;
      const uint8_t* end = slot->in + slot->fill;
      if (from < end && !(slot->disk_file && *from == end_of_text)) {
        const uint8_t* stop = find_line_stop(from, end, slot->disk_file);
        const auto length = static_cast<size_t>(stop - from);
        if (end - stop >= 2 && stop[0] == carriage_return && stop[1] == line_feed &&
            length < Text::max_length && line.store().fits(TextStore::text_cost(length))) {
          line.settle_as(length);
          line.buffer().assign(reinterpret_cast<const char*>(from), length);
          slot->position += static_cast<uint32_t>(length + 2);
          return;
        }
      }
    }
    read_line_slow(file_number, line);
  }
  // Where write_line would put a line of `length` bytes, when it and CR
  // LF fit in the output buffer as they are; nullptr otherwise. Bytes
  // put there, and up to kernel_slack bytes past them, are written over
  // freely: nothing of them is the file's until commit_line.
  char* line_room(int file_number, size_t length) {
    Slot* slot = slot_of(file_number);
    if (slot == nullptr || !slot->writes_blocks() ||
        length + 2 > size_t{slot->size} - slot->fill) {
      return nullptr;
    }
#ifndef NDEBUG
    given_room_ = {slot, slot->fill, length};
#endif
    return reinterpret_cast<char*>(slot->out + slot->fill);
  }
  // Writes the line of `length` bytes put at line_room(file_number, n)
  // for an n of at least `length`, with no other operation on the file
  // since, then CR LF: the same as write_line with those bytes.
  void commit_line(int file_number, size_t length) {
    Slot* slot = slot_of(file_number);
    // A debug build checks the protocol: this room was given for this
    // file, nothing was written since, and the line fits in it.
    assert(slot != nullptr && given_room_.slot == slot && given_room_.fill == slot->fill &&
           length <= given_room_.length);
    forget_room();
    uint8_t* to = slot->out + slot->fill;
    to[length] = carriage_return;
    to[length + 1] = line_feed;
    slot->fill += static_cast<uint32_t>(length + 2);
    slot->note_line_end();
  }
  // Writes the bytes of `line`, then CR LF.
  void write_line(int file_number, std::string_view line) {
    if (char* room = line_room(file_number, line.size()); room != nullptr) {
      std::memcpy(room, line.data(), line.size());
      commit_line(file_number, line.size());
      return;
    }
    write_line_slow(file_number, line);
  }

  // Takes the whole ordinary lines that lie in file `in`'s buffer, and
  // past it in what the file system holds read ahead, at most
  // `longest` bytes each and `window` bytes in all, that fit in file
  // `out`'s buffer and past it in the room the file system gathers
  // into with nothing but a copy, into it without their blanks in one
  // vector pass (line_kernels.h: strip_lines): both files are left as
  // reading each line with read_line and writing it with
  // line_room and commit_line (or counting it empty) leaves them. Only
  // when `in` reads lines and `out` writes blocks; nothing is taken
  // otherwise. The store is not charged: the caller has room for it.
  StrippedLines strip_whole_lines(int in, int out, size_t longest, size_t window);

  // Closes each listed slot that is open; the empty list closes all.
  void close_files(std::initializer_list<int> file_numbers = {});
  // The end step: every open slot closed as close_files() does.
  void close_all();
  // An open slot's file, by name or by host identity, is never deleted.
  void delete_files(const Text& pattern);

  bool is_open(int file_number) const { return slot_of(file_number) != nullptr; }
  bool is_open_for_input(int file_number) const {
    const Slot* slot = slot_of(file_number);
    return slot != nullptr && slot->mode == OpenMode::input;
  }

 private:
  // One open file: its handle and mode, its transfer buffer with its
  // fill and position, and what the write-out needs to end the file on
  // a whole line.
  struct Slot {
    uint8_t number = 0;
    OpenMode mode = OpenMode::input;
    Handle handle = -1;
    bool through_device_word = false;
    // False for a character device, whose 0x1A is an ordinary byte and
    // which holds nothing back.
    bool disk_file = true;
    bool emptying_pending = false;
    bool input_may_remain = true;
    // The bytes read, where they lie: in the file system's read-ahead,
    // or in `bytes`; `fill` of them. More blocks read at once (a batch)
    // lie right behind them, and `fill` then counts them all.
    const uint8_t* in = nullptr;
    // The block being filled to go out, where it lies: in the room of
    // the file system's write-behind (`out_in_place`), or in `bytes`.
    uint8_t* out = nullptr;
    bool out_in_place = false;
    uint32_t fill = 0;      // bytes read in, or put in the block to go out
    uint32_t position = 0;  // input: the next byte to deliver
    uint16_t size = disk_buffer_size;       // the buffer size the slot is charged for
    uint16_t read_size = disk_buffer_size;  // input: bytes asked of one read
    // Output: the file position of out[0], and where the lines end that
    // were completed since (offsets into out), so that a write-out that
    // stores only part of its block can cut the file back to the end of
    // its last whole line.
    uint64_t start = 0;
    uint64_t lines_end_before = 0;  // the last whole line's end before bytes[0]
    // The same for each block that went out before, newest last, as far
    // back as the write-behind may hold blocks that the disk refuses
    // when they are written out at last: its whole gathering.
    static constexpr size_t earlier_kept = FileSystem::most_gathered / disk_buffer_size + 1;
    std::array<uint64_t, earlier_kept> earlier_line_ends{};
    uint16_t earlier_next = 0;   // where the next one goes (a ring)
    uint16_t earlier_count = 0;  // how many are kept
    uint16_t line_ends_count = 0;
    std::array<uint16_t, disk_buffer_size / 2 + 1> line_ends{};
    // The slot's own buffer, for a file the file system holds no buffer
    // for (a device), and for looking at an append file's end.
    std::array<uint8_t, disk_buffer_size + kernel_slack> bytes;
    std::string name;
    std::optional<FileIdentity> identity;  // disk files only
    StoreCharge charge;  // the slot's room, given back when it goes

    // An input slot not opened through a device word: a line that lies
    // whole in the buffer, CR LF and all, is taken by one scan.
    bool reads_lines() const { return mode == OpenMode::input && !through_device_word; }
    // A disk file opened for output or append.
    bool writes_blocks() const { return disk_file && writes_lines(mode); }

    void note_line_end() { line_ends[line_ends_count++] = static_cast<uint16_t>(fill); }
    // A block went out whole, the last whole line before its end ending
    // at file position `last_end`.
    void block_went_out(uint64_t last_end, size_t block_size) {
      earlier_line_ends[earlier_next] = lines_end_before;
      if (++earlier_next == earlier_kept) earlier_next = 0;
      if (earlier_count < earlier_kept) ++earlier_count;
      lines_end_before = last_end;
      start += block_size;
    }
    // The file position after the last whole line that lies at or
    // before `end`; `end` itself where no line end that far back is known.
    uint64_t whole_lines_end_before(uint64_t end) const {
      for (size_t k = line_ends_count; k-- > 0;) {
        if (start + line_ends[k] <= end) return start + line_ends[k];
      }
      if (lines_end_before <= end) return lines_end_before;
      for (size_t k = 0; k < earlier_count; ++k) {
        const size_t at = (earlier_next + earlier_kept - 1u - k) % earlier_kept;
        if (earlier_line_ends[at] <= end) return earlier_line_ends[at];
      }
      return end;
    }
    // The first `blocks` blocks of `block_size` bytes from out[0] went
    // out whole: each hands on the last line end at or before its end,
    // of those noted for the block being filled and then `ends` (offsets
    // from out[0], in order, past those). Answers how many of `ends` lie
    // in them; the block being filled notes none.
    size_t blocks_went_out(size_t blocks, size_t block_size, const uint16_t* ends,
                           size_t count) {
      const uint64_t base = start;
      // A block's last line end is guessed from the lines' mean length
      // and then found a step or two away: its lines are not walked one
      // by one, and no block costs more steps than the lines it holds
      // and the guess.
      const size_t mean = count == 0 ? 1 : std::max<size_t>(1, ends[count - 1] / count);
      const size_t guessed = block_size / mean;
      size_t next = 0;
      for (size_t k = 0; k < blocks; ++k) {
        uint64_t last_end = k == 0 && line_ends_count > 0
                                ? base + line_ends[line_ends_count - 1u]
                                : lines_end_before;
        const size_t limit = (k + 1) * block_size;
        size_t past = std::min(count, next + guessed);
        while (past > next && ends[past - 1] > limit) --past;
        while (past < count && ends[past] <= limit) ++past;
        if (past > next) last_end = base + ends[past - 1];
        next = past;
        block_went_out(last_end, block_size);
      }
      line_ends_count = 0;
      return next;
    }
    // After the block went out whole.
    void written_out() {
      blocks_went_out(1, fill, nullptr, 0);
      fill = 0;
    }
  };
  // The open slots by file number (1 to 255).
  static constexpr int max_slots = 256;
  using SlotTable = std::array<std::unique_ptr<Slot>, max_slots>;

  Slot* slot_of(int number) const {
    return static_cast<unsigned>(number) < slots_.size()
               ? slots_[static_cast<size_t>(number)].get()
               : nullptr;
  }
  // The open slot, or 52.
  Slot& open_slot(int number) {
    if (Slot* slot = slot_of(number)) return *slot;
    raise(error::bad_file_name_or_number);
  }

  // The room line_room gave is no longer there to commit.
  void forget_room() {
#ifndef NDEBUG
    given_room_ = {};
#endif
  }

  // The most output bytes one batch makes: its line ends are offsets
  // of 16 bits from the output block's start.
  static constexpr size_t batch_window = 60 * 1024;
  // Where a batch's output lines end, taken at the first batch.
  std::unique_ptr<uint16_t[]> batch_line_ends_;
  // The output block's room, where the file system lies it now.
  void find_output_room(Slot& slot);

  // The line operations for every case the inline paths leave.
  int at_end_of_file_slow(int number);
  void read_line_slow(int number, Text& line);
  void write_line_slow(int number, std::string_view line);

  [[noreturn]] void raise(uint16_t code);
  ExtendedError extended();
  // Raises the error of an answer that ends the run whatever the call
  // (host_failure_error), if it is one.
  void raise_host_failure(const DosAnswer& answer);
  // The error of a refused transfer, or of the critical notice with it.
  uint16_t failure_of(const DosAnswer& answer, bool character_device);

  NormalisedName name_for_opening(const Text& name);
  NormalisedName name_for_deleting(const Text& name);
  void check_new_number(int number);
  bool is_open_as(const std::string& path, const std::optional<FileIdentity>& identity) const;

  // Opening (text_file_opening.cpp): the slot's room is taken first and
  // held by its charge, which the slot takes over; a failure before the
  // slot exists drops it, and closes the file being opened before the
  // error is raised.
  StoreCharge charge_slot(std::string_view name);
  [[noreturn]] void give_up_open(Handle handle, uint16_t code);
  void open_device(OpenMode mode, int number, const std::string& word);
  bool open_disk_file(OpenMode mode, int number, const std::string& path, bool if_present);
  Handle after_refused_open(OpenMode mode, const std::string& path, const DosAnswer& answer,
                            bool after_create);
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
  bool next_byte_there(Slot& slot);
  void take_into_line(Text& line, const uint8_t* from, size_t count);
  void settle_new_line(Text& line);
  void put(Slot& slot, std::span<const uint8_t> bytes);
  void write_to_device(Slot& slot, std::string_view line);
  void send_to_device(Slot& slot, std::string_view bytes);
  void write_out_or_fail(Slot& slot);
  void cut_back_to_whole_lines(Slot& slot, uint64_t stored_end);
  void fail_if_stored_short(Slot& slot);
  [[noreturn]] void drop_and_raise(Slot& slot, uint16_t code);
  void close_slot(Slot& slot);
  void erase_slot(Slot& slot);

  FileSystem& files_;
  TextStore& store_;
  FailureSink& failures_;
  std::string typed_;
  // The disk file the last file_length measured: its slot's number and
  // name, its identity and its size then.
  struct Measured {
    int number = 0;
    std::string name;
    FileIdentity identity;
    uint64_t size = 0;
  };
  std::optional<Measured> measured_;
  SlotTable slots_{};
#ifndef NDEBUG
  // The room line_room gave last, until commit_line takes it.
  struct GivenRoom {
    const Slot* slot = nullptr;
    uint32_t fill = 0;
    size_t length = 0;
  };
  GivenRoom given_room_;
#endif
};

}  // namespace despacer
