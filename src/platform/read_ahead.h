// The read-ahead in front of a host file that is read in small pieces:
// one host read of up to 64 KiB (a pipe's up to 128 KiB), which the
// caller's reads then take by copying. The host file stands right
// behind the bytes read ahead.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <memory>
#include <type_traits>

namespace despacer {

class ReadAhead {
 public:
  static constexpr size_t size = 64 * 1024;
  // What a pipe the run reads is asked to hold, and the most a host
  // read of a stream takes: a larger pipe lets its writer run on
  // longer before it waits; a read larger than this one was measured
  // slower (its bytes no longer stay in the processor's cache before
  // the lines are taken from them).
  static constexpr size_t grown_pipe_size = 1024 * 1024;
  static constexpr size_t largest_stream_read = 128 * 1024;

  // Bytes read ahead that the caller has not had.
  size_t held() const { return fill_ - used_; }
  // Whether the last host read brought anything.
  bool holds_a_block() const { return fill_ > 0; }

  // Copies held bytes into `into`, as many as fit; answers how many.
  size_t take(std::span<uint8_t> into) {
    const size_t count = std::min(into.size(), held());
    std::memcpy(into.data(), buffer_.get() + used_, count);
    used_ += count;
    return count;
  }
  // The room for the next host read, which then tells filled what it got.
  // Taken at the first read and never zero-filled: a host read writes
  // each byte before anything reads it.
  std::span<uint8_t> room() {
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<uint8_t[]>(room_size_);
    return {buffer_.get(), room_size_};
  }
  // The room of every host read, `size` unless set before the first.
  void set_room(size_t bytes) {
    if (!buffer_) room_size_ = bytes;
  }
  void filled(size_t count) {
    used_ = 0;
    fill_ = count;
  }
  // The last block read ahead, whole (what the caller has had of it
  // included), and the room of the buffer it lies in.
  std::span<const uint8_t> block() const { return {buffer_.get(), fill_}; }
  size_t block_room() const { return buffer_ ? room_size_ : 0; }
  // Bytes of block() the caller has had.
  size_t taken() const { return used_; }
  // The caller has had the bytes of block() up to `count`, as if it had
  // taken them by take().
  void taken_to(size_t count) { used_ = std::clamp(count, used_, fill_); }
  // Forgets what is held: the host file has moved.
  void drop() { used_ = fill_ = 0; }

  // Where the caller stands when the host file stands at `host_position`.
  uint64_t caller_position(uint64_t host_position) const { return host_position - held(); }
  // Moves the caller to `target` when it lies within the last block read
  // ahead; false when it does not.
  bool move_within(uint64_t target, uint64_t host_position) {
    const uint64_t start = host_position - fill_;
    if (target < start || target > host_position) return false;
    used_ = static_cast<size_t>(target - start);
    return true;
  }

  // Fills `into` from what is held, with a host read of a whole block,
  // `read_block(room, count)`, each time it runs out, until a host read
  // brings nothing. A host read that fails (read_block answers false)
  // keeps what it brought before the failure (`count` bytes): they are
  // delivered as any others. Once they are had, every read is made by
  // itself, `read_alone(rest, count)`, from where they end: the failure
  // may lie past the caller's block, and then only the block that holds
  // it fails. Answers what read_alone answers, or the host's "no error".
  template <typename ReadBlock, typename ReadAlone>
  auto read(std::span<uint8_t> into, size_t& got, ReadBlock read_block, ReadAlone read_alone)
      -> std::invoke_result_t<ReadAlone&, std::span<uint8_t>, size_t&> {
    got = 0;
    while (got < into.size()) {
      if (used_ == fill_) {
        if (reading_alone_) {
          drop();
          size_t rest = 0;
          const auto error = read_alone(into.subspan(got), rest);
          got += rest;
          return error;
        }
        size_t count = 0;
        if (!read_block(room(), count)) {
          reading_alone_ = true;
        } else if (count == 0) {
          break;
        }
        filled(count);
      }
      got += take(into.subspan(got));
    }
    return {};
  }

 private:
  std::unique_ptr<uint8_t[]> buffer_;
  size_t room_size_ = size;
  size_t used_ = 0;  // bytes of `buffer_` the caller has had
  size_t fill_ = 0;  // bytes in `buffer_`
  bool reading_alone_ = false;  // a host read failed: no more blocks
};

}  // namespace despacer
