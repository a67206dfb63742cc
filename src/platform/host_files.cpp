#include "platform/host_files.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/dos/ascii_case.h"

namespace despacer {
namespace {

bool bytes_as_they_are(std::string_view host_name, std::string& bytes) {
  bytes.assign(host_name);
  return true;
}

std::string bytes_as_host_name(std::string_view dos_bytes) { return std::string(dos_bytes); }

int compare_bytes(std::string_view a, std::string_view b) { return a.compare(b); }

}  // namespace

const HostNaming& byte_naming() {
  static constexpr HostNaming naming{bytes_as_they_are, bytes_as_host_name, compare_bytes,
                                     compare_bytes};
  return naming;
}

HostError HostFiles::list_spellings(const std::string& folder, std::string_view name,
                                    std::vector<std::string>& spellings) {
  std::vector<ListedEntry> entries;
  std::optional<FileIdentity> identity;
  const HostError error = list_folder(folder, entries, identity);
  if (error != HostError::none) return error;
  for (ListedEntry& entry : entries) {
    if (same_upper_ascii(entry.name, name)) spellings.push_back(std::move(entry.name));
  }
  return HostError::none;
}

HostFile::~HostFile() {
  HostFile* before = next_sharer_;
  while (before->next_sharer_ != this) before = before->next_sharer_;
  before->next_sharer_ = next_sharer_;
}

DosAnswer HostFile::write_through(std::span<const uint8_t> bytes, size_t& written) {
  written = 0;
  if (bytes.empty() && facts_.disk) {
    drop_sharers_read_ahead();
    last_write_error_ = truncate_here();
  } else {
    last_write_error_ = write(bytes, written);
  }
  return last_write_error_ == HostError::none ? DosAnswer::success()
                                              : DosAnswer::error(dos::access_denied);
}

HostError HostFile::read(std::span<uint8_t> into, size_t& got) {
  if (facts_.stream) return read_streamed(into, got);
  if (!read_ahead_) return facts_.disk ? read_whole(into, got) : read_here(into, got);
  const auto read_block = [this](std::span<uint8_t> room, size_t& count) {
    return read_here(room, count) == HostError::none;
  };
  // After a failed block read: the rest is read by itself, where the
  // failure may lie past the caller's block.
  const auto read_alone = [this](std::span<uint8_t> rest, size_t& count) {
    return read_whole(rest, count);
  };
  return ahead_.read(into, got, read_block, read_alone);
}

bool HostFile::stream_read_ahead() {
  if (stream_reading_ == StreamReading::not_asked) {
    const size_t holds = grow_stream(ReadAhead::grown_pipe_size);
    stream_reading_ = holds == 0 ? StreamReading::as_asked : StreamReading::ahead;
    ahead_.set_room(std::clamp(holds, ReadAhead::size, ReadAhead::largest_stream_read));
  }
  return stream_reading_ == StreamReading::ahead;
}

// Only a host read that finds nothing held is made, and only it waits;
// only an empty one is the end.
HostError HostFile::read_streamed(std::span<uint8_t> into, size_t& got) {
  got = 0;
  if (!stream_read_ahead()) return read_here(into, got);
  const uint8_t* data = nullptr;
  const HostError error = ahead_.read_stream_in_place(
      into.size(), data, got,
      [this](std::span<uint8_t> room, size_t& count) { return read_here(room, count); });
  if (got > 0) std::memcpy(into.data(), data, got);
  return error;
}

HostError HostFile::read_in_place(size_t size, const uint8_t*& data, size_t& got) {
  data = nullptr;
  got = 0;
  if (facts_.stream) {
    if (!stream_read_ahead()) return HostError::none;
    const HostError error = ahead_.read_stream_in_place(
        size, data, got,
        [this](std::span<uint8_t> room, size_t& count) { return read_here(room, count); });
    if (data == nullptr) data = ahead_.room().data();  // the end still lies somewhere
    return error;
  }
  if (!read_ahead_) return HostError::none;
  const auto read_block = [this](std::span<uint8_t> room, size_t& count) {
    return read_here(room, count) == HostError::none;
  };
  const auto read_alone = [this](std::span<uint8_t> rest, size_t& count) {
    return read_whole(rest, count);
  };
  const HostError error = ahead_.read_in_place(size, data, got, read_block, read_alone);
  if (data == nullptr) data = ahead_.room().data();  // an empty read still lies somewhere
  return error;
}

// A host read may bring less than asked before the end of the file:
// the next one goes on from there.
HostError HostFile::read_whole(std::span<uint8_t> into, size_t& got) {
  got = 0;
  while (got < into.size()) {
    size_t count = 0;
    const HostError error = read_here(into.subspan(got), count);
    got += count;
    if (error != HostError::none) return error;
    if (count == 0) break;
  }
  return HostError::none;
}

HostError HostFile::seek(SeekOrigin origin, int64_t offset, uint64_t& position) {
  // A stream has no position; DOS answers 0 for a device.
  if (!facts_.disk) {
    position = 0;
    return HostError::none;
  }
  if (ahead_.held() == 0 && !ahead_.holds_a_block()) return seek_here(origin, offset, position);
  if (origin == SeekOrigin::end) {
    ahead_.drop();
    return seek_here(origin, offset, position);
  }
  // Where the caller stands: in front of the bytes read ahead.
  const uint64_t here = ahead_.caller_position(host_position());
  if (origin == SeekOrigin::current) {
    if (offset < 0 && static_cast<uint64_t>(-(offset + 1)) >= here) return HostError::invalid;
    if (offset > 0 && static_cast<uint64_t>(offset) >
                          static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - here) {
      return HostError::invalid;
    }
    offset = static_cast<int64_t>(here) + offset;
  }
  if (offset < 0) return HostError::invalid;
  // Within the read-ahead the move costs nothing.
  if (ahead_.move_within(static_cast<uint64_t>(offset), host_position())) {
    position = static_cast<uint64_t>(offset);
    return HostError::none;
  }
  ahead_.drop();
  return seek_here(SeekOrigin::start, offset, position);
}

void HostFile::drop_read_ahead() {
  if (ahead_.held() == 0) return;
  uint64_t position = 0;
  if (seek_here(SeekOrigin::start, static_cast<int64_t>(ahead_.caller_position(host_position())),
                position) == HostError::none) {
    ahead_.drop();
  }
}

void HostFile::share_file_with(HostFile& other) {
  next_sharer_ = other.next_sharer_;
  other.next_sharer_ = this;
}

void HostFile::drop_sharers_read_ahead() {
  for (HostFile* other = next_sharer_; other != this; other = other->next_sharer_) {
    other->drop_read_ahead();
  }
}

}  // namespace despacer
