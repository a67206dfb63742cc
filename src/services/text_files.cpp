#include "services/text_files.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos/dos_name_rules.h"
#include "services/error_numbers.h"

namespace despacer {

namespace {

// One byte less than a text may hold.
constexpr size_t longest_line = Text::max_length - 1;

std::string folder_part(std::string_view path) {
  return std::string(path.substr(0, dos_names::last_component_start(path)));
}

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

TextFiles::~TextFiles() {
  for (const std::unique_ptr<Slot>& slot : slots_) {
    if (slot) files_.close(slot->handle);
  }
}

void TextFiles::raise(uint16_t code) {
  failures_.raise_error(code);
  std::abort();  // a sink never returns; this keeps the promise if one did
}

bool TextFiles::file_exists(const Text& name) {
  std::vector<DirectoryEntry> matches;
  const DosAnswer answer = files_.find(name_for_deleting(name).name, matches);
  raise_host_failure(answer);
  return answer.ok() && !matches.empty();
}

int64_t TextFiles::file_length(int number) {
  forget_room();
  Slot& slot = open_slot(number);
  if (!slot.disk_file) return 1;
  if (writes_lines(slot.mode)) write_out_or_fail(slot);
  uint64_t here = 0;
  uint64_t size = 0;
  uint64_t back = 0;
  seek_or_raise(slot, SeekOrigin::current, 0, here);
  seek_or_raise(slot, SeekOrigin::end, 0, size);
  seek_or_raise(slot, SeekOrigin::start, static_cast<int64_t>(here), back);
  if (slot.identity) measured_ = Measured{number, slot.name, *slot.identity, size};
  return static_cast<int64_t>(size);
}

// A line that would reach 32767 bytes raises 5, unless the store ran
// out while it grew (14).
inline void TextFiles::take_into_line(Text& line, const uint8_t* from, size_t count) {
  std::string& bytes = line.buffer();
  if (bytes.size() + count > longest_line) {
    raise(line.store().fits(TextStore::text_cost(longest_line))
              ? error::illegal_function_call
              : error::out_of_string_space);
  }
  bytes.append(reinterpret_cast<const char*>(from), count);
}

int TextFiles::at_end_of_file_slow(int number) {
  Slot& slot = open_slot(number);
  if (slot.mode != OpenMode::input) raise(error::bad_file_mode);
  return next_byte_there(slot) ? 0 : -1;
}

// Looks at the next byte without using it up.
bool TextFiles::next_byte_there(Slot& slot) {
  if (!slot.input_may_remain) return false;
  if (slot.position == slot.fill && !refill(slot)) return false;
  if (slot.disk_file && slot.in[slot.position] == end_of_text) {
    slot.input_may_remain = false;
    return false;
  }
  return true;
}

// Every line the inline path leaves: one that crosses the buffer, one
// without CR LF, one through a device word, one the store has no room
// for, and every refusal.
void TextFiles::read_line_slow(int number, Text& line) {
  Slot& slot = open_slot(number);
  if (slot.mode != OpenMode::input) raise(error::input_past_end);
  if (!next_byte_there(slot)) raise(error::input_past_end);

  // The line is gathered straight into the text's own bytes; the old
  // line keeps its room in the store until the new one is settled.
  line.buffer().clear();
  bool after_line_feed = false;
  while (slot.position < slot.fill || refill(slot)) {
    const uint8_t* from = slot.in + slot.position;
    const uint8_t* end = slot.in + slot.fill;
    const uint8_t* stop = find_line_stop(from, end, slot.disk_file);
    if (stop != from) {
      take_into_line(line, from, static_cast<size_t>(stop - from));
      after_line_feed = false;
    }
    slot.position = static_cast<uint32_t>(stop - slot.in);
    if (stop == end) continue;
    const uint8_t byte = *stop;
    if (byte == end_of_text) {
      slot.input_may_remain = false;
      break;
    }
    ++slot.position;
    if (byte == 0x00) {
      // Dropped, and so no byte between an LF and a CR behind it.
    } else if (byte == line_feed || after_line_feed) {
      // LF stays in the line, and so does a CR right behind LFs.
      take_into_line(line, stop, 1);
      after_line_feed = byte == line_feed;
    } else {  // CR ends the line; the LF of a CR LF goes with it
      if (!slot.through_device_word && (slot.position < slot.fill || refill(slot)) &&
          slot.in[slot.position] == line_feed) {
        ++slot.position;
      }
      break;
    }
  }
  settle_new_line(line);
}

// The new line takes its room while the old one still holds its own.
inline void TextFiles::settle_new_line(Text& line) {
  if (!line.store().fits(TextStore::text_cost(line.length()))) {
    raise(error::out_of_string_space);
  }
  line.settle();
}

// Every line the inline path leaves: one that does not fit in the
// output buffer as it is, one to a character device, and every refusal.
void TextFiles::write_line_slow(int number, std::string_view line) {
  forget_room();
  Slot& slot = open_slot(number);
  if (!writes_lines(slot.mode)) raise(error::bad_file_mode);
  if (!slot.disk_file) {
    write_to_device(slot, line);
    return;
  }
  put(slot, bytes_of(line));
  put(slot, bytes_of("\r\n"));
  slot.note_line_end();
}

// The batch goes on past the input's buffer into the blocks the file
// system holds read ahead right behind it, and past the output's block
// into the room behind it that the file system only gathers, and leaves
// everything as the lines one at a time leave it:
// - The input's blocks past its buffer are read in place without
//   waiting, as that many reads of one block each would read them:
//   their bytes lie right behind the buffer's, which then holds them
//   all, and the reads to come go on behind them. A disk file gives
//   only whole blocks; a pipe what it holds, so the batch never waits,
//   and a break comes at the next read that does.
// - The output's lines go where its block and the blocks after it lie;
//   every block that the bytes after it push out is written in place
//   (gathered, nothing else), and the last one (1 to 512 bytes) stays
//   the block being filled, as a block goes out only when a further
//   byte comes. The line ends kept for the cut back are handed on block
//   by block as each block's write-out hands them on.
StrippedLines TextFiles::strip_whole_lines(int in, int out, size_t longest, size_t window) {
  constexpr size_t block = disk_buffer_size;
  Slot* reading = slot_of(in);
  Slot* writing = slot_of(out);
  if (reading == nullptr || !reading->reads_lines() || writing == nullptr ||
      !writing->writes_blocks() || !reading->input_may_remain) {
    return {};
  }
  if (reading->read_size == block) {
    FileSystem::BytesInPlace more;
    const DosAnswer answer = files_.read_in_place(reading->handle, SIZE_MAX, {},
                                                  FileSystem::Waiting::never, more);
    if (answer.ok() && more.size > 0) {
      // They lie right behind what was read before.
      assert(more.data == reading->in + reading->fill);
      reading->fill += static_cast<uint32_t>(more.size);
    }
  }
  size_t room = size_t{writing->size} - writing->fill;
  if (writing->out_in_place && !writing->emptying_pending) {
    const FileSystem::RoomInPlace gathering = files_.output_room(writing->handle);
    assert(gathering.data == writing->out);
    room = std::min(gathering.size, (gathering.blocks_free + 1) * block) - writing->fill;
  }
  const size_t held = size_t{reading->fill} - reading->position;
  const size_t count = std::min({held, room, window, batch_window});
  if (count == 0) return {};
  if (!batch_line_ends_) {
    batch_line_ends_ = std::make_unique_for_overwrite<uint16_t[]>(batch_window / 2 + 1);
  }
  uint16_t* const ends = batch_line_ends_.get();
  const auto* from = reinterpret_cast<const char*>(reading->in + reading->position);
  const StrippedLines run = line_kernels().strip_lines(
      from, from + count, reinterpret_cast<char*>(writing->out + writing->fill), longest, ends,
      writing->fill);
  if (run.lines == 0) return run;
  forget_room();
  reading->position += static_cast<uint32_t>(run.taken);

  // The output: each block that went out, then the rest the block being
  // filled.
  const size_t total = writing->fill + run.written;
  const size_t all_ends = run.lines - run.empty;
  const size_t blocks_out = total == 0 ? 0 : (total - 1) / block;
  size_t next_end = 0;
  if (blocks_out > 0) {
    next_end = writing->blocks_went_out(blocks_out, block, ends, all_ends);
    size_t written = 0;
    [[maybe_unused]] const DosAnswer went =
        files_.write_in_place(writing->handle, blocks_out * block, written);
    // Only gathered: nothing can fail there.
    assert(went.ok() && written == blocks_out * block);
    find_output_room(*writing);
  }
  const size_t kept_from = blocks_out * block;
  writing->fill = static_cast<uint32_t>(total - kept_from);
  for (size_t k = next_end; k < all_ends; ++k) {
    writing->line_ends[writing->line_ends_count++] = static_cast<uint16_t>(ends[k] - kept_from);
  }
  return run;
}

void TextFiles::find_output_room(Slot& slot) {
  const FileSystem::RoomInPlace room = files_.output_room(slot.handle);
  slot.out_in_place = room.data != nullptr && room.size >= disk_buffer_size;
  slot.out = slot.out_in_place ? room.data : slot.bytes.data();
}

void TextFiles::close_files(std::initializer_list<int> numbers) {
  if (numbers.size() == 0) {
    close_all();
    return;
  }
  for (int number : numbers) {
    if (Slot* slot = slot_of(number)) close_slot(*slot);
  }
}

// A failing slot is gone before its error is raised, so the closing
// sequence that runs again finds only the slots still open.
void TextFiles::close_all() {
  for (const std::unique_ptr<Slot>& slot : slots_) {
    if (slot) close_slot(*slot);
  }
}

void TextFiles::delete_files(const Text& pattern) {
  const NormalisedName target = name_for_deleting(pattern);
  std::vector<DirectoryEntry> matches;
  const DosAnswer found = files_.find(target.name, matches);
  raise_host_failure(found);
  if (!found.ok() || matches.empty()) raise(error::file_not_found);
  const std::string folder = folder_part(target.name);
  for (const DirectoryEntry& match : matches) {
    const std::string path = folder + match.dos_name;
    if (is_open_as(path, match.identity)) raise(error::file_already_open);
    const DosAnswer removed = files_.remove(path);
    raise_host_failure(removed);
    if (removed.code == dos::access_denied) raise(error::path_file_access_error);
    if (!removed.ok()) raise(error::file_not_found);
  }
}

ExtendedError TextFiles::extended() {
  if (!files_.has_extended_errors()) return std::nullopt;
  return files_.extended_error();
}

NormalisedName TextFiles::name_for_deleting(const Text& name) {
  if (name.empty()) raise(error::bad_file_name_or_number);
  return normalise_name(name.view(), NameUse::deleting, files_, failures_);
}

// Whether a slot holds the file open under `path`, or (when `identity`
// is known) under any name of the same host file.
bool TextFiles::is_open_as(const std::string& path,
                           const std::optional<FileIdentity>& identity) const {
  return std::any_of(slots_.begin(), slots_.end(), [&](const std::unique_ptr<Slot>& slot) {
    return slot && !slot->through_device_word &&
           (slot->name == path || (identity && slot->identity == identity));
  });
}

void TextFiles::raise_host_failure(const DosAnswer& answer) {
  if (const uint16_t code = host_failure_error(answer); code != 0) raise(code);
}

uint16_t TextFiles::failure_of(const DosAnswer& answer, bool character_device) {
  if (const uint16_t code = host_failure_error(answer); code != 0) return code;
  return transfer_refusal(extended(), character_device);
}

void TextFiles::seek_or_raise(Slot& slot, SeekOrigin origin, int64_t offset,
                              uint64_t& position) {
  const DosAnswer answer = files_.seek(slot.handle, origin, offset, position);
  raise_host_failure(answer);
  if (!answer.ok()) raise(error::bad_record_number);
}

// Reads the next block; false when the end of the text is met.
bool TextFiles::refill(Slot& slot) {
  slot.position = 0;
  slot.fill = 0;
  if (!slot.input_may_remain) return false;
  FileSystem::BytesInPlace got;
  DosAnswer answer;
  do {
    failures_.break_if_requested();
    answer = files_.read_in_place(slot.handle, slot.read_size, slot.bytes,
                                  FileSystem::Waiting::allowed, got);
  } while (answer.code == dos::interrupted);
  if (!answer.ok()) raise(failure_of(answer, !slot.disk_file));
  slot.in = got.data;
  slot.fill = static_cast<uint32_t>(got.size);
  if (got.size == 0) slot.input_may_remain = false;
  return got.size > 0;
}

// Bytes gather in the buffer; a full buffer goes out only when a
// further byte comes, so a file grows 512 bytes at a time.
void TextFiles::put(Slot& slot, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    if (slot.fill == slot.size) write_out_or_fail(slot);
    const size_t count = std::min<size_t>(bytes.size(), slot.size - slot.fill);
    std::memcpy(slot.out + slot.fill, bytes.data(), count);
    slot.fill += static_cast<uint32_t>(count);
    bytes = bytes.subspan(count);
  }
}

// A character device holds nothing back; 0x1A never reaches it.
void TextFiles::write_to_device(Slot& slot, std::string_view line) {
  while (!line.empty()) {
    const size_t mark = line.find(static_cast<char>(end_of_text));
    send_to_device(slot, line.substr(0, mark));
    line = mark == std::string_view::npos ? std::string_view() : line.substr(mark + 1);
  }
  send_to_device(slot, "\r\n");
}

void TextFiles::send_to_device(Slot& slot, std::string_view bytes) {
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
void TextFiles::write_out_or_fail(Slot& slot) {
  size_t written = 0;
  if (slot.emptying_pending) {
    const DosAnswer cut = files_.write(slot.handle, {}, written);
    if (!cut.ok()) drop_and_raise(slot, failure_of(cut, !slot.disk_file));
    slot.emptying_pending = false;
  }
  if (slot.fill == 0) return;
  const size_t pending = slot.fill;
  const DosAnswer answer =
      slot.out_in_place
          ? files_.write_in_place(slot.handle, pending, written)
          : files_.write(slot.handle, std::span<const uint8_t>(slot.out, pending), written);
  if (!answer.ok()) drop_and_raise(slot, failure_of(answer, !slot.disk_file));
  if (slot.out_in_place) find_output_room(slot);
  if (written < pending) {
    if (!slot.disk_file) drop_and_raise(slot, error::device_io_error);
    cut_back_to_whole_lines(slot, slot.start + written);
    drop_and_raise(slot, error::disk_full);
  }
  slot.written_out();
}

// A file that ran full ends with its last whole line: a cut record at
// its end would pass for a shorter whole one. The lines' ends are known
// from the writing, never searched for: a line may hold CR LF itself.
// The bytes before stay; if the cut fails, what was stored stays. Blocks
// taken by the write-behind may have failed on the disk after they were
// counted as written, so the file's own length bounds what was stored:
// a cut never lengthens the file.
void TextFiles::cut_back_to_whole_lines(Slot& slot, uint64_t stored_end) {
  uint64_t length = 0;
  if (!files_.seek(slot.handle, SeekOrigin::end, 0, length).ok()) return;
  stored_end = std::min(stored_end, length);
  const uint64_t keep = slot.whole_lines_end_before(stored_end);
  if (keep >= stored_end) return;
  uint64_t at = 0;
  size_t none = 0;
  if (files_.seek(slot.handle, SeekOrigin::start, static_cast<int64_t>(keep), at).ok()) {
    files_.write(slot.handle, {}, none);
  }
}

// The blocks the write-behind took go out at the close at last: a
// write-out that stores fewer bytes than it held there (a file-size
// limit set meanwhile, room reserved and not kept) is a full disk, as
// during the run. Where the file stands once they are out tells what
// was stored.
void TextFiles::fail_if_stored_short(Slot& slot) {
  uint64_t stored_end = 0;
  if (!files_.seek(slot.handle, SeekOrigin::current, 0, stored_end).ok() ||
      stored_end >= slot.start) {
    return;
  }
  // A write-out refused outright is told by the next write (here the
  // cut at what was stored), and ends the run as during it.
  size_t none = 0;
  const DosAnswer told = files_.write(slot.handle, {}, none);
  if (!told.ok()) drop_and_raise(slot, failure_of(told, false));
  cut_back_to_whole_lines(slot, stored_end);
  drop_and_raise(slot, error::disk_full);
}

void TextFiles::drop_and_raise(Slot& slot, uint16_t code) {
  files_.close(slot.handle);
  erase_slot(slot);
  raise(code);
}

void TextFiles::close_slot(Slot& slot) {
  if (slot.writes_blocks()) {
    // What the write-behind took goes out before the last block, which
    // then meets a limit by itself, its own line ends at hand.
    fail_if_stored_short(slot);
    write_out_or_fail(slot);
    fail_if_stored_short(slot);
  }
  const bool character_device = !slot.disk_file;
  const DosAnswer answer = files_.close(slot.handle);
  erase_slot(slot);
  if (!answer.ok()) raise(failure_of(answer, character_device));
}

void TextFiles::erase_slot(Slot& slot) {
  forget_room();
  slots_[slot.number].reset();
}

}  // namespace despacer
