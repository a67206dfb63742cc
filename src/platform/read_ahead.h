// The read-ahead in front of a host file that is read in small pieces:
// one host read of up to 256 KiB (a pipe's up to 128 KiB), which the
// caller's reads then take where they lie (read_in_place) or by
// copying (read). The host file stands right behind the bytes read
// ahead.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <memory>
#include <type_traits>

#include "platform/file_system.h"
#include "platform/page_buffer.h"

namespace despacer {

class ReadAhead {
 public:
  static constexpr size_t size = 256 * 1024;
  // What a pipe the run reads is asked to hold, and the most a host
  // read of a stream takes: a larger pipe lets its writer run on
  // longer before it waits; a read larger than this one was measured
  // slower (its bytes no longer stay in the processor's cache before
  // the lines are taken from them).
  static constexpr size_t grown_pipe_size = 1024 * 1024;
  static constexpr size_t largest_stream_read = 128 * 1024;
  // What a pipe holds where the host cannot tell, and the least a host
  // read of a stream takes.
  static constexpr size_t default_pipe_size = 64 * 1024;
  // How far past the bytes it gives a reader may read; what lies there
  // counts for nothing.
  static constexpr size_t slack = FileSystem::in_place_slack;

  // Bytes read ahead that the caller has not had.
  size_t held() const { return fill_ - used_; }
  // Whether the last host read brought anything.
  bool holds_a_block() const { return fill_ > 0; }

  // The room for the next host read, which then tells filled what it got.
  // Taken at the first read and never zero-filled: a host read writes
  // each byte before anything reads it.
  std::span<uint8_t> room() {
    buffer_.take(room_size_ + slack);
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

  // Fills `into` as reads in place of up to a read-ahead's room each
  // would, copying what they give, until one gives less than asked.
  template <typename ReadBlock, typename ReadAlone>
  auto read(std::span<uint8_t> into, size_t& got, ReadBlock read_block, ReadAlone read_alone)
      -> std::invoke_result_t<ReadAlone&, std::span<uint8_t>, size_t&> {
    using Answer = std::invoke_result_t<ReadAlone&, std::span<uint8_t>, size_t&>;
    got = 0;
    while (got < into.size()) {
      const size_t wanted = std::min(into.size() - got, room_size_);
      const uint8_t* data = nullptr;
      size_t count = 0;
      const Answer answer = read_in_place(wanted, data, count, read_block, read_alone);
      if (count > 0) std::memcpy(into.data() + got, data, count);
      got += count;
      if (answer != Answer{} || count < wanted) return answer;
    }
    return Answer{};
  }
  // The next `wanted` bytes of a disk file where they lie: fewer only
  // at the end of the file. Bytes held short of `wanted` go to the front
  // of the buffer and host reads of a whole read-ahead,
  // `read_block(room, count)`, go on behind them until they are enough,
  // so that the bytes given are always one piece. A host read that fails
  // (read_block answers false) keeps what it brought before the failure
  // (`count` bytes): they are given as any others. Once they are had,
  // every read is made by itself, `read_alone(rest, count)`, for just
  // the bytes asked: the failure may lie past the caller's block, and
  // then only the block that holds it fails. Answers what read_alone
  // answers, or the host's "no error". `wanted` is at most the room.
  template <typename ReadBlock, typename ReadAlone>
  auto read_in_place(size_t wanted, const uint8_t*& data, size_t& got, ReadBlock read_block,
                     ReadAlone read_alone)
      -> std::invoke_result_t<ReadAlone&, std::span<uint8_t>, size_t&> {
    using Answer = std::invoke_result_t<ReadAlone&, std::span<uint8_t>, size_t&>;
    Answer answer{};
    if (held() < wanted) {
      std::span<uint8_t> all = room();
      const size_t kept = held();
      std::memmove(all.data(), all.data() + used_, kept);
      used_ = 0;
      fill_ = kept;
      while (fill_ < wanted) {
        size_t count = 0;
        if (reading_alone_) {
          answer = read_alone(all.subspan(fill_, wanted - fill_), count);
          fill_ += count;
          break;
        }
        if (!read_block(all.subspan(fill_), count)) {
          reading_alone_ = true;
        } else if (count == 0) {
          break;
        }
        fill_ += count;
      }
    }
    data = buffer_ ? buffer_.get() + used_ : nullptr;
    got = std::min(wanted, held());
    used_ += got;
    return answer;
  }
  // The next bytes of a stream where they lie: what is held, up to
  // `wanted`, with a host read of all the room, `read_host(room, count)`,
  // when nothing is. The bytes a failing host read brought are the
  // stream's all the same; its failure is answered only where it
  // brought none.
  template <typename ReadHost>
  auto read_stream_in_place(size_t wanted, const uint8_t*& data, size_t& got, ReadHost read_host)
      -> std::invoke_result_t<ReadHost&, std::span<uint8_t>, size_t&> {
    using Answer = std::invoke_result_t<ReadHost&, std::span<uint8_t>, size_t&>;
    got = 0;
    data = nullptr;
    if (wanted == 0) return Answer{};
    if (held() == 0) {
      size_t count = 0;
      const Answer answer = read_host(room(), count);
      filled(count);
      if (count == 0) return answer;
    }
    data = buffer_.get() + used_;
    got = std::min(wanted, held());
    used_ += got;
    return Answer{};
  }
  // The bytes held that reads of `block` bytes each would give next
  // without a host read: on a disk file only whole blocks (a part of
  // one may yet go on in the next host read), on a stream all it holds.
  // They lie right behind the bytes given last.
  std::span<const uint8_t> blocks_held(size_t block, bool disk) const {
    const size_t count = disk ? held() / block * block : held();
    return {buffer_ ? buffer_.get() + used_ : nullptr, count};
  }
  // The caller has had `count` more bytes, as reads would have.
  void had(size_t count) { used_ += std::min(count, held()); }

 private:
  PageBuffer buffer_;
  size_t room_size_ = size;
  size_t used_ = 0;  // bytes of `buffer_` the caller has had
  size_t fill_ = 0;  // bytes in `buffer_`
  bool reading_alone_ = false;  // a host read failed: no more blocks
};

}  // namespace despacer
