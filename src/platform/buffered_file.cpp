#include "platform/buffered_file.h"

#include <algorithm>
#include <cstring>

namespace despacer {

HostError BufferedFile::write(BlockHost& host, std::span<const uint8_t> bytes,
                              size_t& written) {
  if (bytes.size() == block_size) {
    if (uint8_t* const to = room().data(); to != bytes.data()) {
      std::memcpy(to, bytes.data(), block_size);
    }
    return write_in_place(host, block_size, written);
  }
  written = 0;
  HostError told = HostError::none;
  if (tells_earlier(bytes.empty(), told) || written_out_first(host, told)) return told;
  return bytes.empty() ? host.write_through(bytes, written) : write_alone(host, bytes, written);
}

bool BufferedFile::tell_what_is_left(bool cut, HostError& told) {
  if (held_failure_ != HostError::none) {  // a write-out before another operation failed
    told = held_failure_;
    held_failure_ = HostError::none;
    return true;
  }
  // What fell short is told to the next write of bytes; a cut is made.
  if (fell_short_) {
    fell_short_ = false;
    told = HostError::none;
    return !cut;
  }
  return false;
}

bool BufferedFile::written_out_first(BlockHost& host, HostError& told) {
  told = write_out(host);
  if (told == HostError::none && !fell_short_) return false;
  fell_short_ = false;
  held_failure_ = HostError::none;
  return true;
}

HostError BufferedFile::write_in_place(BlockHost& host, size_t size, size_t& written) {
  written = 0;
  if (size % block_size != 0) {
    const std::span<const uint8_t> bytes = room().first(size);
    return write(host, bytes, written);
  }
  for (size_t blocks = size / block_size; blocks > 0;) {
    size_t went = 0;
    const HostError answer = write_block(host, went);
    written += went;
    --blocks;
    if (answer != HostError::none || went < block_size) return answer;
    // The blocks behind it that go by nothing but being gathered go in
    // one step: nothing can be told between them.
    const size_t more = std::min(blocks, blocks_free());
    fill_ += more * block_size;
    written += more * block_size;
    blocks -= more;
  }
  return HostError::none;
}

HostError BufferedFile::write_block(BlockHost& host, size_t& written) {
  written = 0;
  HostError told = HostError::none;
  if (tells_earlier(false, told)) return told;
  if (fill_ == capacity && written_out_first(host, told)) return told;
  // A block past the end of a gathering written out goes to the front.
  if (fill_ == capacity) {
    std::memmove(buffer_.get(), buffer_.get() + fill_, block_size);
    begin_ = fill_ = 0;
  }
  if (fill_ == begin_ && !reserve_gathering(host)) {
    // Written alone, and the room moves on behind it all the same.
    const HostError error = write_alone(host, {buffer_.get() + fill_, block_size}, written);
    if (error == HostError::none && written == block_size) begin_ = fill_ += block_size;
    return error;
  }
  fill_ += block_size;
  written = block_size;
  return HostError::none;
}

bool BufferedFile::reserve_gathering(BlockHost& host) {
  if (!reserving_ || short_of_room_) return false;
  // Room reserved far ahead before still covers the gathering: the host
  // makes no reservation then, and only looks at its file-size limit,
  // which may have been lowered since.
  uint64_t step = host.reserved_ahead() >= capacity ? capacity : next_step(host);
  Reservation answer = host.reserve(step);
  if (step > capacity) {
    if (answer == Reservation::made) {
      far_step_ = std::min(far_step_ * 2, longest_far_step);
    } else {
      // The free room told was not there (another writer took it, or the
      // file system keeps part of it back): exact steps from here on.
      far_step_ = 0;
      step = capacity;
      answer = host.reserve(step);
    }
  }
  switch (answer) {
    case Reservation::made:
      reserved_ = true;
      return true;
    case Reservation::no_room:
      short_of_room_ = true;
      return false;
    case Reservation::not_possible:
      break;
  }
  reserving_ = false;  // not asked again
  return false;
}

uint64_t BufferedFile::next_step(BlockHost& host) const {
  if (far_step_ == 0) return capacity;
  const RoomBounds bounds = host.room_bounds();
  // Whole gatherings, so that each reservation ends where one does.
  const uint64_t step = std::min(far_step_, bounds.free / free_share) / capacity * capacity;
  // A far step that would pass the file-size limit could gather blocks
  // the limit refuses: the block that meets it must be told.
  if (step <= capacity || step > bounds.below_limit) return capacity;
  return step;
}

// A host write into room that is not reserved may stop anywhere, and
// then the disk is full to its last byte: a copy-on-write file system
// can then refuse even to shorten the file, and the output would keep
// the start of a line.
HostError BufferedFile::write_alone(BlockHost& host, std::span<const uint8_t> bytes,
                                    size_t& written) {
  written = 0;
  if (reserving_) {
    switch (host.reserve(bytes.size())) {
      case Reservation::made:
        reserved_ = true;
        break;
      case Reservation::no_room:
        return HostError::none;  // the disk is full at these bytes
      case Reservation::not_possible:
        reserving_ = false;
        break;
    }
  }
  return host.write_through(bytes, written);
}

HostError BufferedFile::write_out(BlockHost& host) {
  if (fill_ == begin_) return HostError::none;
  const size_t pending = fill_ - begin_;
  const size_t from = begin_;
  begin_ = fill_;
  size_t written = 0;
  const HostError answer = host.write_through({buffer_.get() + from, pending}, written);
  if (answer == HostError::none && written < pending) fell_short_ = true;
  // Kept for the next write or the close when the caller of the
  // write-out was some other operation.
  if (answer != HostError::none) held_failure_ = answer;
  return answer;
}

HostError BufferedFile::finish(BlockHost& host) {
  HostError answer = held_failure_ == HostError::none ? write_out(host) : held_failure_;
  held_failure_ = HostError::none;
  if (reserved_) host.give_back_reserved();
  reserved_ = false;
  if (answer == HostError::none && fell_short_) answer = HostError::write_fault;
  fell_short_ = false;
  return answer;
}

}  // namespace despacer
