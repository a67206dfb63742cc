/*
 * Serves the reads and moves of one open handle from bytes read ahead, and goes to the host for
 * the rest. While ahead_ holds bytes, the host's position lies past the caller's, so seek and
 * drop_read_ahead work out the caller's place from ahead_ before they move the host. read and
 * read_in_place both try the stream's read-ahead first and then the disk file's; only read falls
 * back to plain host reads. Handles on one host file form a ring, walked before a write reaches
 * the file.
 */
#include "platform/dos/dos_handle.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace despacer {

// The ring links one way, so the handle before this one is found by going all the way round. A
// handle alone is its own predecessor, and unlinking it changes nothing.
DosHandle::~DosHandle() {
  DosHandle* before = next_sharer_;
  while (before->next_sharer_ != this) before = before->next_sharer_;
  before->next_sharer_ = next_sharer_;
}

// host_ is declared before read_ahead_ and so is set first; its facts can be asked here only
// because of that order.
DosHandle::DosHandle(std::unique_ptr<HostFile> host, bool read_ahead)
    : host_(std::move(host)), read_ahead_(read_ahead && host_->facts().disk) {}

HostError DosHandle::write_through(std::span<const uint8_t> bytes, size_t& written) {
  written = 0;
  // The sharers drop before the host file changes, so that bytes held from before the write are
  // not served after it.
  drop_sharers_read_ahead();
  return bytes.empty() && facts().disk ? host_->truncate_here() : host_->write(bytes, written);
}

HostError DosHandle::write_to_device(std::span<const uint8_t> bytes, size_t& written) {
  return host_->write(bytes, written);
}

HostError DosHandle::read(std::span<uint8_t> into, size_t& got) {
  got = 0;
  if (facts().stream && stream_read_ahead()) {
    const uint8_t* data = nullptr;
    const HostError error = read_stream_ahead(into.size(), data, got);
    if (got > 0) std::memcpy(into.data(), data, got);
    return error;
  }
  if (read_ahead_) return ahead_.read(into, got, block_reader(), alone_reader());
  return facts().disk ? read_whole(into, got) : host_->read(into, got);
}

HostError DosHandle::read_in_place(size_t size, const uint8_t*& data, size_t& got) {
  data = nullptr;
  got = 0;
  HostError error = HostError::none;
  if (facts().stream && stream_read_ahead()) {
    error = read_stream_ahead(size, data, got);
  } else if (read_ahead_) {
    error = ahead_.read_in_place(size, data, got, block_reader(), alone_reader());
  } else {
    return HostError::none;
  }
  if (data == nullptr) data = ahead_.room().data();  // an empty read still lies somewhere
  return error;
}

void DosHandle::read_held_blocks(size_t most, const uint8_t*& data, size_t& got) {
  data = nullptr;
  got = 0;
  if (ReadAhead* ahead = read_ahead()) {
    const std::span<const uint8_t> held = ahead->blocks_held(FileSystem::block_size, facts().disk);
    data = held.data();
    got = std::min(most, held.size());
    ahead->had(got);
  }
}

bool DosHandle::stream_read_ahead() {
  if (stream_reading_ == StreamReading::not_asked) {
    const size_t holds = host_->grow_stream(ReadAhead::grown_pipe_size);
    stream_reading_ = holds == 0 ? StreamReading::as_asked : StreamReading::ahead;
    ahead_.set_room(
        std::clamp(holds, ReadAhead::default_pipe_size, ReadAhead::largest_stream_read));
  }
  return stream_reading_ == StreamReading::ahead;
}

// Only a host read that finds nothing held is made, and only it waits;
// only an empty one is the end.
HostError DosHandle::read_stream_ahead(size_t size, const uint8_t*& data, size_t& got) {
  return ahead_.read_stream_in_place(
      size, data, got,
      [this](std::span<uint8_t> room, size_t& count) { return host_->read(room, count); });
}

// A host read may bring less than asked before the end of the file:
// the next one goes on from there.
HostError DosHandle::read_whole(std::span<uint8_t> into, size_t& got) {
  got = 0;
  // Asked for 512 bytes, a host that gives 200 is asked again for the other 312. On an error `got`
  // still counts what arrived before it.
  while (got < into.size()) {
    size_t count = 0;
    const HostError error = host_->read(into.subspan(got), count);
    got += count;
    if (error != HostError::none) return error;
    if (count == 0) break;
  }
  return HostError::none;
}

HostError DosHandle::seek(SeekOrigin origin, int64_t offset, uint64_t& position) {
  // A stream has no position; DOS answers 0 for a device.
  if (!facts().disk) {
    position = 0;
    return HostError::none;
  }
  if (ahead_.held() == 0 && !ahead_.holds_a_block()) return host_->seek(origin, offset, position);
  if (origin == SeekOrigin::end) {
    ahead_.drop();
    return host_->seek(origin, offset, position);
  }
  // Where the caller stands: in front of the bytes read ahead.
  const uint64_t here = ahead_.caller_position(host_->position());
  if (origin == SeekOrigin::current) {
    // Refuses a move to before the start: from 100, -101 gives 100 >= 100 and fails, while -100
    // gives 99 and lands on 0. Adding 1 before negating keeps the lowest int64_t from overflowing.
    if (offset < 0 && static_cast<uint64_t>(-(offset + 1)) >= here) return HostError::invalid;
    if (offset > 0 && static_cast<uint64_t>(offset) >
                          static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - here) {
      return HostError::invalid;
    }
    offset = static_cast<int64_t>(here) + offset;
  }
  if (offset < 0) return HostError::invalid;
  // Within the read-ahead the move costs nothing.
  if (ahead_.move_within(static_cast<uint64_t>(offset), host_->position())) {
    position = static_cast<uint64_t>(offset);
    return HostError::none;
  }
  ahead_.drop();
  return host_->seek(SeekOrigin::start, offset, position);
}

void DosHandle::drop_read_ahead() {
  if (ahead_.held() == 0) return;
  uint64_t position = 0;
  // The bytes are forgotten only once the host has moved back; dropped with the host still ahead,
  // they would be skipped by the caller's next read.
  if (host_->seek(SeekOrigin::start, static_cast<int64_t>(ahead_.caller_position(host_->position())),
                position) == HostError::none) {
    ahead_.drop();
  }
}

// Puts this handle just after `other`: with A and B in a ring, C joining A gives A, C, B. This
// handle must be alone before the call, since its own link is overwritten.
void DosHandle::share_file_with(DosHandle& other) {
  next_sharer_ = other.next_sharer_;
  other.next_sharer_ = this;
}

void DosHandle::drop_sharers_read_ahead() {
  for (DosHandle* other = next_sharer_; other != this; other = other->next_sharer_) {
    other->drop_read_ahead();
  }
}

}  // namespace despacer
