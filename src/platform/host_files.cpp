#include "platform/host_files.h"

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
