#include "platform/buffered_file.h"

#include <cstring>

namespace despacer {

DosAnswer BufferedFile::write(BlockHost& host, std::span<const uint8_t> bytes,
                              size_t& written) {
  written = 0;
  if (!held_failure_.ok()) {  // a write-out before another operation failed
    const DosAnswer failure = held_failure_;
    held_failure_ = DosAnswer::success();
    return failure;
  }
  if (fell_short_) {
    fell_short_ = false;
    return DosAnswer::success();
  }
  if (bytes.size() != block_size) {
    const DosAnswer out = write_out(host);
    if (!out.ok() || fell_short_) {
      fell_short_ = false;
      held_failure_ = DosAnswer::success();
      return out;
    }
    return host.write_through(bytes, written);
  }
  if (fill_ == capacity) {
    const DosAnswer out = write_out(host);
    if (!out.ok() || fell_short_) {
      fell_short_ = false;
      held_failure_ = DosAnswer::success();
      return out;
    }
  }
  if (fill_ == 0) {
    // Room for a whole gathering at once, from where it will be written.
    if (!reserving_ || !host.reserve(capacity)) {
      reserving_ = false;
      return host.write_through(bytes, written);
    }
    reserved_ = true;
    if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(capacity);
  }
  std::memcpy(buffer_.get() + fill_, bytes.data(), block_size);
  fill_ += block_size;
  written = block_size;
  return DosAnswer::success();
}

DosAnswer BufferedFile::write_out(BlockHost& host) {
  if (fill_ == 0) return DosAnswer::success();
  const size_t pending = fill_;
  fill_ = 0;
  size_t written = 0;
  const DosAnswer answer = host.write_through({buffer_.get(), pending}, written);
  if (answer.ok() && written < pending) fell_short_ = true;
  // Kept for the next write or the close when the caller of the
  // write-out was some other operation.
  if (!answer.ok()) held_failure_ = answer;
  return answer;
}

DosAnswer BufferedFile::finish(BlockHost& host) {
  DosAnswer answer = held_failure_.ok() ? write_out(host) : held_failure_;
  held_failure_ = DosAnswer::success();
  if (reserved_) host.give_back_reserved();
  reserved_ = false;
  if (answer.ok() && fell_short_) answer = DosAnswer::critical(CriticalNotice::write_fault);
  fell_short_ = false;
  return answer;
}

}  // namespace despacer
