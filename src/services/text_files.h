// The text-file service: numbered file slots on the DOS file system,
// opened for input, output or append, read and written by lines.
// Every failure ends the run through the failure sink with its error
// number; nothing returns a failure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "services/failure_sink.h"
#include "services/text.h"
#include "services/text_file_lines.h"
#include "services/text_store.h"

namespace despacer {

// The buffer of each open slot by its file number (1 to 255).
using SlotBuffers = std::array<SlotBuffer*, 256>;

class TextFiles {
 public:
  // A slot's room in the text store, held from its open to its close:
  // its fixed fields, its transfer buffer (512 bytes for a disk file, 1
  // for a character device) and its name with the zero byte after it.
  static constexpr size_t slot_fixed_cost = 14;
  static constexpr size_t slot_cost(size_t buffer_size, size_t name_length) {
    return slot_fixed_cost + buffer_size + name_length + 1;
  }

  TextFiles(FileSystem& files, TextStore& store, FailureSink& failures);
  // Gives up the handles still open without writing anything: the end
  // step is close_all().
  ~TextFiles();
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  // What the user typed for the names that may be created, before
  // upper-casing: a created file takes the letter case typed for its
  // last component.
  void set_typed_names(std::string_view typed);

  // Only the first byte of `mode` counts: I, O, A (R and B accepted).
  void open_file(std::string_view mode, int file_number, const Text& name);
  // Opens an existing file for input without creating anything: false
  // when there is no such file. A device word takes the path of mode
  // "A" (its refusals included); every other failure raises as mode "I".
  bool open_input_if_present(int file_number, const Text& name);
  // Whether a normal file of this name exists (deleting's name rules).
  bool file_exists(const Text& name);

  // The size in bytes (64 bits); pending output is written out first.
  int64_t file_length(int file_number);
  // -1 at the end of the text, 0 when more input is there.
  int at_end_of_file(int file_number) {
    if (const SlotBuffer* io = buffer_of(file_number);
        io != nullptr && io->reads_lines && io->position < io->fill &&
        !(io->disk_file && io->bytes[io->position] == end_of_text)) {
      return 0;
    }
    return at_end_of_file_in_service(file_number);
  }
  // Replaces `line` with the next line of the file. The new line is
  // charged while the old one still holds its room: 14 when that does
  // not fit, 5 when the line would reach 32767 bytes.
  void read_line(int file_number, Text& line) {
    size_t length = 0;
    if (const char* raw = read_line_in_place(file_number, line, length); raw != nullptr) {
      line.buffer().assign(raw, length);
    }
  }
  // Reads the next line as read_line does. Most lines lie whole in the
  // buffer, CR LF and all, and have room in the store: such a line is
  // left where it lies, `line` is charged for it and holds no bytes, and
  // its bytes are given (`length` of them). They stay there until the
  // next operation on the file, and scan_room - 1 bytes past them may be
  // read. Every other line is read into `line`, and nullptr given.
  const char* read_line_in_place(int file_number, Text& line, size_t& length) {
    if (SlotBuffer* io = buffer_of(file_number); io != nullptr && io->reads_lines) {
      const uint8_t* from = io->bytes.data() + io->position;
      const uint8_t* end = io->bytes.data() + io->fill;
      if (from < end && !(io->disk_file && *from == end_of_text)) {
        const uint8_t* stop = find_line_stop(from, end, io->disk_file);
        length = static_cast<size_t>(stop - from);
        if (end - stop >= 2 && stop[0] == carriage_return && stop[1] == line_feed &&
            line.store().fits(TextStore::text_cost(length))) {
          line.settle_as(length);
          io->position = static_cast<uint16_t>(io->position + length + 2);
          return reinterpret_cast<const char*>(from);
        }
      }
    }
    read_line_in_service(file_number, line);
    return nullptr;
  }
  // Where write_line would put a line of `length` bytes, when it and CR
  // LF fit in the output buffer as they are; nullptr otherwise. Bytes
  // put there, and up to scan_room bytes past them, are written over
  // freely: nothing of them is the file's until commit_line.
  char* line_room(int file_number, size_t length) {
    SlotBuffer* io = buffer_of(file_number);
    if (io == nullptr || !io->writes_blocks || length + 2 > size_t{io->size} - io->fill) {
      return nullptr;
    }
    return reinterpret_cast<char*>(io->bytes.data() + io->fill);
  }
  // Writes the line of `length` bytes put at line_room(file_number, n)
  // for an n of at least `length`, with no other operation on the file
  // since, then CR LF: the same as write_line with those bytes.
  void commit_line(int file_number, size_t length) {
    SlotBuffer* io = buffer_of(file_number);
    uint8_t* to = io->bytes.data() + io->fill;
    to[length] = carriage_return;
    to[length + 1] = line_feed;
    io->fill = static_cast<uint16_t>(io->fill + length + 2);
    io->note_line_end();
  }
  // Writes the bytes of `line`, then CR LF.
  void write_line(int file_number, std::string_view line) {
    // Line and CR LF fit as they are: nothing goes out before them.
    if (char* room = line_room(file_number, line.size()); room != nullptr) {
      std::memcpy(room, line.data(), line.size());
      commit_line(file_number, line.size());
      return;
    }
    write_line_in_service(file_number, line);
  }

  // Closes each listed slot that is open; the empty list closes all.
  void close_files(std::initializer_list<int> file_numbers = {});
  // The end step: every open slot closed as close_files() does.
  void close_all();
  // An open slot's file, by name or by host identity, is never deleted.
  void delete_files(const Text& pattern);

  bool is_open(int file_number) const;
  bool is_open_for_input(int file_number) const;

 private:
  struct Slot;
  class Impl;

  SlotBuffer* buffer_of(int file_number) const {
    return static_cast<unsigned>(file_number) < buffers_.size()
               ? buffers_[static_cast<size_t>(file_number)]
               : nullptr;
  }
  int at_end_of_file_in_service(int file_number);
  void read_line_in_service(int file_number, Text& line);
  void write_line_in_service(int file_number, std::string_view line);

  SlotBuffers buffers_{};
  std::unique_ptr<Impl> impl_;
};

}  // namespace despacer
